#pragma once

#include <cstdio>

// A promise of the reader under test, checked on every input. A broken one is named on standard
// error and stops the process with a trap, which libFuzzer reports as a crash with its input and a
// regression run as a failed test.
class Promise {
public:
    Promise() = delete;

    static void check(bool kept, const char* what)
    {
        if (kept)
            return;
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::fflush(stderr);
        __builtin_trap();
    }
};
