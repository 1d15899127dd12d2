#include "library/ProcessSettings.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {
// glibc would otherwise, after the first such block is freed, serve blocks of up to 32 MB from
// the arena of the thread that asks, where a freed one stays for that thread's later use: with
// the many threads of a batch's codecs that is hundreds of megabytes more at the batch's peak,
// and kept after it.
void allocateLargeBlocksApart()
{
#ifdef __GLIBC__
    constexpr int largeBlock = 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, largeBlock);
#endif
}

// The encoder asks for huge pages for its frames and rounds each of them up to whole 2 MB pages,
// all resident as soon as touched: some 40 MB more over a batch's encoders, for no time measured
// back. The setting is the process's and passes to the programs it starts.
void setSmallPagesOnly(bool only)
{
#ifdef __linux__
    prctl(PR_SET_THP_DISABLE, only ? 1 : 0, 0, 0, 0);
#else
    (void)only;
#endif
}

bool smallPagesOnly()
{
#ifdef __linux__
    return prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) > 0;
#else
    return false;
#endif
}
} // namespace

void ProcessSettings::applyForMediaWork()
{
    allocateLargeBlocksApart();
    setSmallPagesOnly(true);
}

void ProcessSettings::launchWithSystemDefaults(const std::function<void()>& launch)
{
    const bool restore = smallPagesOnly();
    if (restore)
        setSmallPagesOnly(false);
    launch();
    if (restore)
        setSmallPagesOnly(true);
}
