#include "media/photos/JpegDecoder.h"

#include "library/Cancellation.h"

#include <QColorSpace>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

// After <cstdio>: the library's header needs FILE and size_t.
#include <jerror.h>
#include <jpeglib.h>

namespace {
constexpr size_t sourceBufferSize = 64 * 1024;

// The data comes from a device in blocks of its own buffer.
struct Source {
    jpeg_source_mgr manager {};
    QIODevice* device = nullptr;
    JOCTET buffer[sourceBufferSize];
};

void initSource(j_decompress_ptr) { }
void termSource(j_decompress_ptr) { }

boolean fillInput(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<Source*>(info->src);
    qint64 read = source->device->read(reinterpret_cast<char*>(source->buffer), sourceBufferSize);
    if (read <= 0) {
        // As libjpeg's own sources do where the data ends early: a warning, and an end marker.
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xff;
        source->buffer[1] = JPEG_EOI;
        read = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = static_cast<size_t>(read);
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count)
{
    auto* source = reinterpret_cast<Source*>(info->src);
    while (count > static_cast<long>(source->manager.bytes_in_buffer)) {
        count -= static_cast<long>(source->manager.bytes_in_buffer);
        fillInput(info);
    }
    if (count > 0) {
        source->manager.next_input_byte += count;
        source->manager.bytes_in_buffer -= static_cast<size_t>(count);
    }
}

struct Errors {
    enum class Stop { none, error, scans, asked };
    jpeg_error_mgr manager {};
    std::jmp_buf jump {};
    Stop why = Stop::none;
    char message[JMSG_LENGTH_MAX] {};
};

[[noreturn]] void onError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<Errors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    errors->why = Errors::Stop::error;
    std::longjmp(errors->jump, 1);
}

// Warnings (corrupt data the decoder works around) are not printed.
void onOutput(j_common_ptr) { }

struct Progress {
    jpeg_progress_mgr manager {};
    const JpegDecoder::Limits* limits = nullptr;
    Errors* errors = nullptr;
};

// libjpeg calls this between rows of blocks, in every pass.
void onProgress(j_common_ptr common)
{
    auto* progress = reinterpret_cast<Progress*>(common->progress);
    const auto* info = reinterpret_cast<j_decompress_ptr>(common);
    Errors::Stop why = Errors::Stop::none;
    if (info->input_scan_number > progress->limits->maxScans)
        why = Errors::Stop::scans;
    else if (progress->limits->stop && progress->limits->stop())
        why = Errors::Stop::asked;
    if (why == Errors::Stop::none)
        return;
    progress->errors->why = why;
    std::longjmp(progress->errors->jump, 1);
}

// Everything one decode uses, made before libjpeg may jump back out of its calls.
struct Job {
    jpeg_decompress_struct info {};
    bool created = false;
    Errors errors;
    Progress progress;
    Source source;
    QSize wanted;
    qint64 maxMemory = 0;
    QImage image;
    // The ICC profile's chunks by number, as many as the file says there are, and their bytes.
    std::map<int, QByteArray> iccChunks;
    int iccCount = 0;
    qint64 iccKept = 0;
    QByteArray icc;
};

int nextByte(j_decompress_ptr info)
{
    jpeg_source_mgr* source = info->src;
    if (source->bytes_in_buffer == 0)
        (*source->fill_input_buffer)(info); // at the end of the data it gives an end marker
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

// libjpeg calls this for each APP2 segment, instead of keeping every segment whole. Only the
// chunks of an ICC profile are kept, up to JpegDecoder::MAX_ICC_BYTES in all; the rest is
// skipped. It keeps nothing on its own stack that a jump out of libjpeg would leave undone.
boolean onIccSegment(j_decompress_ptr info)
{
    auto* job = static_cast<Job*>(info->client_data);
    const int high = nextByte(info);
    long remaining = (high << 8 | nextByte(info)) - 2;
    static constexpr char iccHeader[] = "ICC_PROFILE"; // and its terminating zero
    char header[14] {};
    int read = 0;
    for (; read < 14 && remaining > 0; ++read, --remaining)
        header[read] = static_cast<char>(nextByte(info));
    const bool isIcc = read == 14 && std::memcmp(header, iccHeader, sizeof iccHeader) == 0;
    if (!isIcc || job->iccKept + remaining > JpegDecoder::MAX_ICC_BYTES) {
        if (remaining > 0)
            (*info->src->skip_input_data)(info, remaining);
        return TRUE;
    }
    job->iccCount = static_cast<unsigned char>(header[13]);
    QByteArray& chunk = job->iccChunks[static_cast<unsigned char>(header[12])];
    job->iccKept += remaining - chunk.size();
    chunk.clear();
    jpeg_source_mgr* source = info->src;
    while (remaining > 0) {
        if (source->bytes_in_buffer == 0)
            (*source->fill_input_buffer)(info);
        const long part = std::min<long>(remaining, static_cast<long>(source->bytes_in_buffer));
        chunk.append(reinterpret_cast<const char*>(source->next_input_byte), part);
        source->next_input_byte += part;
        source->bytes_in_buffer -= static_cast<size_t>(part);
        remaining -= part;
    }
    return TRUE;
}

// The profile from its chunks, numbered 1 to the count each chunk names; none when one is
// missing.
QByteArray iccProfile(const Job& job)
{
    QByteArray profile;
    if (job.iccCount <= 0 || static_cast<int>(job.iccChunks.size()) != job.iccCount)
        return profile;
    for (int number = 1; number <= job.iccCount; ++number) {
        const auto chunk = job.iccChunks.find(number);
        if (chunk == job.iccChunks.end())
            return {};
        profile += chunk->second;
    }
    return profile;
}

int eighthsFor(QSize stored, QSize wanted)
{
    if (wanted.isEmpty() || stored.isEmpty())
        return 8;
    const double factor
        = std::min(double(stored.width()) / wanted.width(), double(stored.height()) / wanted.height());
    return static_cast<int>(std::clamp(std::ceil(8.0 / factor), 1.0, 8.0));
}

// Runs libjpeg over `job`; false when it stopped (job.errors.why tells why). libjpeg's errors
// and the progress checks jump back to the setjmp here, over libjpeg's own frames only: nothing
// made in this function needs destroying, and what it fills lives in `job`.
bool run(Job& job)
{
    if (setjmp(job.errors.jump))
        return false;
    jpeg_decompress_struct& info = job.info;
    jpeg_create_decompress(&info);
    job.created = true;
    info.src = &job.source.manager;
    info.progress = &job.progress.manager;
    if (job.maxMemory > 0)
        info.mem->max_memory_to_use = static_cast<long>(job.maxMemory);
    info.client_data = &job;
    jpeg_set_marker_processor(&info, JPEG_APP0 + 2, onIccSegment);
    jpeg_read_header(&info, TRUE);

    info.scale_num = static_cast<unsigned>(eighthsFor(
        QSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height)), job.wanted));
    info.scale_denom = 8;
    QImage::Format format = QImage::Format_RGB32;
    bool cmyk = false;
    if (info.jpeg_color_space == JCS_GRAYSCALE) {
        info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
    } else if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        info.out_color_space = JCS_CMYK;
        cmyk = true;
    } else {
        // QImage's RGB32 is 0xffRRGGBB in a 32-bit word.
        info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    }
    job.icc = iccProfile(job);
    job.iccChunks.clear();

    // A multi-scan picture is read whole into its coefficient buffer here.
    jpeg_start_decompress(&info);
    job.image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), format);
    if (job.image.isNull()) {
        std::snprintf(job.errors.message, sizeof job.errors.message, "no memory for a picture of %u x %u",
            info.output_width, info.output_height);
        job.errors.why = Errors::Stop::error;
        return false;
    }
    JSAMPARRAY inks = cmyk ? (*info.mem->alloc_sarray)(
                          reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width * 4, 1)
                           : nullptr;
    // Adobe's CMYK JPEGs store their inks inverted.
    const bool inverted = info.saw_Adobe_marker;
    while (info.output_scanline < info.output_height) {
        uchar* line = job.image.scanLine(static_cast<int>(info.output_scanline));
        if (!cmyk) {
            JSAMPROW row = line;
            jpeg_read_scanlines(&info, &row, 1);
            continue;
        }
        jpeg_read_scanlines(&info, inks, 1);
        auto* out = reinterpret_cast<QRgb*>(line);
        const JSAMPLE* in = inks[0];
        for (JDIMENSION x = 0; x < info.output_width; ++x, in += 4) {
            const int c = inverted ? in[0] : 255 - in[0];
            const int m = inverted ? in[1] : 255 - in[1];
            const int y = inverted ? in[2] : 255 - in[2];
            const int k = inverted ? in[3] : 255 - in[3];
            out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
        }
    }
    // What follows the picture in the file is not needed: destroying the decoder ends it.
    return true;
}
} // namespace

