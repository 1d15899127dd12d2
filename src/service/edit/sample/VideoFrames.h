#pragma once

#include "library/Cancellation.h"
#include "media/read/InputFile.h"
#include "media/read/MeasuredLengths.h"
#include "media/read/StreamDecoder.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// The sample frames of one video, grabbed one position at a time on the media pool and written
// as JPEGs. Each step opens the file and closes it before it returns, so a video that waits for
// its upload and description between steps holds no decoder, and a batch never has more videos
// open than the pool has threads.
class VideoFrames {
public:
    struct Frame {
        QString path;
        double seconds = 0.0; // the time asked for
        qint64 number = 0; // its frame number
    };
    struct Step {
        QStringList invalid; // positions that are no number, skipped on the way
        std::optional<Frame> frame; // none when no position was left
        bool more = false; // whether positions remain
    };

    // Frames of the video at `inputPath`, named after `fileName`, go into `folder`. `threads`:
    // the decoder's own. `length`: the video's length as it was measured before (or what
    // measuring it failed with), so that no step reads the file through for it; without one, the
    // first step measures it (FrameGrabber::duration()). `control`: what every read answers to.
    VideoFrames(QString inputPath, QString folder, QString fileName, StreamDecoder::Threads threads,
        std::optional<MeasuredLengths::Length> length = std::nullopt, InputFile::Control control = {});

    // Grabs and writes the frame of the next position. Throws what opening, grabbing or writing
    // throws, and a DomainError of domain "Sample", code 3, when the video's length cannot be
    // found (its text the cause) or is no usable number; throws
    // Cancellation::Cancelled, writing nothing, once `calledOff` is set before the frame is written.
    Step next(const Cancellation& calledOff = {});

private:
    QString m_inputPath;
    QString m_folder;
    QString m_fileName;
    StreamDecoder::Threads m_threads;
    std::optional<MeasuredLengths::Length> m_length;
    InputFile::Control m_control;
    double m_duration = 0.0;
    double m_frameRate = 0.0;
    QSize m_size;
    QStringList m_positions;
    qsizetype m_index = 0;
};
