#pragma once

#include <functional>

// The settings that hold for the whole process, made in one place: the app's entry calls
// applyForMediaWork() first thing, before any thread starts, and so do the benchmarks and the
// tests that measure the media work's memory.
class ProcessSettings {
public:
    ProcessSettings() = delete;

    // Large blocks (decoded pictures, an encoder's frames) come straight from the system and go
    // back to it when freed, and the process's memory is never backed by huge pages.
    static void applyForMediaWork();

    // Runs `launch`, which starts another program (the browser), with huge pages allowed again,
    // so the program does not inherit the media work's setting; the setting is restored after.
    static void launchWithSystemDefaults(const std::function<void()>& launch);
};
