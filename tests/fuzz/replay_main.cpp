// Runs a fuzz target over the files given, or over every file of the folders
// given: the seed corpus as a plain test where no fuzzer is built. Prints how
// many inputs ran; a failing check stops the run.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "fuzz_check.h"

namespace fs = std::filesystem;

static void run_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput((const uint8_t*)bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
    size_t inputs = 0;
    for (int i = 1; i < argc; i++) {
        std::vector<fs::path> files;
        if (fs::is_directory(argv[i])) {
            for (const auto& e : fs::directory_iterator(argv[i]))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.push_back(argv[i]);
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            run_file(f);
            inputs++;
        }
    }
    if (inputs == 0) {
        std::cerr << "no inputs\n";
        return 1;
    }
    std::cout << inputs << " inputs ran\n";
    return 0;
}
