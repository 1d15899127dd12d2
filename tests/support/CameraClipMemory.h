#pragma once

#include "media/budget/CodecJob.h"

#include <QSize>

// The memory a codec job fitting one of the benchmarks' camera clips (H.264 with sound, two
// pictures held back) plans its threads with, in the app's budget: for the benchmarks' account of
// how many threads our fitting gives each of a batch's jobs.
namespace CameraClipMemory {
CodecJob::Memory of(QSize clipSize);
} // namespace CameraClipMemory
