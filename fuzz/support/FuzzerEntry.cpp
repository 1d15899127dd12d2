// libFuzzer's hook before it starts: `--make-seeds DIR`, given to the target alone (as
// scripts/fuzz.sh does), writes the target's seeds into DIR and ends the process instead, so that
// the fuzzer and the regression test make their seeds with the same code.
#include "support/SeedFolder.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
bool makeSeedsInto(int& argc, char** argv, const char* path)
{
    const QCoreApplication app(argc, argv);
    return SeedFolder::fill(QString::fromLocal8Bit(path));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i + 1 < *argc; ++i) {
        if (std::strcmp((*argv)[i], "--make-seeds") != 0)
            continue;
        const bool made = makeSeedsInto(*argc, *argv, (*argv)[i + 1]);
        std::fflush(nullptr);
        // Without the leak check at exit: the toolkit's process-wide caches are never freed.
        std::_Exit(made ? 0 : 1);
    }
    return 0;
}
