#include "media/av/AvLog.h"
#include "media/av/AvPtr.h"
#include "media/av/MediaError.h"
#include "media/budget/MediaPool.h"
#include "media/join/ClipJoiner.h"
#include "media/photos/ImageFile.h"
#include "media/photos/JpegDecoder.h"
#include "media/photos/PhotoReader.h"
#include "media/read/FrameGrabber.h"
#include "media/read/InputFile.h"
#include "media/write/ClipFormat.h"
#include "media/write/ClipWriter.h"
#include "media/write/PendingFile.h"
#include "support/MediaFixtures.h"
#include "support/ProcessFigures.h"
#include "support/StdoutCapture.h"
#include "support/TaskRunner.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QBuffer>
#include <QColorSpace>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// A JPEG of one colour stored as CMYK the way Adobe's programs write it (inks inverted, with their
// marker), as print workflows leave photos.
QByteArray cmykJpeg(QSize size, const std::array<JSAMPLE, 4>& inks)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &data, &length);
    info.image_width = static_cast<JDIMENSION>(size.width());
    info.image_height = static_cast<JDIMENSION>(size.height());
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row;
    for (int x = 0; x < size.width(); ++x)
        row.insert(row.end(),
            { JSAMPLE(255 - inks[0]), JSAMPLE(255 - inks[1]), JSAMPLE(255 - inks[2]),
                JSAMPLE(255 - inks[3]) });
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
    std::free(data);
    return bytes;
}

// One APP2 segment: an ICC profile's chunk `number` of `count` when `count` is not 0, or else
// `payload` alone.
QByteArray app2(const QByteArray& payload, int number = 0, int count = 0)
{
    QByteArray body;
    if (count > 0)
        body = QByteArray("ICC_PROFILE\0", 12) + char(number) + char(count);
    body += payload;
    const qsizetype length = body.size() + 2;
    return QByteArray("\xff\xe2", 2) + char(length >> 8) + char(length & 0xff) + body;
}

// A small JPEG whose segments right after its start carry `segments`.
QByteArray jpegCarrying(const QByteArray& segments)
{
    const QByteArray plain = MediaFixtures::noisyPhoto(QSize(16, 16), "jpg");
    return plain.left(2) + segments + plain.mid(2);
}

// Tells whether anything opened a file since the watch began (inotify).
class OpenWatch {
public:
    explicit OpenWatch(const QString& path)
        : m_fd(inotify_init1(IN_NONBLOCK))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool isValid() const { return m_fd >= 0; }
    bool opened() const
    {
        alignas(inotify_event) char events[4096];
        return ::read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd;
};

// A call of PendingFile::Placing that fails with `error`, as a file system without it does.
template <int error> int failing(const char*, const char*)
{
    errno = error;
    return -1;
}

QCoro::Task<int> failingWork(MediaPool& media)
{
    auto work = []() -> int { throw MediaError(-7, QStringLiteral("inside the pool")); };
    co_return co_await media.run(std::move(work));
}
} // namespace

class TestMediaFiles : public QObject {
    Q_OBJECT
    MediaPool m_media;
private slots:
    void inputPathsAreNeverUrls()
    {
        QTemporaryDir dir;
        const QString movie = dir.filePath("clip.mp4");
        QVERIFY(MediaFixtures::makeVideo(movie, { .size = QSize(64, 48), .seconds = 0.2 }));
        QCOMPARE(InputFile(movie).bestStream(AVMEDIA_TYPE_VIDEO), 0);

        // Read as file names: none of these exist, and nothing is fetched or concatenated.
        for (const QString& path :
            { QStringLiteral("concat:%1|%1").arg(movie), QStringLiteral("http://127.0.0.1:9/a.mp4"),
                QStringLiteral("subfile,,start,0,end,0,,:%1").arg(movie) }) {
            try {
                InputFile input(path);
                QFAIL(qPrintable("opened " + path));
            } catch (const MediaError& error) {
                QCOMPARE(error.domain(), QStringLiteral("Media"));
                QVERIFY2(error.description().contains("No such file or directory"),
                    qPrintable(error.description()));
            }
        }
    }

    // A reader of one kind of stream never reads the others, not even while it learns what the
    // streams hold: a sound reader's first packets are sound, not the pictures read ahead then.
    void aReaderOfOneKindReadsNoOtherStream_data()
    {
        QTest::addColumn<InputFile::Probe>("probe");
        QTest::addColumn<int>("only");
        QTest::newRow("sound, quick") << InputFile::Probe::quick << int(AVMEDIA_TYPE_AUDIO);
        QTest::newRow("sound, full") << InputFile::Probe::full << int(AVMEDIA_TYPE_AUDIO);
        QTest::newRow("pictures, full") << InputFile::Probe::full << int(AVMEDIA_TYPE_VIDEO);
    }

