#pragma once

#include <QFuture>
#include <QPromise>
#include <memory>
#include <qcoro/qcorotask.h>

// A fitting batch's photos ask for the memory of their clips only once each of its videos has
// settled its codec job's threads with their memory (or waits for a codec turn, or has ended). A
// video opens its file before it knows what its fitting holds, while a photo asks at once: left
// to themselves, a batch's photos would take the free memory first, its videos' codec jobs would
// start with the one thread that leaves them and keep it to their end, and once the photos were
// done the batch's long work would run on while cores stand idle. Nor is a video's asking enough:
// its job takes its threads beyond the first from the memory free when they are settled, so
// photos let go before then could take that memory, and how many threads the video kept would
// depend on timing. The budget's last turn puts a photo's memory behind a video's that waits for
// its own; this puts it behind the videos still opening their files or settling their threads.
// Used on the main thread, where the batch's coroutines run.
class VideosFirst {
public:
    // One video's place: it counts as asked once asked() is called, or when it goes.
    class Video {
    public:
        Video() = default;
        ~Video();
        Video(Video&& other) noexcept;
        Video& operator=(Video&& other) noexcept;
        Video(const Video&) = delete;
        Video& operator=(const Video&) = delete;

        // The video's threads are settled with their memory (or its codec turn is waited for, or
        // its fitting is over): its photos may ask. Once only; later calls do nothing.
        void asked();

    private:
        friend class VideosFirst;
        struct State;
        explicit Video(std::shared_ptr<State> state);
        std::shared_ptr<State> m_state;
    };

    // A batch of `videos` videos. Every one of them takes its place with video().
    explicit VideosFirst(int videos);

    Video video() const;
    // Waits until every video has asked.
    QCoro::Task<> videosHaveAsked() const;

private:
    std::shared_ptr<Video::State> m_state;
};
