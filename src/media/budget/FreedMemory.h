#pragma once

// What finished media work freed, handed back to the system: the allocator keeps freed memory in
// the arenas of the threads that freed it, where other threads' work does not reuse it, so the
// process would hold it beside what later work takes (hundreds of megabytes after a batch of
// clips). The media pool hands it back once it has been idle a while, the budget whenever other
// work waits for the memory that came back, and work that runs alone before it starts.
class FreedMemory {
public:
    FreedMemory() = delete;

    // On any thread but the main one, which the person's screen needs: it goes through every
    // arena of the process.
    static void handBack();
};
