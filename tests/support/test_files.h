// Small helpers of the tests for whole files and outside programs: files written and read as bytes,
// and command lines run with their standard output captured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Debian's own Python, which has the Debian Python packages (the first python3 on PATH may not).
inline constexpr const char* kSystemPython = "/usr/bin/python3";

// Writes the bytes to the path, creating the folders above it first.
void PutFile(const std::string& path, const std::string& bytes);

// The whole content of the file; empty when it cannot be read.
std::string GetFile(const std::string& path);

// The text's lines, without their line feeds (a last line without one included).
std::vector<std::string> SplitLines(const std::string& text);

// Runs the command line through /bin/sh and appends its standard output to output when one is
// given. Returns the exit status, or -1 when the command could not be started or did not exit.
int RunCommand(const std::string& command, std::string* output = nullptr);

// The standard output of the command line; whatever it printed when it failed.
std::string CommandOutput(const std::string& command);

// The text quoted for /bin/sh as one word.
std::string ShellQuote(const std::string& s);

// Installs the pinned npm packages into VORP_BINARY_DIR/npm/<folder> unless the file probe (a path below
// node_modules) is already there, and answers the folder. Test processes that run at once and want the
// same folder wait for each other on a lock file, so only one npm writes it. Adds a test failure with
// npm's output when the probe is still missing afterwards.
std::string InstallNpmPackages(const std::string& folder, const std::string& packages, const std::string& probe);

// The folder of the pinned SWF judges (swf-parser, avm1-parser, Ruffle, playwright-core), installed on
// first use.
std::string SwfJudgesFolder();

// The command line that plays the movies of a Ruffle job file (tests/swf/ruffle_driver.mjs) with the
// pinned judges.
std::string RuffleDriverCommand(const std::string& jobFile);

// Whether this run leaves the browser judges (Ruffle and Chromium) out: VORP_SKIP_BROWSER_JUDGES=1,
// which scripts/test.sh sets for the sanitizer pass after the normal pass had the browsers judge the same
// movies and pages. A test that uses them still makes its movies and pages first, so that our side
// runs under the sanitizers, and then skips with kBrowserJudgesSkipped.
bool BrowserJudgesSkipped();
inline constexpr const char* kBrowserJudgesSkipped =
    "browser judges left out (VORP_SKIP_BROWSER_JUDGES=1): the normal pass ran them on the same output";

// The little-endian 32-bit word at a byte offset of a file's content, and its replacement.
uint32_t WordAt(const std::string& bytes, size_t at);
void SetWordAt(std::string& bytes, size_t at, uint32_t v);
