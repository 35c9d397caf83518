// Runs one fuzz target over every input of its corpus, as a regression test in the normal
// builds: the seeds and every input that once crashed the target or broke a property.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(CORPUS_SUITE, EveryInputKeepsTheProperties) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(CORPUS_DIR)) {
        if (entry.is_regular_file()) {
            inputs.push_back(entry.path());
        }
    }
    ASSERT_GE(inputs.size(), 3u) << "corpus " << CORPUS_DIR;
    for (const auto& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        try {
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
        } catch (const FuzzPropertyFailure& failure) {
            ADD_FAILURE() << input.filename() << ": " << failure.what;
        }
    }
}

}  // namespace
