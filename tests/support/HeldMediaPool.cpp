#include "support/HeldMediaPool.h"

#include "media/MediaPool.h"

HeldMediaPool::HeldMediaPool()
    : m_threads(MediaPool::pool()->maxThreadCount())
{
    MediaPool::pool()->setMaxThreadCount(1);
    // Gives up after a while, so a test that fails before it releases cannot hang the pool.
    MediaPool::pool()->start([hold = m_hold] { hold->tryAcquire(1, 30'000); });
}

HeldMediaPool::~HeldMediaPool()
{
    release();
    MediaPool::pool()->setMaxThreadCount(m_threads);
}

void HeldMediaPool::release()
{
    if (m_released)
        return;
    m_released = true;
    m_hold->release();
}
