#pragma once

#include <QString>
#include <optional>

// A benchmark's own folder under the build folder that scripts/bench.sh names in ZELOX_BUILD_DIR,
// with a home folder inside it: call it before the application object exists, so the app's logs
// and settings land there and never in the real home folder. None (after a line on standard
// error) when the variable is not set.
namespace BenchFolder {
std::optional<QString> enter(const QString& name);
}
