// Shared set-up of every test executable: the allocator is initialised and the per-user folders
// point at a temporary folder of the test process.
#pragma once

#include <gtest/gtest.h>

#include <string>

// A folder private to this test process, created on first use.
std::string TestTempDir();
