var a = [1];
a.push(2);
a.length;
1 + 2;
"text";
trace(a);
