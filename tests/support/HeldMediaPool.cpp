#include "support/HeldMediaPool.h"

#include "media/budget/MediaPool.h"

HeldMediaPool::HeldMediaPool(MediaPool& media)
    : m_media(media)
    , m_threads(media.pool()->maxThreadCount())
{
    m_media.pool()->setMaxThreadCount(1);
    // Gives up after a while, so a test that fails before it releases cannot hang the pool.
    m_media.pool()->start([hold = m_hold] { hold->tryAcquire(1, 30'000); });
}

HeldMediaPool::~HeldMediaPool()
{
    release();
    m_media.pool()->setMaxThreadCount(m_threads);
}

void HeldMediaPool::release()
{
    if (m_released)
        return;
    m_released = true;
    m_hold->release();
}
