var a = [];
a.push(1);
a.push(2);
trace(a.top());
a.pop();
trace(a.last());
