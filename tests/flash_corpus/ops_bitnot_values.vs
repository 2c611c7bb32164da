trace(~0);
trace(~-1);
trace(~5);
