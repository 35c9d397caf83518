#pragma once

#include <cstdio>

// A property of the code under test that did not hold for one input. Not a std::exception,
// so that no handler in the code under test can swallow it: libFuzzer sees the uncaught
// exception as a crash and keeps the input; the corpus replay reports it as a failure.
struct FuzzPropertyFailure {
    const char* what;
};

inline void fuzz_check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "Fuzz property failed: %s\n", what);
        throw FuzzPropertyFailure{what};
    }
}
