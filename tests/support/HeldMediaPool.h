#pragma once

#include <QSemaphore>
#include <memory>

class MediaPool;

// Narrows the media pool to one thread and keeps that thread busy until release(), so media work
// queued meanwhile waits in line. The destructor releases it and gives the pool its threads back.
class HeldMediaPool {
public:
    explicit HeldMediaPool(MediaPool& media);
    ~HeldMediaPool();
    HeldMediaPool(const HeldMediaPool&) = delete;
    HeldMediaPool& operator=(const HeldMediaPool&) = delete;

    // Lets the queued work run, in the order it was queued.
    void release();

private:
    // Shared with the holding job, which may start after this is gone.
    std::shared_ptr<QSemaphore> m_hold = std::make_shared<QSemaphore>();
    MediaPool& m_media;
    int m_threads;
    bool m_released = false;
};