QSize JpegDecoder::decodedSize(QSize stored, QSize wanted)
{
    const qint64 eighths = eighthsFor(stored, wanted);
    return { static_cast<int>((stored.width() * eighths + 7) / 8),
        static_cast<int>((stored.height() * eighths + 7) / 8) };
}

QImage JpegDecoder::decode(QIODevice& device, QSize wanted, const Limits& limits, QString& problem)
{
    // On the heap: it holds the input buffer.
    auto job = std::make_unique<Job>();
    job->info.err = jpeg_std_error(&job->errors.manager);
    job->errors.manager.error_exit = onError;
    job->errors.manager.output_message = onOutput;
    job->progress.manager.progress_monitor = onProgress;
    job->progress.limits = &limits;
    job->progress.errors = &job->errors;
    job->source.device = &device;
    job->source.manager.init_source = initSource;
    job->source.manager.fill_input_buffer = fillInput;
    job->source.manager.skip_input_data = skipInput;
    job->source.manager.resync_to_restart = jpeg_resync_to_restart;
    job->source.manager.term_source = termSource;
    job->wanted = wanted;
    job->maxMemory = limits.maxMemory;

    const bool done = run(*job);
    if (job->created)
        jpeg_destroy_decompress(&job->info);
    if (!done) {
        switch (job->errors.why) {
        case Errors::Stop::asked:
            throw Cancellation::Cancelled();
        case Errors::Stop::scans:
            problem = QStringLiteral("the JPEG has more than %1 scans").arg(limits.maxScans);
            break;
        default:
            problem = QString::fromLocal8Bit(job->errors.message);
            break;
        }
        return {};
    }
    if (!job->icc.isEmpty())
        job->image.setColorSpace(QColorSpace::fromIccProfile(job->icc));
    return std::move(job->image);
}
