// Which files are read as movies: media files of the common containers are; a manifest, a
// playlist, a concatenation script or a picture under a movie's name is not, whichever reader
// asks (the stream reader, the stills' frame grabber, the fitter's decoder), and no reader opens
// the neighbouring clip such a file names.
#include "media/av/MediaError.h"
#include "media/fit/FittedVideo.h"
#include "media/read/FrameGrabber.h"
#include "media/read/InputFile.h"
#include "support/MediaFixtures.h"
#include "support/OpenWatch.h"
#include "support/ReferringFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {
// Makes the file under test at `path`; `neighbour` is a real clip beside it.
using Make = std::function<bool(const QString& path, const QString& neighbour)>;

// A clip (H.264 unless `options` choose another codec).
Make movie(QStringList options = {})
{
    // The clip is written at `path` alone; `neighbour` is ignored, and `options` are captured by
    // value so the lambda outlives the call.
    return [options](const QString& path, const QString&) {
        return MediaFixtures::makeVideo(
            path, { .size = QSize(64, 48), .seconds = 0.5, .outputOptions = options });
    };
}

// `body` builds the file's bytes from the neighbour's path, so a referring file can name the real
// clip beside it.
Make text(std::function<QByteArray(const QString& neighbour)> body)
{
    return [body](const QString& path, const QString& neighbour) {
        return MediaFixtures::writeFile(path, body(neighbour));
    };
}
} // namespace

// Registering `Make` lets a QTest data column carry a fixture maker.
Q_DECLARE_METATYPE(Make)

class TestMovieKinds : public QObject {
    Q_OBJECT

private slots:
    void onlyMediaFilesAreReadAsMovies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Make>("make");
        // An empty refusal means every reader must read the file; otherwise it is the exact text
        // each reader's error must give after "open <path>: ".
        QTest::addColumn<QString>("refusal"); // empty: read

        QTest::newRow("MP4") << "clip.mp4" << movie() << "";
        QTest::newRow("QuickTime") << "clip.mov" << movie() << "";
        QTest::newRow("Matroska") << "clip.mkv" << movie() << "";
        QTest::newRow("AVI") << "clip.avi" << movie() << "";
        QTest::newRow("MPEG transport stream") << "clip.ts" << movie() << "";
        QTest::newRow("MPEG program stream") << "clip.mpg" << movie() << "";
        QTest::newRow("FLV") << "clip.flv" << movie() << "";
        QTest::newRow("raw H.264") << "clip.h264" << movie() << "";
        QTest::newRow("raw HEVC") << "clip.hevc"
                                  << movie({ "-c:v", "libx265", "-x265-params", "log-level=error" }) << "";
        QTest::newRow("raw MPEG-1 video")
            << "clip.m1v" << movie({ "-c:v", "mpeg1video", "-f", "mpeg1video" }) << "";
        QTest::newRow("raw MPEG-2 video") << "clip.m2v" << movie({ "-c:v", "mpeg2video" }) << "";
        QTest::newRow("raw MPEG-4 video") << "clip.m4v" << movie({ "-c:v", "mpeg4", "-f", "m4v" }) << "";
        QTest::newRow("YUV4MPEG") << "clip.y4m" << movie({ "-c:v", "wrapped_avframe" }) << "";

        const QString notAMovie = QStringLiteral("not a movie: ");
        // This row names the neighbour by its full path and the next row by its bare name, so both
        // an absolute and a relative reference are covered.
        QTest::newRow("HLS playlist naming the clip by its full path")
            << "movie.mp4"
            << text([](const QString& neighbour) { return ReferringFiles::hlsPlaylist(neighbour); })
            << notAMovie + "Apple HTTP Live Streaming";
        QTest::newRow("HLS playlist naming the clip beside it") << "movie.mov" << text([](const QString&) {
            return ReferringFiles::hlsPlaylist("neighbour.mp4");
        }) << notAMovie + "Apple HTTP Live Streaming";
        QTest::newRow("DASH manifest") << "movie.mp4" << text([](const QString&) {
            return ReferringFiles::dashManifest("neighbour.mp4");
        }) << notAMovie + "Dynamic Adaptive Streaming over HTTP";
        QTest::newRow("concatenation script") << "movie.mkv" << text([](const QString&) {
            return ReferringFiles::concatScript("neighbour.mp4");
        }) << notAMovie + "Virtual concatenation script";
        // `Make` is built explicitly here because the lambda writes JPEG bytes, not text, and
        // ignores the neighbour.
        QTest::newRow("a photo under a movie's name")
            << "movie.mp4" << Make([](const QString& path, const QString&) {
                   return MediaFixtures::writeFile(path, MediaFixtures::noisyPhoto(QSize(64, 48), "jpg"));
               })
            << notAMovie + "piped jpeg sequence";
    }
    void onlyMediaFilesAreReadAsMovies()
    {
        QFETCH(QString, name);
        QFETCH(Make, make);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // The neighbour is a real one-second clip, made before the file under test so that a
        // referring file can point at something that exists.
        const QString neighbour = dir.filePath(QStringLiteral("neighbour.mp4"));
        QVERIFY(MediaFixtures::makeVideo(neighbour, { .size = QSize(64, 48), .seconds = 1.0 }));
        QVERIFY(make(path, neighbour));
        // The watch starts only once both files are written; the last check requires it to count
        // no opens of the neighbour across all four readers.
        OpenWatch watch(neighbour);
        QVERIFY(watch.isWatching());

        // The two InputFile readers only construct, while the grabber and the fitter must also
        // give a frame, so reading alone is not enough to pass.
        const QList<std::pair<const char*, std::function<void()>>> readers {
            { "InputFile", [&] { InputFile input(path); } },
            { "InputFile, quick", [&] { InputFile input(path, InputFile::Probe::quick); } },
            { "FrameGrabber", [&] { QVERIFY(!FrameGrabber(path).grab(0.0, QSize(32, 24)).isNull()); } },
            { "FittedVideo", [&] { QVERIFY(FittedVideo(path, 1).next(1)); } },
        };
        // Each reader must either finish, which is allowed only when no refusal is expected, or
        // throw a MediaError. For example, the path ".../movie.mp4" with the DASH row must give
        // "open .../movie.mp4: not a movie: Dynamic Adaptive Streaming over HTTP" and
        // AVERROR_INVALIDDATA. A throw on a row that expects reading fails the description
        // comparison.
        for (const auto& [reader, read] : readers) {
            try {
                read();
                QVERIFY2(refusal.isEmpty(), qPrintable(QStringLiteral("%1 read it").arg(reader)));
            } catch (const MediaError& error) {
                QCOMPARE(error.description(), QStringLiteral("open %1: %2").arg(path, refusal));
                QCOMPARE(error.code(), AVERROR_INVALIDDATA);
            }
        }
        QCOMPARE(watch.opens(), 0);
    }
};

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestMovieKinds)
#include "TestMovieKinds.moc"
