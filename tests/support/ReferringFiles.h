#pragma once

#include <QByteArray>
#include <QString>

// Texts that FFmpeg (and GStreamer) read as media which they take from other files: saved under
// a movie's name, each makes a reader that follows it open `piece` (a path, absolute or relative
// to the text's own folder) instead of the file it was given.
namespace ReferringFiles {
// An HLS playlist of one segment.
QByteArray hlsPlaylist(const QString& piece);
// A DASH manifest (MPD) of one representation held whole in `piece`.
QByteArray dashManifest(const QString& piece);
// An FFmpeg concatenation script of one file.
QByteArray concatScript(const QString& piece);
} // namespace ReferringFiles