    void aReaderOfOneKindReadsNoOtherStream()
    {
        QFETCH(InputFile::Probe, probe);
        QFETCH(int, only);
        QTemporaryDir dir;
        const QString movie = dir.filePath("clip.mp4");
        QVERIFY(MediaFixtures::makeVideo(movie, { .size = QSize(64, 48), .seconds = 1.0, .sound = true }));

        InputFile input(movie, probe, InputFile::Damage::tolerate, AVMediaType(only));
        const int wanted = input.bestStream(AVMediaType(only));
        QVERIFY(wanted >= 0);
        QVERIFY(input.bestStream(only == AVMEDIA_TYPE_AUDIO ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO) >= 0);
        QVERIFY(std::isfinite(input.durationSeconds()));
        AvPacketPtr packet = makePacket();
        int packets = 0;
        while (input.read(packet.get())) {
            QCOMPARE(packet->stream_index, wanted);
            av_packet_unref(packet.get());
            ++packets;
        }
        QVERIFY(packets > 0);
    }

    // A pipe or a folder under a media file's name fails as soon as it is opened: a pipe would
    // otherwise hold the reading thread until some writer came along.
    void nonRegularFilesFailAtOnce_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::addColumn<QString>("reason");
        QTest::newRow("named pipe") << true << "not a regular file";
        QTest::newRow("folder") << false << "Is a directory";
    }
    void nonRegularFilesFailAtOnce()
    {
        QFETCH(bool, pipe);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString movie = dir.filePath("x.mp4");
        const QString photo = dir.filePath("x.jpg");
        for (const QString& path : { movie, photo })
            QVERIFY(pipe ? MediaFixtures::makePipe(path) : QDir().mkdir(path));

        auto open = [=] {
            QStringList wrong;
            auto refused = [&](const char* what, auto&& open) {
                try {
                    open();
                    wrong << QStringLiteral("%1 opened it").arg(what);
                } catch (const MediaError& error) {
                    if (error.description() != QStringLiteral("open %1: %2").arg(movie, reason))
                        wrong << QStringLiteral("%1: %2").arg(what, error.description());
                }
            };
            refused("InputFile", [&] { InputFile input(movie); });
            refused("FrameGrabber", [&] { FrameGrabber grabber(movie); });
            refused("ClipJoiner", [&] { ClipJoiner().add(movie); });
            if (!ImageFile::read(photo).isNull()
                || !ImageFile::read(photo, [](QSize size) { return size; }).isNull())
                wrong << QStringLiteral("ImageFile read a picture");
            return wrong;
        };
        QFuture<QStringList> opened = QtConcurrent::run(open);
        QDeadlineTimer deadline(20'000);
        while (!opened.isFinished() && !deadline.hasExpired())
            QThread::msleep(10);
        if (!opened.isFinished()) {
            while (!opened.isFinished()) {
                MediaFixtures::releasePipe(movie);
                MediaFixtures::releasePipe(photo);
                QThread::msleep(10);
            }
            QFAIL("waiting on the pipe");
        }
        QCOMPARE(opened.result(), QStringList());
    }

    void pendingFileAppearsOnlyWhenCommitted()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("out.bin");
        QVERIFY(MediaFixtures::writeFile(target, "old"));
        {
            PendingFile file(target);
            QVERIFY(QFileInfo(file.path()).dir() == QDir(dir.path()));
            QVERIFY(MediaFixtures::writeFile(file.path(), "half"));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "out.bin" });
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));

        PendingFile file(target);
        QVERIFY(MediaFixtures::writeFile(file.path(), "new"));
        file.commit();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "out.bin" });
        QFile replaced(target);
        QVERIFY(replaced.open(QIODevice::ReadOnly));
        QCOMPARE(replaced.readAll(), QByteArray("new"));
        QVERIFY(replaced.permissions() & QFile::ReadOther);

        QVERIFY_THROWS_EXCEPTION(MediaError, PendingFile(dir.filePath("missing/out.bin")));

        // One that keeps what it finds: a file that took the name meanwhile stays, the written
        // one goes.
        {
            PendingFile late(dir.filePath("taken.bin"), PendingFile::Existing::keep);
            QVERIFY(MediaFixtures::writeFile(late.path(), "late"));
            QVERIFY(MediaFixtures::writeFile(dir.filePath("taken.bin"), "first"));
            try {
                late.commit();
                QFAIL("replaced");
            } catch (const MediaError& error) {
                QCOMPARE(error.code(), -EEXIST);
            }
        }
        QFile first(dir.filePath("taken.bin"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("first"));
        PendingFile free(dir.filePath("free.bin"), PendingFile::Existing::keep);
        QVERIFY(MediaFixtures::writeFile(free.path(), "free"));
        free.commit();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList { "free.bin", "out.bin", "taken.bin" }));
    }

    // Where the file system can neither rename without replacing nor link (some FUSE mounts), a
    // finished file that is to keep what it finds still appears under a free name, and when even
    // a plain rename fails it stays under its temporary name: it is never lost, also not to the
    // sweep of a later run, which still removes what a killed writer left beside it.
    void keptFileIsNeverLostWhereItCannotBePlaced()
    {
        using Placing = PendingFile::Placing;
        const Placing system = Placing::system();
        struct Case {
            const char* name;
            Placing placing;
            bool taken; // the final name has a file already; the next one is free
            QString placedAs; // empty: kept under its temporary name
        };
        const Case cases[] = {
            { "no rename flags, no hard links", { failing<EINVAL>, failing<EPERM>, system.rename }, false,
                "out.bin" },
            { "neither call known", { failing<ENOSYS>, failing<EOPNOTSUPP>, system.rename }, false,
                "out.bin" },
            { "name taken", { failing<EINVAL>, failing<EPERM>, system.rename }, true, "out_2.bin" },
            { "plain rename fails too", { failing<EINVAL>, failing<EPERM>, failing<EIO> }, false, {} },
        };
        for (const Case& c : cases) {
            qInfo() << c.name;
            QTemporaryDir dir;
            const QString target = dir.filePath("out.bin");
            if (c.taken)
                QVERIFY(MediaFixtures::writeFile(target, "first"));
            QString at;
            QString temporary;
            {
                const PendingFile::NextName next
                    = [&dir](const QString&) { return dir.filePath("out_2.bin"); };
                PendingFile file(target, PendingFile::Existing::keep, next);
                file.setPlacing(c.placing);
                temporary = file.path();
                QVERIFY(MediaFixtures::writeFile(file.path(), "movie"));
                file.commit();
                at = file.finalPath();
                QCOMPARE(file.keptUnderTemporaryName(), c.placedAs.isEmpty());
            }
            QCOMPARE(at, c.placedAs.isEmpty() ? temporary : dir.filePath(c.placedAs));
            const QStringList made = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

            // A later run: everything here was last changed before it started, and a killed
            // writer's leftover lies beside.
            const QString killed = dir.filePath(".out.bin.K1lled");
            QVERIFY(MediaFixtures::writeFile(killed, "half"));
            for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
                QFile file(dir.filePath(name));
                QVERIFY(file.open(QIODevice::ReadWrite)
                    && file.setFileTime(
                        QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
            }
            PendingFile::removeStale(dir.path(), "out", ".bin");
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), made);
            QFile placed(at);
            QVERIFY(placed.open(QIODevice::ReadOnly));
            QCOMPARE(placed.readAll(), QByteArray("movie"));
            // Besides the file: the one that had the name, or the kept file's mark.
            QCOMPARE(made.size(), c.taken || c.placedAs.isEmpty() ? 2 : 1);
            if (c.taken) {
                QFile first(target);
                QVERIFY(first.open(QIODevice::ReadOnly));
                QCOMPARE(first.readAll(), QByteArray("first"));
            }
            // Moved away by hand, the kept file leaves a mark that the next sweep removes.
            if (c.placedAs.isEmpty()) {
                QVERIFY(QFile::rename(at, dir.filePath("out.bin")));
                PendingFile::removeStale(dir.path(), "out", ".bin");
                QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "out.bin" });
            }
        }
    }

    // FFmpeg's messages may quote a file's name: they go out escaped like the app's own lines.
    void ffmpegMessagesAreEscaped()
    {
        AvLog::limitToErrors();
        StdoutCapture capture(stderr);
        av_log(nullptr, AV_LOG_ERROR, "could not open %s\n", "a\n[INFO] FORGED.mp4");
        av_log(nullptr, AV_LOG_INFO, "a note\n");
        av_log(nullptr, AV_LOG_ERROR, "in %s ", "two\rpieces");
        av_log(nullptr, AV_LOG_ERROR, "end\n");
        QCOMPARE(capture.finish(), QByteArray("could not open a\\n[INFO] FORGED.mp4\nin two\\rpieces end\n"));
    }

    void readsPhotosUpright_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("upright");
        QTest::addColumn<int>("corner");
        QTest::newRow("no tag") << 0 << QSize(120, 80) << 0;
        QTest::newRow("1 as stored") << 1 << QSize(120, 80) << 0;
        QTest::newRow("3 half turn") << 3 << QSize(120, 80) << 2;
        QTest::newRow("6 quarter turn clockwise") << 6 << QSize(80, 120) << 1;
        QTest::newRow("8 quarter turn counter-clockwise") << 8 << QSize(80, 120) << 3;
        QTest::newRow("2 mirrored") << 2 << QSize(120, 80) << 1;
        QTest::newRow("4 upside down") << 4 << QSize(120, 80) << 3;
        QTest::newRow("5 transposed") << 5 << QSize(80, 120) << 0;
        QTest::newRow("7 transposed the other way") << 7 << QSize(80, 120) << 2;
    }
    void readsPhotosUpright()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, upright);
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        QVERIFY(MediaFixtures::makePhoto(path, QSize(120, 80), orientation));

        const QImage whole = ImageFile::read(path);
        QCOMPARE(whole.size(), upright);
        QTEST(MediaFixtures::whiteCorner(whole), "corner");

        // Decoded straight to the size asked for, which is given in upright terms.
        QSize seen;
        const QImage scaled = ImageFile::read(path, [&](QSize size) {
            seen = size;
            return size / 2;
        });
        QCOMPARE(seen, upright);
        QCOMPARE(scaled.size(), upright / 2);
        QTEST(MediaFixtures::whiteCorner(scaled), "corner");
    }

    void readsPngByContent()
    {
        QTemporaryDir dir;
        const QString png = dir.filePath("photo.png");
        QVERIFY(MediaFixtures::makePhoto(png, QSize(90, 60)));
        const QString misnamed = dir.filePath("photo.jpg");
        QVERIFY(QFile::copy(png, misnamed));
        for (const QString& path : { png, misnamed }) {
            const QImage image = ImageFile::read(path);
            QCOMPARE(image.size(), QSize(90, 60));
            QVERIFY(MediaFixtures::near(image.pixelColor(80, 50), MediaFixtures::markerColour(0), 8));
        }
    }

    // A photo is read only as the JPEG or PNG its content is, whatever its name: a document that
    // draws other files into itself (SVG, also compressed) is no photo, and reading one opens no
    // other file. The readers' size probe (need()) opens none either.
    void photosAreOnlyJpegOrPng_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content"); // "svg <href>", "svgz <href>", "png", "jpeg"
        QTest::addColumn<bool>("read");
        QTest::newRow("SVG named .png, absolute link") << "trap.png"
                                                       << "svg %1" << false;
        QTest::newRow("SVG named .jpg, relative link") << "trap.jpg"
                                                       << "svg private.jpg" << false;
        QTest::newRow("SVG named .png, link up a folder") << "trap.png"
                                                          << "svg ../dir/private.jpg" << false;
        QTest::newRow("SVGZ named .png") << "trap.png"
                                         << "svgz %1" << false;
        QTest::newRow("PNG") << "photo.png"
                             << "png" << true;
        QTest::newRow("JPEG named .png") << "photo.png"
                                         << "jpeg" << true;
    }
    void photosAreOnlyJpegOrPng()
    {
        QFETCH(QString, name);
        QFETCH(QString, content);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString secret = dir.filePath("private.jpg");
        QVERIFY(MediaFixtures::makePhoto(secret, QSize(120, 80)));
        const QString path = dir.filePath(name);
        if (content.startsWith("svg")) {
            QString link = content.section(' ', 1);
            link
                = link == "%1" ? secret : link.replace("/dir/", "/" + QFileInfo(dir.path()).fileName() + "/");
            const QByteArray svg = MediaFixtures::svgDrawing(link);
            if (content.startsWith("svgz ")) {
                QProcess gzip;
                gzip.start("gzip", { "-c" });
                gzip.write(svg);
                gzip.closeWriteChannel();
                QVERIFY(gzip.waitForFinished(30'000));
                QVERIFY(MediaFixtures::writeFile(path, gzip.readAllStandardOutput()));
            } else {
                QVERIFY(MediaFixtures::writeFile(path, svg));
            }
        } else {
            QVERIFY(MediaFixtures::makePhoto(
                dir.filePath(content == "png" ? "made.png" : "made.jpg"), QSize(90, 60)));
            QVERIFY(QFile::rename(dir.filePath(content == "png" ? "made.png" : "made.jpg"), path));
        }

        const OpenWatch watch(secret);
        QVERIFY(watch.isValid());
        QString problem;
        const QImage whole = ImageFile::read(path, {}, &problem);
        QString scaledProblem;
        const QImage scaled = ImageFile::read(
            path, [](QSize upright) { return upright / 2; }, &scaledProblem);
        const ImageFile::Need need = ImageFile::need(path, {}, MediaBudget::DEFAULT_BYTES);
        QVERIFY2(!watch.opened(), "the linked picture was opened");
        if (read) {
            QCOMPARE(whole.size(), QSize(90, 60));
            QCOMPARE(scaled.size(), QSize(45, 30));
            QVERIFY(MediaFixtures::near(whole.pixelColor(80, 50), MediaFixtures::markerColour(0), 8));
            QCOMPARE(need.problem, QString());
            QVERIFY(need.bytes >= 4 * 90 * 60);
        } else {
            const QString notAPhoto = QStringLiteral("not a photo: its content is neither JPEG nor PNG");
            QVERIFY(whole.isNull() && scaled.isNull());
            QCOMPARE(problem, notAPhoto);
            QCOMPARE(scaledProblem, notAPhoto);
            QCOMPARE(need.problem, notAPhoto);
        }
    }

    void unreadablePicturesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        const QString notAPhoto = QStringLiteral("not a photo: its content is neither JPEG nor PNG");
        const QString cutShort = QStringLiteral("the JPEG data is cut short");
        QTest::newRow("text named .jpg") << QByteArray("this is not a picture\n") << notAPhoto;
        QTest::newRow("zero length") << QByteArray() << notAPhoto;
        QTest::newRow("truncated header")
            << MediaFixtures::pngClaiming(64, 64).left(20) << "its size cannot be read";
        const QByteArray jpeg = MediaFixtures::noisyPhoto(QSize(400, 300), "jpg");
        const QByteArray png = MediaFixtures::noisyPhoto(QSize(400, 300), "png");
        QTest::newRow("JPEG cut short") << jpeg.left(3000) << cutShort;
        QTest::newRow("JPEG without its last bytes") << jpeg.chopped(2) << cutShort;
        QTest::newRow("PNG cut short") << png.left(png.size() / 2) << "Unable to read image data";
        // Its picture, even scaled, is more than the reader may make.
        QTest::newRow("PNG of 100000 × 100000")
            << MediaFixtures::pngClaiming(100000, 100000) << "too large to decode: 100000 × 100000 pixels";
        // Beyond the decoder's largest side (65500), though the format allows it.
        QTest::newRow("JPEG 65535 wide")
            << MediaFixtures::jpegClaiming(65535, 100) << "too large to decode: 65535 × 100 pixels";
        // Its decoder would hold 2.7 GB of coefficients: refused from the headers, before decoding.
        QTest::newRow("progressive JPEG of 30000 × 30000")
            << MediaFixtures::jpegClaiming(30000, 30000, true) << "too large to decode: 30000 × 30000 pixels";
        // A decoder would take 432 MB and work over the whole picture for each scan, to make a
        // grey picture of nothing: refused from the file, at once.
        const QString noData = QStringLiteral("the JPEG holds no image data");
        QTest::newRow("JPEG of headers only")
            << MediaFixtures::jpegRepeatingScans(12000, 12000, 1, false) << noData;
        QTest::newRow("JPEG of 2000 empty scans")
            << MediaFixtures::jpegRepeatingScans(8000, 8000, 2000, false) << noData;
        const QByteArray headersOnly = MediaFixtures::jpegRepeatingScans(8000, 8000, 1, false);
        const QByteArray emptyScan = headersOnly.mid(headersOnly.indexOf("\xff\xda")).chopped(2);
        QTest::newRow("JPEG with one empty scan")
            << MediaFixtures::jpegRepeatingScans(8000, 8000, 3, true).chopped(2) + emptyScan + "\xff\xd9"
            << "the JPEG has a scan without coded data";
        QTest::newRow("JPEG of 501 scans")
            << MediaFixtures::jpegRepeatingScans(8000, 8000, 501, true) << "the JPEG has more than 500 scans";
    }
    void unreadablePicturesGiveNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        QVERIFY(MediaFixtures::writeFile(path, bytes));
        QString whole;
        QVERIFY(ImageFile::read(path, {}, &whole).isNull());
        QCOMPARE(whole, problem);
        QString scaled;
        QVERIFY(ImageFile::read(
            path, [](QSize size) { return size.scaled(100, 100, Qt::KeepAspectRatio); }, &scaled)
                    .isNull());
        QCOMPARE(scaled, problem);
    }

    void completePhotosAreRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::newRow("wider than 16384")
            << MediaFixtures::noisyPhoto(QSize(16385, 2), "png") << QSize(16385, 2);
        QTest::newRow("taller than 16384")
            << MediaFixtures::noisyPhoto(QSize(2, 16385), "jpg") << QSize(2, 16385);
        QByteArray progressive;
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setProgressiveScanWrite(true);
        writer.write(QImage::fromData(MediaFixtures::noisyPhoto(QSize(64, 48), "png")));
        QTest::newRow("progressive JPEG") << progressive << QSize(64, 48);
        // Some cameras append data after the picture's end marker.
        QTest::newRow("JPEG with a trailer")
            << MediaFixtures::noisyPhoto(QSize(64, 48), "jpg") + QByteArray(300, '\x42') << QSize(64, 48);
    }
    // Other colour models JPEG allows come out as colour and grey pictures as before.
    void cmykAndGreyJpegsAreRead()
    {
        QTemporaryDir dir;
        const QString cmyk = dir.filePath("cmyk.jpg");
        QVERIFY(MediaFixtures::writeFile(cmyk, cmykJpeg(QSize(64, 48), { 0, 255, 255, 0 })));
        const QImage red = ImageFile::read(cmyk, [](QSize upright) { return upright / 2; });
        QCOMPARE(red.size(), QSize(32, 24));
        QVERIFY2(MediaFixtures::near(red.pixelColor(16, 12), Qt::red, 24),
            qPrintable(red.pixelColor(16, 12).name()));

        QImage grey(64, 48, QImage::Format_Grayscale8);
        grey.fill(QColor(100, 100, 100));
        const QString greyPath = dir.filePath("grey.jpg");
        QVERIFY(grey.save(greyPath, "jpg", 95));
        const QImage back = ImageFile::read(greyPath);
        QCOMPARE(back.format(), QImage::Format_Grayscale8);
        QVERIFY(MediaFixtures::near(back.pixelColor(30, 20), QColor(100, 100, 100), 4));
    }

    void completePhotosAreRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString path = dir.filePath("photo");
        QVERIFY(MediaFixtures::writeFile(path, bytes));
        QCOMPARE(ImageFile::read(path).size(), size);
        QCOMPARE(ImageFile::read(path, [](QSize upright) { return upright / 2; }).size(), size / 2);
    }

    // A JPEG beyond what the reader may make whole is decoded at a reduced scale to the size asked
    // for; a progressive one too, as long as its decoder's coefficients stay within bounds.
    void bigJpegsAreReadAtTheSizeAsked_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::newRow("16000 × 14000") << MediaFixtures::jpegClaiming(16000, 14000) << QSize(16000, 14000);
        // Its decoder holds 108 MB of coefficients.
        QTest::newRow("progressive, 6000 × 6000")
            << MediaFixtures::jpegClaiming(6000, 6000, true) << QSize(6000, 6000);
    }
    void bigJpegsAreReadAtTheSizeAsked()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        QVERIFY(MediaFixtures::writeFile(path, bytes));
        // Too large for the reader to make whole.
        QString problem;
        QVERIFY(ImageFile::read(path, {}, &problem).isNull());
        QCOMPARE(problem,
            QStringLiteral("too large to decode: %1 × %2 pixels").arg(size.width()).arg(size.height()));
        problem.clear();
        QSize seen;
        const QImage image = ImageFile::read(
            path,
            [&](QSize upright) {
                seen = upright;
                return QSize(800, 700);
            },
            &problem);
        QCOMPARE(problem, QString());
        QCOMPARE(seen, size);
        QCOMPARE(image.size(), QSize(800, 700));
    }

    void writesJpegWholeOrNotAtAll()
    {
        QTemporaryDir dir;
        QImage image(64, 40, QImage::Format_RGB888);
        image.fill(MediaFixtures::markerColour(2));
        const QString path = dir.filePath("frame.jpg");
        ImageFile::writeJpeg(image, path, 90);
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage back = reader.read();
        QCOMPARE(back.size(), QSize(64, 40));
        QVERIFY(MediaFixtures::near(back.pixelColor(30, 20), MediaFixtures::markerColour(2), 8));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "frame.jpg" });

        QVERIFY_THROWS_EXCEPTION(MediaError, ImageFile::writeJpeg(QImage(), dir.filePath("empty.jpg"), 90));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "frame.jpg" });
    }

    // Written files are as private as the user's umask makes any new file.
    void writtenFilesFollowTheUmask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("clip"); // or a picture
        for (const int mask : { 077, 027, 022, 002 }) {
            QTest::addRow("picture, umask %03o", mask) << mask << false;
            QTest::addRow("clip, umask %03o", mask) << mask << true;
        }
    }
    void writtenFilesFollowTheUmask()
    {
        QFETCH(int, mask);
        QFETCH(bool, clip);
        QTemporaryDir dir;
        const QString path = dir.filePath(clip ? "clip.mov" : "frame.jpg");
        const mode_t before = ::umask(static_cast<mode_t>(mask));
        const auto restore = qScopeGuard([before] { ::umask(before); });
        if (clip) {
            ClipWriter writer(path, ClipFormat::Quality::medium, 1, false);
            AvFramePtr frame = makeFrame([](AVFrame* canvas) {
                canvas->format = ClipFormat::pixelFormat;
                canvas->width = ClipFormat::width;
                canvas->height = ClipFormat::height;
            });
            for (int plane = 0; plane < 3; ++plane)
                std::memset(frame->data[plane], 128,
                    size_t(frame->linesize[plane]) * (plane ? frame->height / 2 : frame->height));
            frame->pts = 0;
            writer.writePicture(frame.get());
            writer.finish();
        } else {
            QImage image(16, 16, QImage::Format_RGB888);
            image.fill(Qt::red);
            ImageFile::writeJpeg(image, path, 90);
        }
        struct stat status { };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, 0666u & ~static_cast<unsigned>(mask));
    }

    // The decoder keeps its limits while it works: the scans it reads, a stop asked for from
    // outside (seen within a few rows of blocks), and the memory it may take; it decodes at the
    // scale of eighths the size asked for needs.
    void jpegDecoderKeepsItsLimits()
    {
        auto decode
            = [](const QByteArray& bytes, QSize wanted, const JpegDecoder::Limits& limits, QString& problem) {
                  QByteArray data = bytes;
                  QBuffer buffer(&data);
                  buffer.open(QIODevice::ReadOnly);
                  return JpegDecoder::decode(buffer, wanted, limits, problem);
              };
        QString problem;
        const QByteArray thirtyScans = MediaFixtures::jpegRepeatingScans(64, 64, 30, true);
        JpegDecoder::Limits fewScans;
        fewScans.maxScans = 20;
        QVERIFY(decode(thirtyScans, {}, fewScans, problem).isNull());
        QCOMPARE(problem, QStringLiteral("the JPEG has more than 20 scans"));
        // Within the limit the same file decodes (the repeated scans only bring warnings).
        problem.clear();
        QCOMPARE(decode(thirtyScans, {}, {}, problem).size(), QSize(64, 64));
        QCOMPARE(problem, QString());

        // Hundreds of scans over a large picture would take the decoder many seconds.
        int asked = 0;
        JpegDecoder::Limits stopping;
        stopping.stop = [&asked] { return ++asked == 3; };
        QVERIFY_THROWS_EXCEPTION(Cancellation::Cancelled,
            decode(MediaFixtures::jpegRepeatingScans(4000, 4000, 300, true), {}, stopping, problem));
        QCOMPARE(asked, 3);

        // 48 MB of coefficients do not fit in 8 MB.
        const QByteArray progressive = MediaFixtures::jpegClaiming(4000, 4000, true);
        JpegDecoder::Limits small;
        small.maxMemory = 8 * 1024 * 1024;
        problem.clear();
        QVERIFY(decode(progressive, QSize(500, 500), small, problem).isNull());
        QVERIFY(!problem.isEmpty());
        JpegDecoder::Limits enough;
        enough.maxMemory = 64 * 1024 * 1024;
        problem.clear();
        QCOMPARE(decode(progressive, QSize(500, 500), enough, problem).size(), QSize(500, 500));

        // Three eighths of 4000 × 3000 is the least that covers 1080 × 810.
        const QByteArray plain = MediaFixtures::jpegClaiming(4000, 3000);
        for (const QSize& wanted :
            { QSize(1080, 810), QSize(500, 375), QSize(501, 375), QSize(4000, 3000) }) {
            const QSize expected = JpegDecoder::decodedSize(QSize(4000, 3000), wanted);
            QCOMPARE(decode(plain, wanted, {}, problem).size(), expected);
        }
        QCOMPARE(JpegDecoder::decodedSize(QSize(4000, 3000), QSize(1080, 810)), QSize(1500, 1125));
        QCOMPARE(JpegDecoder::decodedSize(QSize(4000, 3000), QSize(501, 375)), QSize(1000, 750));
    }

    // A JPEG's decode keeps of its segments only an ICC profile's chunks, up to a few megabytes,
    // and the memory it asks for counts them: a small photo carrying 1,500 segments of 64 KB
    // (98 MB) is decoded holding a few megabytes, with its profile.
    void aJpegKeepsOnlyItsColourProfile()
    {
        QTemporaryDir dir;
        const QByteArray profile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
        QVERIFY(profile.size() > 2);
        const QByteArray junk(65'000, 'x');
        QByteArray segments = app2(profile.left(profile.size() / 2), 1, 2);
        for (int i = 0; i < 1500; ++i)
            segments += app2(junk);
        segments += app2(profile.mid(profile.size() / 2), 2, 2);
        const QString carrying = dir.filePath("carrying.jpg");
        QVERIFY(MediaFixtures::writeFile(carrying, jpegCarrying(segments)));
        // A profile larger than what is kept is left out whole.
        QByteArray oversized;
        constexpr int CHUNKS = 80;
        for (int i = 1; i <= CHUNKS; ++i)
            oversized += app2(QByteArray(65'000, char(i)), i, CHUNKS);
        const QString large = dir.filePath("large-profile.jpg");
        QVERIFY(MediaFixtures::writeFile(large, jpegCarrying(oversized)));
        const QString plain = dir.filePath("plain.jpg");
        QVERIFY(MediaFixtures::writeFile(plain, jpegCarrying({})));

        const qint64 plainNeed = ImageFile::need(plain, {}, MediaBudget::DEFAULT_BYTES).bytes;
        QCOMPARE(
            ImageFile::need(carrying, {}, MediaBudget::DEFAULT_BYTES).bytes, plainNeed + 3 * profile.size());
        QCOMPARE(ImageFile::need(large, {}, MediaBudget::DEFAULT_BYTES).bytes,
            plainNeed + 3 * JpegDecoder::MAX_ICC_BYTES);

        ProcessFigures::resetPeak();
        const double before = ProcessFigures::rssMegabytes();
        QString problem;
        const QImage image = ImageFile::read(carrying, {}, &problem);
        const double rise = ProcessFigures::peakMegabytes() - before;
        QCOMPARE(problem, QString());
        QCOMPARE(image.size(), QSize(16, 16));
        QCOMPARE(image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer keeps freed memory in quarantine: the figure would count it all.
        Q_UNUSED(rise);
#else
        QVERIFY2(rise < 16, qPrintable(QStringLiteral("%1 MB more at the peak").arg(rise)));
#endif
        const QImage withoutProfile = ImageFile::read(large, {}, &problem);
        QCOMPARE(withoutProfile.size(), QSize(16, 16));
        QVERIFY(!withoutProfile.colorSpace().isValid());
    }

    // Closing the pool (the app's quit) ends a photo's decode under way at once, however many
    // scans it has left; the read ends as cancelled.
    void closingThePoolStopsAPhotosDecode()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("slow.jpg");
        QVERIFY(MediaFixtures::writeFile(path, MediaFixtures::jpegRepeatingScans(8000, 8000, 400, true)));
        MediaPool media;
        bool cancelled = false;
        bool ended = false;
        auto reading = [&]() -> QCoro::Task<> {
            try {
                const ImageFile::SizeFor small = [](QSize) { return QSize(100, 100); };
                co_await PhotoReader::read(media, path, small, {});
            } catch (const Cancellation::Cancelled&) {
                cancelled = true;
            }
            ended = true;
        };
        QCoro::Task<> read = reading();
        QTRY_VERIFY(media.memory().held() > 0);
        QTest::qWait(200);
        media.close();
        QTRY_VERIFY(ended);
        QVERIFY(cancelled);
        QCOMPARE(media.memory().held(), 0);
    }

    void poolRunsWorkAndPassesErrorsOn()
    {
        QCOMPARE(
            TaskRunner::run(m_media.run([] { return QThread::currentThread() != qApp->thread(); })), true);
        try {
            TaskRunner::run(failingWork(m_media));
            QFAIL("no error");
        } catch (const MediaError& error) {
            QCOMPARE(error.code(), -7);
        }
        QVERIFY_THROWS_EXCEPTION(
            std::logic_error, TaskRunner::run(m_media.run([] { throw std::logic_error("void work"); })));

        const int cores = QThread::idealThreadCount();
        QCOMPARE(MediaPool::threadsPerJob(1), cores);
        QCOMPARE(MediaPool::threadsPerJob(0), cores);
        QCOMPARE(MediaPool::threadsPerJob(1000), 1);
        QCOMPARE(MediaPool::threadsPerJob(2), std::max(1, cores / 2));
    }
};

QTEST_GUILESS_MAIN(TestMediaFiles)
#include "TestMediaFiles.moc"
