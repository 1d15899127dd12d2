#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// A benchmark's own folder under the build folder that scripts/bench.sh names in ZELOX_BUILD_DIR,
// with a home folder inside it: call it before the application object exists, so the app's logs
// and settings land there and never in the real home folder. None (after a line on standard
// error) when the variable is not set.
namespace BenchFolder {
std::optional<QString> enter(const QString& name);

// `clips` camera clips and `photos` camera photos in `folder` (MediaFixtures), made once and reused
// by later runs: one of each kind is made, the others are copies. Clips and photos take turns in
// the list returned, as a user's mixed choice would. Throws std::runtime_error when they cannot be
// made.
QStringList cameraInputs(
    const QString& folder, int clips, int photos, QSize clipSize, double clipSeconds, QSize photoSize);

// The rounds a benchmark runs: ZELOX_BENCH_ROUNDS, or `fallback` without it.
int rounds(int fallback);
} // namespace BenchFolder
