/*
 * Every stream is set up in the constructor. The file comes first, because the encoders ask it
 * whether parameter sets go out of band. Then come the picture encoder and, when asked for, the
 * sound encoder, each with its own stream. Every frame passes through encode(), which hands each
 * packet to the file in the encoder's time base. finish() flushes both encoders before the trailer
 * is written and the file is renamed into place.
 */
#include "media/write/ClipWriter.h"

ClipWriter::ClipWriter(const QString& path, ClipFormat::Quality quality, int threads, bool withSound,
    QSize frameSize, PendingFile::Existing existing, PendingFile::NextName nextName)
    : m_file(path, ClipFormat::muxer, existing, std::move(nextName))
    , m_picture(ClipFormat::videoEncoder(quality, threads, m_file.needsGlobalHeader(), frameSize))
    , m_pictureStream(m_file.addStream(m_picture.context()))
{
    if (withSound) {
        m_sound.emplace(ClipFormat::audioEncoder(m_file.needsGlobalHeader()));
        m_soundStream = m_file.addStream(m_sound->context());
    }
    // The header goes last because the muxer takes no streams after it, so the sound stream must
    // already be added.
    m_file.begin(ClipFormat::muxerOptions());
}

void ClipWriter::writePicture(const AVFrame* frame)
{
    encode(m_picture, m_pictureStream, frame);
}

void ClipWriter::encode(Encoder& encoder, int stream, const AVFrame* frame)
{
    encoder.encode(frame, [&](AVPacket* packet) {
        // The picture encoder leaves durations unset; at a constant rate each is one frame, and
        // the last frame then keeps its length in the file.
        if (stream == m_pictureStream && packet->duration == 0)
            packet->duration = 1;
        m_file.write(packet, stream, encoder.context()->time_base);
    });
}

void ClipWriter::writeSound(const AVFrame* frame)
{
    encode(*m_sound, m_soundStream, frame);
}

int ClipWriter::soundFrameSize() const
{
    return m_sound->context()->frame_size;
}

void ClipWriter::finish()
{
    encode(m_picture, m_pictureStream, nullptr);
    if (m_sound)
        encode(*m_sound, m_soundStream, nullptr);
    m_file.finish();
}
