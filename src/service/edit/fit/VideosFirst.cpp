/*
 * Counts down a batch's videos on one shared state: each Video handle calls oneAsked once, when
 * asked or when it goes, and the last call finishes the promise whose future videosHaveAsked
 * awaits.
 */
#include "service/edit/fit/VideosFirst.h"

#include <qcoro/qcorofuture.h>
#include <utility>

struct VideosFirst::Video::State {
    int left = 0;
    QPromise<void> promise;
    QFuture<void> asked;

    void oneAsked()
    {
        // With 2 videos, the second call takes left to 0 and finishes the promise; a further call
        // finds 0 and does nothing.
        if (left > 0 && --left == 0)
            promise.finish();
    }
};

VideosFirst::VideosFirst(int videos)
    : m_state(std::make_shared<Video::State>())
{
    m_state->left = videos;
    m_state->promise.start();
    m_state->asked = m_state->promise.future();
    // With no videos nothing would count down, so the wait ends at once.
    if (videos <= 0)
        m_state->promise.finish();
}

VideosFirst::Video VideosFirst::video() const
{
    return Video(m_state);
}

QCoro::Task<> VideosFirst::videosHaveAsked() const
{
    // The state, not this handle: the handle may go while this waits.
    const std::shared_ptr<Video::State> state = m_state;
    const QFuture<void> asked = state->asked;
    co_await qCoro(asked).waitForFinished();
}

VideosFirst::Video::Video(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

VideosFirst::Video::~Video()
{
    asked();
}

VideosFirst::Video::Video(Video&& other) noexcept
    : m_state(std::exchange(other.m_state, nullptr))
{
}

VideosFirst::Video& VideosFirst::Video::operator=(Video&& other) noexcept
{
    if (this != &other) {
        // The overwritten place counts as asked first, so its video is never left uncounted.
        asked();
        m_state = std::exchange(other.m_state, nullptr);
    }
    return *this;
}

void VideosFirst::Video::asked()
{
    if (const std::shared_ptr<State> state = std::exchange(m_state, nullptr))
        state->oneAsked();
}
