// Opens the application library that sits beside this program and hands it the process.
#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {
using EntryFunction = int (*)(int, char**);

std::string libraryPath()
{
    char exe[PATH_MAX];
    // readlink adds no terminating zero, so the length n is used; on failure the library is looked
    // for in the working directory.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = ".";
    if (n > 0) {
        std::string path(exe, static_cast<size_t>(n));
        dir = path.substr(0, path.find_last_of('/'));
    }
    return dir + "/libzelox.debug.so";
}
} // namespace

int main(int argc, char** argv)
{
    const std::string path = libraryPath();
    // RTLD_NOW resolves every symbol at open, so a missing one fails here; RTLD_GLOBAL exposes the
    // library's symbols to libraries loaded after it.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
        std::fprintf(stderr, "zelox: cannot open %s: %s\n", path.c_str(), dlerror());
        return 1;
    }
    // The exported entry is tried first and plain main only when it is absent.
    auto entry = reinterpret_cast<EntryFunction>(dlsym(library, "__debug_main_executable_dylib_entry_point"));
    if (!entry)
        entry = reinterpret_cast<EntryFunction>(dlsym(library, "main"));
    if (!entry) {
        std::fprintf(stderr, "zelox: no entry function in %s\n", path.c_str());
        return 1;
    }
    return entry(argc, argv);
}
