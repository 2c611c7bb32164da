function grade(s) {
  if (s >= 90) return "A";
  else if (s >= 80) return "B";
  else if (s >= 70) return "C";
  else return "F";
}
trace(grade(95));
trace(grade(85));
trace(grade(75));
trace(grade(10));
