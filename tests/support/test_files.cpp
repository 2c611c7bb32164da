/*
 * Moves whole files as bytes, runs shell commands through a pipe and installs npm packages on
 * demand. RunCommand is the one place where a process is started; CommandOutput and
 * InstallNpmPackages build on it. RuffleDriverCommand only composes a command line, but installs
 * the judges on the way if they are absent. Paths placed in these command lines go through
 * ShellQuote first.
 */
#include "support/test_files.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

void PutFile(const std::string& path, const std::string& bytes) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, and then there is no folder to make.
    if (!parent.empty()) std::filesystem::create_directories(parent);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string GetFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char chunk[4096];
    size_t got;
    // The pipe is drained even when no output is wanted; otherwise a command that prints a lot
    // could block on a full pipe while pclose waits for it.
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        if (output != nullptr) output->append(chunk, got);
    }
    int status = pclose(pipe);
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string CommandOutput(const std::string& command) {
    std::string out;
    RunCommand(command, &out);
    return out;
}

std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        // A single quote cannot stand inside single quotes, so the word is closed, an escaped
        // quote added and the word reopened: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string SwfJudgesFolder() {
    return InstallNpmPackages("swf-judges-1",
                              "swf-parser@0.14.1 avm1-parser@0.14.0 @ruffle-rs/ruffle@0.6.0 playwright-core@1.66.0",
                              "playwright-core/package.json");
}

std::string RuffleDriverCommand(const std::string& jobFile) {
    return "node " + ShellQuote(std::string(VORP_SOURCE_DIR) + "/tests/swf/ruffle_driver.mjs") + " " +
           ShellQuote(SwfJudgesFolder()) + " " + ShellQuote(jobFile);
}

// The packages string goes into the command unquoted, so that the shell splits it at its spaces
// into one argument per package.
std::string InstallNpmPackages(const std::string& folder, const std::string& packages, const std::string& probe) {
    std::filesystem::path prefix = std::filesystem::path(VORP_BINARY_DIR) / "npm" / folder;
    std::filesystem::path target = prefix / "node_modules" / probe;
    if (std::filesystem::exists(target)) return prefix.string();
    std::filesystem::create_directories(prefix);
    // The probe is looked for again under the lock: another test may have installed meanwhile.
    std::string install = "test -e " + ShellQuote(target.string()) +
                          " || npm install --no-audit --no-fund --prefix " + ShellQuote(prefix.string()) + " " +
                          packages;
    std::string output;
    // flock holds the lock for as long as the inner shell runs. The install line, which already
    // contains quoted paths, is quoted once more to reach sh -c as a single word.
    RunCommand("flock " + ShellQuote((prefix / ".install-lock").string()) + " sh -c " + ShellQuote(install) +
                   " 2>&1",
               &output);
    if (!std::filesystem::exists(target)) ADD_FAILURE() << "npm packages could not be installed:\n" << output;
    return prefix.string();
}

bool BrowserJudgesSkipped() {
    const char* skip = std::getenv("VORP_SKIP_BROWSER_JUDGES");
    return skip != nullptr && std::string(skip) == "1";
}

uint32_t WordAt(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // Goes from the highest byte down, so bytes 78 56 34 12 give 0x12345678. The cast to uint8_t
    // prevents sign extension of bytes from 0x80 up. Nothing is range-checked: at + 4 must not
    // exceed the size.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

void SetWordAt(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
