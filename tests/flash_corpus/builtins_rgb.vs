trace(RGB(255, 0, 0));
trace(RGB(0, 255, 0));
trace(RGB(1, 2, 3));
