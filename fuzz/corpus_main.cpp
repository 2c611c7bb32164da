// Runs a fuzz target without libFuzzer: every file named on the command line, and every file in the
// folders named there, goes to the target's entry point once, in name order. CTest runs the kept
// corpora this way, so that an input that once broke a reader is tried again on every change.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], ec)) {
                if (entry.is_regular_file(ec)) inputs.push_back(fs::absolute(entry.path()).string());
            }
        } else if (fs::is_regular_file(argv[i], ec)) {
            inputs.push_back(fs::absolute(argv[i]).string());
        } else {
            fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const std::string& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    printf("%zu inputs run\n", inputs.size());
    return 0;
}
