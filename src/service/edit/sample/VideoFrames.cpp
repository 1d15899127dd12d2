/*
 * Walks a video's sample positions one frame per call. The first call learns the length, frame
 * rate and scaled size and turns the length into positions. Each later step grabs the next numeric
 * position's frame and writes it as a JPEG into the folder. Only the length data, the positions
 * and the index carry over between calls; the grabber lives inside a single call.
 */
#include "service/edit/sample/VideoFrames.h"

#include "library/DomainError.h"
#include "media/av/MediaError.h"
#include "media/photos/ImageFile.h"
#include "media/read/FrameGrabber.h"
#include "service/edit/sample/Sample.h"
#include "service/edit/sample/SampleConfig.h"

#include <QDir>
#include <optional>

VideoFrames::VideoFrames(QString inputPath, QString folder, QString fileName, StreamDecoder::Threads threads,
    std::optional<MeasuredLengths::Length> length, InputFile::Control control)
    : m_inputPath(std::move(inputPath))
    , m_folder(std::move(folder))
    , m_fileName(std::move(fileName))
    , m_threads(threads)
    , m_length(std::move(length))
    , m_control(std::move(control))
{
}

VideoFrames::Step VideoFrames::next(const Cancellation& calledOff)
{
    std::optional<FrameGrabber> grabber;
    // Only the first call opens the file before any grab, because it needs the grabber for the
    // length, rate and size. If that call throws, m_index stays 0, so the next call starts over.
    if (m_index == 0) {
        grabber.emplace(m_inputPath, m_threads, m_control);
        try {
            if (!m_length)
                m_length = MeasuredLengths::Length { grabber->duration(), std::nullopt };
        } catch (const MediaError& error) {
            // A failed measurement is stored like a given one, so both reach the same throw below.
            m_length = MeasuredLengths::Length { 0.0, error };
        }
        // A file that plays but whose length cannot be found says why.
        if (m_length->error)
            throw DomainError(QStringLiteral("Sample"), 3, m_length->error->description());
        m_duration = m_length->seconds;
        m_frameRate = grabber->frameRate();
        m_size = Sample::scaledSize(grabber->displaySize(), SampleConfig::SAMPLE_PIXEL / 2);
        m_positions = Sample::videoSamplePos(m_duration);
    }
    Step step;
    while (!step.frame && m_index < m_positions.size()) {
        // The index is taken before grabbing, so a position that fails is not tried again. The
        // file name uses the position's own index, so skipped entries leave gaps in the numbering.
        const int index = static_cast<int>(m_index++);
        bool isNumber = false;
        const double position = m_positions[index].toDouble(&isNumber);
        if (!isNumber) {
            step.invalid << m_positions[index];
            continue;
        }
        const double seconds = m_duration * position;
        // A file that tells no length has no moment to sample.
        const std::optional<qint64> number = Sample::frameNumber(seconds, m_frameRate);
        if (!number)
            throw DomainError(
                QStringLiteral("Sample"), 3, QStringLiteral("Failed to load the video's duration"));
        const QString path
            = QDir(m_folder).filePath(Sample::videoFrameName(m_fileName, index, seconds, *number));
        if (!grabber)
            grabber.emplace(m_inputPath, m_threads, m_control);
        const QImage frame = grabber->grab(seconds, m_size);
        // The grabber is closed before the JPEG is written, so no decoder stays open during the
        // write or between calls.
        grabber.reset();
        // Called off while it was grabbed (a sign-out): no frame is written afterwards.
        calledOff.check();
        ImageFile::writeJpeg(frame, path, Sample::JPEG_QUALITY);
        step.frame = Frame { path, seconds, *number };
    }
    // This stays true when every remaining entry is non-numeric, so a caller may get one last step
    // that has no frame.
    step.more = m_index < m_positions.size();
    return step;
}
