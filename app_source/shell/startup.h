// Start-up registration. A lower layer reaches a higher one only through what the higher layer
// registers: class factories for the table of classes, script-method rows, hooks. Each layer offers
// one function for that; RegisterAllLayers calls them bottom up, then builds the table of classes.
// The program, the script runner, the tests and the benchmarks all start through it.
#pragma once

// Runs once; later calls do nothing.
void RegisterAllLayers();
