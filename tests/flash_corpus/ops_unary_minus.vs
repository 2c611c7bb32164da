var a = 3;
trace(-a);
trace(-(a + 1));
trace(- -a);
trace(5 - -a);
