#include "service/edit/sample/VideoFrames.h"

#include "library/DomainError.h"
#include "media/ImageFile.h"
#include "service/edit/sample/Sample.h"
#include "service/edit/sample/SampleConfig.h"

#include <QDir>

VideoFrames::VideoFrames(QString inputPath, QString folder, QString fileName, int threads)
    : m_inputPath(std::move(inputPath))
    , m_folder(std::move(folder))
    , m_fileName(std::move(fileName))
    , m_threads(threads)
{
}

VideoFrames::Step VideoFrames::next()
{
    if (m_index == 0) {
        m_grabber.emplace(m_inputPath, m_threads);
        m_duration = m_grabber->duration();
        m_frameRate = m_grabber->frameRate();
        m_size = Sample::scaledSize(m_grabber->displaySize(), SampleConfig::SAMPLE_PIXEL / 2);
        m_positions = Sample::videoSamplePos(m_duration);
    }
    Step step;
    while (!step.frame && m_index < m_positions.size()) {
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
        ImageFile::writeJpeg(m_grabber->grab(seconds, m_size), path, Sample::JPEG_QUALITY);
        step.frame = Frame { path, seconds, *number };
    }
    step.more = m_index < m_positions.size();
    if (!step.more)
        m_grabber.reset();
    return step;
}
