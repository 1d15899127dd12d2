/*
 * Joins several clips' pictures into one movie, either by copying packets unchanged or by
 * re-encoding each clip through FittedVideo. add() opens each file with damage refused and keeps,
 * with its open InputFile, only those that have a video stream. firstSize() and canCopy() read the
 * kept streams' parameters, so both need at least one clip kept. copyTo() reads every kept file to
 * its end and shifts the timestamps so each clip follows the one before. encodeTo() reopens each
 * path and offsets the frame counts instead.
 */
#include "media/join/ClipJoiner.h"

#include "media/fit/FittedVideo.h"
#include "media/write/ClipFormat.h"
#include "media/write/ClipWriter.h"
#include "media/write/OutputFile.h"

#include <algorithm>
#include <limits>

ClipJoiner::ClipJoiner(InputFile::Control control)
    : m_control(std::move(control))
{
}

ClipJoiner::Clip ClipJoiner::add(const QString& path)
{
    // A clip goes into the movie whole or the movie fails: a damaged one is refused as it is read.
    InputFile file(path, InputFile::Probe::full, InputFile::Damage::refuse, AVMEDIA_TYPE_UNKNOWN, m_control);
    // A negative index means there is no video stream. Such a clip is reported but not kept.
    const int stream = file.bestStream(AVMEDIA_TYPE_VIDEO);
    const Clip clip { file.durationSeconds(), stream >= 0 };
    if (clip.hasPicture)
        m_clips.push_back({ path, std::move(file), stream });
    return clip;
}

QSize ClipJoiner::firstSize() const
{
    // Needs at least one kept clip.
    const AVCodecParameters* parameters = m_clips.front().file.stream(m_clips.front().stream)->codecpar;
    return { parameters->width, parameters->height };
}

bool ClipJoiner::canCopy(QSize size) const
{
    const AVCodecParameters* first = m_clips.front().file.stream(m_clips.front().stream)->codecpar;
    const AVRational clipRate { ClipFormat::frameRate, 1 };
    return std::all_of(m_clips.begin(), m_clips.end(), [&](const Kept& clip) {
        const AVStream* stream = clip.file.stream(clip.stream);
        const AVCodecParameters* parameters = stream->codecpar;
        // Copying needs every clip to be H.264 at the requested size, with no video delay, exactly
        // the clip frame rate, no display matrix, and parameters the output accepts next to the
        // first clip's.
        return parameters->codec_id == AV_CODEC_ID_H264
            && QSize(parameters->width, parameters->height) == size && parameters->video_delay == 0
            && av_cmp_q(stream->avg_frame_rate, clipRate) == 0
            && !av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)
            && OutputFile::canConcatenate(first, parameters);
    });
}

QString ClipJoiner::copyTo(
    const QString& path, const Cancellation& cancellation, PendingFile::NextName nextName)
{
    const AVStream* first = m_clips.front().file.stream(m_clips.front().stream);
    const AVRational timeBase = first->time_base;
    OutputFile out(path, ClipFormat::muxer, PendingFile::Existing::keep, std::move(nextName));
    // The output stream takes the first clip's parameters and time base, and canCopy() is what
    // lets the other clips share them.
    const int index = out.addStream(first->codecpar, timeBase);
    out.begin(ClipFormat::muxerOptions());
    AvPacketPtr packet = makePacket();
    // One clip frame in the movie's time base, used as the length of a packet that carries none.
    // With a 1/30 s frame and a 1/15360 base, it is 512.
    const int64_t frameLength = av_rescale_q(1, ClipFormat::frameTimeBase, timeBase);
    int64_t offset = 0; // the end of the clips before, in timeBase
    for (Kept& clip : m_clips) {
        const AVStream* stream = clip.file.stream(clip.stream);
        // A stream without a start time is taken to start at 0.
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        int64_t end = 0;
        while (clip.file.read(packet.get())) {
            cancellation.check();
            // Packets of other streams are dropped, because the movie carries only the picture.
            if (packet->stream_index != clip.stream) {
                av_packet_unref(packet.get());
                continue;
            }
            // Timestamps from the clip's own start, in the movie's time base, after the clips before.
            for (int64_t* timestamp : { &packet->pts, &packet->dts }) {
                if (*timestamp != AV_NOPTS_VALUE)
                    *timestamp -= start;
            }
            // The start is subtracted before rescaling, because it is in the clip stream's own
            // base.
            av_packet_rescale_ts(packet.get(), stream->time_base, timeBase);
            const int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            // The end is the latest shown time plus its duration, so reordered frames do not cut
            // the clip short: a last shown pts of 1536 plus 512 gives 2048.
            end = std::max(end, shown + (packet->duration > 0 ? packet->duration : frameLength));
            for (int64_t* timestamp : { &packet->pts, &packet->dts }) {
                if (*timestamp != AV_NOPTS_VALUE)
                    *timestamp += offset;
            }
            out.write(packet.get(), index, timeBase);
        }
        // The next clip begins where this clip's last shown frame ends.
        offset += end;
    }
    out.finish();
    return out.finalPath();
}

QString ClipJoiner::encodeTo(const QString& path, QSize size, int threads, const Cancellation& cancellation,
    PendingFile::NextName nextName) const
{
    ClipWriter writer(path, ClipFormat::Quality::highest, threads, false, size, PendingFile::Existing::keep,
        std::move(nextName));
    // The offset is counted in clip frames, so the clips play back to back.
    int64_t offset = 0; // frames of the clips before
    for (const Kept& clip : m_clips) {
        FittedVideo picture(clip.path, threads, size, InputFile::Damage::refuse, m_control);
        // No frame limit is set, so each clip plays to its own end.
        while (AVFrame* frame = picture.next(std::numeric_limits<int>::max())) {
            cancellation.check();
            frame->pts += offset;
            writer.writePicture(frame);
        }
        // The next clip starts after every frame this one gave.
        offset += picture.frameCount();
    }
    writer.finish();
    return writer.finalPath();
}
