var o = {};
o.alpha = 0.5;
trace(o.alpha);
o.scaleX = 2;
o.scaleY = 0.25;
trace(o.scaleX);
trace(o.scaleY);
o.alpha += 0.25;
trace(o.alpha);
