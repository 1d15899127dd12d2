/*
 * Costs a camera clip as YUV 4:2:0 with two held pictures, fitted with sound, and lets CodecJob
 * plan threads for it within the default budget.
 */
#include "support/CameraClipMemory.h"

#include "media/budget/MediaBudget.h"
#include "media/budget/MemoryCost.h"

CodecJob::Memory CameraClipMemory::of(QSize clipSize)
{
    const MemoryCost::Video camera { clipSize, AV_PIX_FMT_YUV420P, 2 };
    const CodecJob::Bytes bytes = [camera](CodecJob::Threads threads) {
        return MemoryCost::videoFit(camera, true, threads.encoder, threads.decoder);
    };
    return CodecJob::memoryFor(MediaBudget::DEFAULT_BYTES, bytes);
}
