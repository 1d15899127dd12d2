// The library's exported entry: the launcher looks this function up by name and calls it.
#include "app/ZeloxApp.h"

#define ZELOX_EXPORT extern "C" __attribute__((visibility("default")))

ZELOX_EXPORT int __debug_main_executable_dylib_entry_point(int argc, char** argv)
{
    return ZeloxApp::main(argc, argv);
}

ZELOX_EXPORT int main(int argc, char** argv)
{
    return __debug_main_executable_dylib_entry_point(argc, argv);
}
