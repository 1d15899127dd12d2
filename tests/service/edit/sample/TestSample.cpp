// The sampling worker against fake storage and planning clients: positions, frame names and sizes,
// records, log lines, progress, the keep-or-drop rules on upload and description failures, the
// end of a batch at its first failure, names within a batch and safe folders.
#include "client/APIError.h"
#include "client/NetworkClient.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "library/DomainError.h"
#include "library/Logger.h"
#include "media/budget/MediaPool.h"
#include "media/budget/MemoryCost.h"
#include "media/read/FrameGrabber.h"
#include "service/edit/ClipItem.h"
#include "service/edit/MediaItem.h"
#include "service/edit/sample/Sample.h"
#include "service/edit/sample/SampleConfig.h"
#include "support/FileSizeLimit.h"
#include "support/HeldMediaPool.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"
#include "support/ProcessFigures.h"
#include "support/TaskRunner.h"
#include "support/TestHttpServer.h"
#include "support/TestSession.h"
#include "viewmodel/AppOwner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <optional>
#include <qcoro/qcorotimer.h>

namespace {
bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// What the fakes and the progress callback saw, in order: "loading x.jpg", "upload P/SMPL_x.jpg",
// "describe P/SMPL_x.jpg", "done x.jpg"; and whether anything ran off the main thread.
struct Events {
    QStringList list;
    bool offMainThread = false;

    void add(const QString& event)
    {
        offMainThread = offMainThread || !onMainThread();
        list << event;
    }
    // The kinds of event about one source file, by its name or its frame's.
    QStringList about(const QString& name) const
    {
        const QString frame = "SMPL_" + QFileInfo(name).completeBaseName();
        QStringList found;
        for (const QString& event : list) {
            const QString subject = event.section(' ', 1);
            if (subject == name || QFileInfo(subject).fileName().startsWith(frame))
                found << event.section(' ', 0, 0);
        }
        return found;
    }
};

class FakeOss : public OssClient {
public:
    FakeOss(NetworkClient& api, SessionManager& session, Events& events)
        : OssClient(api, session)
        , m_events(events)
    {
    }

    bool fails = false;
    // No address can be signed for a stored frame (no credentials to be had).
    bool noAddress = false;
    std::chrono::milliseconds delay { 0 };
    // Called as each upload starts.
    std::function<void()> onUpload;

    QCoro::Task<Stored> putObject(QString key, QByteArray data, Cancellation, Progress) override
    {
        m_events.add("upload " + key);
        if (onUpload)
            onUpload();
        if (delay.count() > 0) {
            const std::chrono::milliseconds pause = delay;
            co_await QCoro::sleepFor(pause);
        }
        if (fails || data.isEmpty())
            co_return Stored { QString(), QStringLiteral("HTTP 500") };
        co_return Stored { "user-1/" + key, QString() };
    }
    QCoro::Task<QString> objectAddress(QString key, Cancellation) override
    {
        co_return noAddress ? QString() : "https://store.test/" + key;
    }

private:
    Events& m_events;
};

class FakeNarvo : public NarvoClient {
public:
    FakeNarvo(NetworkClient& api, Events& events)
        : NarvoClient(api)
        , m_events(events)
    {
    }

    bool fails = false;
    std::chrono::milliseconds delay { 0 };
    // Called as each description is asked for.
    std::function<void()> onAsked;
    // How many requests wait for their reply now, and the most that ever did at once.
    int waiting = 0;
    int mostWaiting = 0;

    QCoro::Task<ChatResponse> recoSmpl(QList<QString> images, Cancellation) override
    {
        m_events.add("describe " + images.value(0).remove("https://store.test/user-1/"));
        if (onAsked)
            onAsked();
        mostWaiting = std::max(mostWaiting, ++waiting);
        if (delay.count() > 0) {
            const std::chrono::milliseconds pause = delay;
            co_await QCoro::sleepFor(pause);
        }
        --waiting;
        if (fails)
            throw APIError::businessError("RECO_FAILED", QStringLiteral("no description"));
        ChatResponse reply;
        reply.content = "画面: " + QUrl(images.value(0)).fileName();
        co_return reply;
    }

private:
    Events& m_events;
};

// A worker over fakes, with its own Documents folder and business log.
struct Harness {
    QTemporaryDir documents;
    Logger logger { Logger::LogType::biz, documents.path() };
    Events events;
    TestSession store;
    NetworkClient api { QStringLiteral("http://127.0.0.1:9"), store.session };
    FakeOss oss { api, store.session, events };
    FakeNarvo narvo { api, events };
    MediaPool media;
    Sample sample { media, oss, narvo, documents.path(), logger };

    QString folder(const QString& user = "user", const QString& project = "PROJ_1") const
    {
        return documents.filePath(user + "/" + project + "/_SMPL");
    }

    // Records every report as "loading <file name>" or "done <file name>".
    Sample::ProgressCallback recorder()
    {
        return [this](const QString& path, ClipVizStatus status) {
            events.add((status == ClipVizStatus::loading         ? "loading "
                               : status == ClipVizStatus::done   ? "done "
                               : status == ClipVizStatus::failed ? "failed "
                                                                 : "other ")
                + QFileInfo(path).fileName());
        };
    }

    // Runs a batch of `items` with the recorder and keeps what it returns in `items`.
    void run(QList<ClipItem>& items, const QString& user = "user", const QString& project = "PROJ_1")
    {
        items = TaskRunner::run(sample.batchSample(user, project, items, recorder()));
    }

    // The log's lines as "LEVEL CATEGORY message", without the time.
    QStringList lines() const { return LogLines::read(logger); }
};

// The worker's record of `path`. A name of no known kind (the app refuses those before they get
// here) is handed over as a movie: what the file holds is what these tests try.
ClipItem clip(const QString& path)
{
    MediaItem media = MediaItem::fromUrl(QUrl::fromLocalFile(path));
    if (media.type == MediaType::unknown)
        media.type = MediaType::video;
    return ClipItem(media);
}

QList<ClipItem> clips(const QStringList& paths)
{
    QList<ClipItem> list;
    for (const QString& path : paths)
        list << clip(path);
    return list;
}

// A sample no batch makes: shows which clips a batch left alone.
const SmplItem sentinel("OLD", QUrl("file:///old"), QUrl("file:///old.jpg"), 9.0, 9, "old", "old");

// The files a folder holds, hidden ones (unfinished temporary files) included.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Whether `expected` appears in `lines` in this order (other lines may lie between).
bool inOrder(const QStringList& lines, const QStringList& expected)
{
    qsizetype next = 0;
    for (const QString& line : lines) {
        if (next < expected.size() && line == expected[next])
            ++next;
    }
    return next == expected.size();
}
} // namespace

class TestSample : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_media;

    QString media(const QString& name) const { return m_media.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(MediaFixtures::makeVideo(media("video.mp4"), { .size = QSize(160, 96), .seconds = 2.0 }));
        QVERIFY(MediaFixtures::makeVideo(
            media("ten.mov"), { .size = QSize(64, 36), .seconds = 10.0, .fps = 10, .keyInterval = 30 }));
        QVERIFY(MediaFixtures::makeVideo(media("portrait.mp4"), { .size = QSize(90, 160), .seconds = 1.0 }));
        QVERIFY(MediaFixtures::makeVideo(
            media("rotated.mov"), { .size = QSize(160, 96), .seconds = 1.0, .rotation = 90 }));
        QVERIFY(MediaFixtures::makePhoto(media("photo.jpg"), QSize(120, 80)));
        QVERIFY(
            MediaFixtures::writeFile(media("noisy.png"), MediaFixtures::noisyPhoto(QSize(448, 336), "png")));
        QVERIFY(MediaFixtures::makeCameraVideo(media("noisy.mp4"), QSize(448, 336), 1.0));
        QVERIFY(MediaFixtures::makeAudio(media("tone.m4a"), 1.0));
        QVERIFY(MediaFixtures::makeAudio(media("song.m4a"), 1.0, true));
        QVERIFY(MediaFixtures::makeVideo(
            media("live.mkv"), { .size = QSize(64, 48), .seconds = 0.5, .outputOptions = { "-live", "1" } }));
    }

    void videoSamplePositions_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("position");
        const double nan = std::nan("");
        const struct {
            const char* name;
            double duration;
            const char* position;
        } rows[] = { { "negative", -1.0, "0.12" }, { "zero", 0.0, "0.12" }, { "5 s", 5.0, "0.12" },
            { "5.001 s", 5.001, "0.11" }, { "15 s", 15.0, "0.11" }, { "15.01 s", 15.01, "0.03" },
            { "30 s", 30.0, "0.03" }, { "30.5 s", 30.5, "0.01" }, { "60 s", 60.0, "0.01" },
            { "180 s", 180.0, "0.01" }, { "181 s", 181.0, "0.01" }, { "an hour", 3600.0, "0.01" },
            { "not a number", nan, "0.01" } };
        for (const auto& row : rows)
            QTest::newRow(row.name) << row.duration << QString(row.position);
    }
    void videoSamplePositions()
    {
        QFETCH(double, duration);
        QFETCH(QString, position);
        QCOMPARE(Sample::videoSamplePos(duration), QStringList { position });
    }

    // The moment, frame number and file name of a video's one frame, from its length and rate.
    void videoFrameNames_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("frameRate");
        QTest::addColumn<QString>("frame");
        QTest::newRow("4 s") << "park.mp4" << 4.0 << 30.0 << "SMPL_park.mp4_0_0.480s_f14.jpg";
        QTest::newRow("5 s") << "a.mov" << 5.0 << 30.0 << "SMPL_a.mov_0_0.600s_f18.jpg";
        QTest::newRow("15 s") << "a.mov" << 15.0 << 30.0 << "SMPL_a.mov_0_1.650s_f49.jpg";
        QTest::newRow("0 s") << "a.mov" << 0.0 << 30.0 << "SMPL_a.mov_0_0.000s_f0.jpg";
        QTest::newRow("200 s") << "a.mov" << 200.0 << 30.0 << "SMPL_a.mov_0_2.000s_f60.jpg";
        QTest::newRow("12.5 s at 29.97")
            << "beach.mov" << 12.5 << 30000.0 / 1001.0 << "SMPL_beach.mov_0_1.375s_f41.jpg";
        QTest::newRow("rate 0") << "a.mov" << 4.0 << 0.0 << "SMPL_a.mov_0_0.480s_f0.jpg";
        QTest::newRow("capital extension") << "Trip.MOV" << 4.0 << 30.0 << "SMPL_Trip.MOV_0_0.480s_f14.jpg";
        QTest::newRow("no extension") << "clip" << 4.0 << 30.0 << "SMPL_clip._0_0.480s_f14.jpg";
        QTest::newRow("two dots") << "holiday.trip.mov" << 4.0 << 30.0
                                  << "SMPL_holiday.trip.mov_0_0.480s_f14.jpg";
    }
    void videoFrameNames()
    {
        QFETCH(QString, fileName);
        QFETCH(double, duration);
        QFETCH(double, frameRate);
        const double seconds = duration * Sample::videoSamplePos(duration).first().toDouble();
        const std::optional<qint64> frame = Sample::frameNumber(seconds, frameRate);
        QVERIFY(frame);
        QTEST(Sample::videoFrameName(fileName, 0, seconds, *frame), "frame");
    }

    void frameNumbersNeedAFiniteMoment()
    {
        QCOMPARE(Sample::frameNumber(49.5 / 30.0, 30.0), std::optional<qint64>(49));
        QCOMPARE(Sample::frameNumber(-0.5, 3.0), std::optional<qint64>(-1));
        QVERIFY(!Sample::frameNumber(std::nan(""), 30.0));
        QVERIFY(!Sample::frameNumber(HUGE_VAL, 30.0));
        QVERIFY(!Sample::frameNumber(1e300, 30.0));
    }

    void scaledSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("scaled");
        QTest::newRow("4000 × 3000") << QSize(4000, 3000) << QSize(224, 168);
        QTest::newRow("3000 × 4000") << QSize(3000, 4000) << QSize(168, 224);
        QTest::newRow("1920 × 1080") << QSize(1920, 1080) << QSize(224, 126);
        QTest::newRow("1280 × 720 floors 125.99") << QSize(1280, 720) << QSize(224, 125);
        QTest::newRow("100 × 50 enlarged") << QSize(100, 50) << QSize(224, 112);
        QTest::newRow("55 × 30 floors 223.99") << QSize(55, 30) << QSize(223, 122);
        QTest::newRow("1 × 10000 kept") << QSize(1, 10000) << QSize(1, 10000);
    }
    void scaledSizes()
    {
        QFETCH(QSize, size);
        QTEST(Sample::scaledSize(size, 224), "scaled");
    }

    // Every kind of source in one batch: records, frame files, log lines, progress order.
    void samplesABatch()
    {
        Harness h;
        QList<ClipItem> items = clips({ media("video.mp4"), media("photo.jpg"), media("ten.mov") });
        MediaItem other = MediaItem::fromUrl(QUrl::fromLocalFile(media("tone.m4a")));
        other.type = MediaType::unknown;
        items << ClipItem(other);
        for (ClipItem& item : items)
            item.smplItems = { sentinel };

        h.run(items);
        QVERIFY(!h.events.offMainThread);

        const QString folder = h.folder();
        const QString videoFrame = folder + "/SMPL_video.mp4_0_0.240s_f7.jpg";
        const QString photoFrame = folder + "/SMPL_photo.jpg";
        const QString tenFrame = folder + "/SMPL_ten.mov_0_1.100s_f11.jpg";
        QCOMPARE(filesIn(folder),
            (QStringList {
                "SMPL_photo.jpg", "SMPL_ten.mov_0_1.100s_f11.jpg", "SMPL_video.mp4_0_0.240s_f7.jpg" }));

        const struct {
            QString source;
            QString frame;
            double seconds;
            qint64 number;
        } expected[] = { { media("video.mp4"), videoFrame, 0.24, 7 },
            { media("photo.jpg"), photoFrame, 0.0, 0 }, { media("ten.mov"), tenFrame, 1.1, 11 } };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(items[i].smplItems.size(), 1);
            const SmplItem& sample = items[i].smplItems.first();
            QCOMPARE(sample.projId, QStringLiteral("PROJ_1"));
            QCOMPARE(sample.originURL, QUrl::fromLocalFile(expected[i].source));
            QCOMPARE(sample.sampleURL, QUrl::fromLocalFile(expected[i].frame));
            QCOMPARE(sample.startTimePos, expected[i].seconds);
            QCOMPARE(sample.startFrame, expected[i].number);
            const QString name = QFileInfo(expected[i].frame).fileName();
            QCOMPARE(sample.objectURL, "user-1/PROJ_1/" + name);
            QCOMPARE(sample.subline, "画面: " + name);
        }
        QVERIFY(items[3].smplItems.isEmpty());

        // The frame at 1.1 s of the ten-second video shows second 1's colour.
        const QImage ten(tenFrame);
        QVERIFY(MediaFixtures::near(ten.pixelColor(112, 100), MediaFixtures::markerColour(1)));

        // Per clip: loading, upload, description, done; the unknown kind only reports.
        for (const QString name : { "video.mp4", "photo.jpg", "ten.mov" })
            QCOMPARE(h.events.about(name), (QStringList { "loading", "upload", "describe", "done" }));
        QCOMPARE(h.events.about("tone.m4a"), (QStringList { "loading", "done" }));

        const QStringList lines = h.lines();
        QCOMPARE(lines.first(), QStringLiteral("INFO SMPL 开始处理，总任务数: 4"));
        QCOMPARE(lines.last(), QStringLiteral("INFO SMPL 处理完成，共处理 4 个任务"));
        QCOMPARE(lines.filter("INFO SMPL 处理进度: "),
            (QStringList { "INFO SMPL 处理进度: 25.0% (1/4)", "INFO SMPL 处理进度: 50.0% (2/4)",
                "INFO SMPL 处理进度: 75.0% (3/4)", "INFO SMPL 处理进度: 100.0% (4/4)" }));
        for (const auto& clip : expected) {
            const QString name = QFileInfo(clip.frame).fileName();
            QVERIFY2(inOrder(lines,
                         { "INFO SMPL-DETAIL 开始处理: " + clip.source,
                             "INFO SMPL-DETAIL SMPL采样成功: " + clip.frame,
                             "INFO SMPL-DETAIL 上传成功: " + clip.frame,
                             "INFO SMPL-DETAIL 识别结果: 画面: " + name }),
                qPrintable(lines.join('\n')));
        }
        QCOMPARE(lines.size(), 2 + 4 + 3 * 4);
    }

    // Frames are JPEGs of at most 224 pixels on their longer side, upright.
    void frameSizesAndOrientation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation"); // EXIF, photos only
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("corner"); // where the white corner square lands
        QTest::newRow("landscape video") << "video.mp4" << QSize() << 0 << QSize(224, 134) << 0;
        QTest::newRow("portrait video, 125.99 floored")
            << "portrait.mp4" << QSize() << 0 << QSize(125, 224) << 0;
        QTest::newRow("video turned by its display matrix")
            << "rotated.mov" << QSize() << 0 << QSize(134, 224) << 3;
        QTest::newRow("4000 × 3000 photo") << "big.jpg" << QSize(4000, 3000) << 0 << QSize(224, 168) << 0;
        QTest::newRow("photo turned by EXIF 6")
            << "turned.jpg" << QSize(4000, 3000) << 6 << QSize(168, 224) << 1;
        QTest::newRow("photo turned by EXIF 8") << "left.jpg" << QSize(120, 80) << 8 << QSize(149, 224) << 3;
        QTest::newRow("small png enlarged") << "small.png" << QSize(100, 50) << 0 << QSize(224, 112) << 0;
        QTest::newRow("55 × 30 png") << "odd.png" << QSize(55, 30) << 0 << QSize(223, 122) << 0;
        QTest::newRow("1 × 10000 png at full size")
            << "thin.png" << QSize(1, 10000) << 0 << QSize(1, 10000) << -2;
    }
    void frameSizesAndOrientation()
    {
        QFETCH(QString, name);
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QSize, frame);
        QFETCH(int, corner);
        QString path = media(name);
        if (stored.isValid()) {
            path = m_media.filePath("photos/" + name);
            QVERIFY(QDir().mkpath(m_media.filePath("photos")));
            QVERIFY(MediaFixtures::makePhoto(path, stored, orientation));
        }

        Harness h;
        QList<ClipItem> items = clips({ path });
        h.run(items);
        QCOMPARE(items.first().smplItems.size(), 1);
        const QString file = items.first().smplItems.first().sampleURL.toLocalFile();
        QImageReader reader(file);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), frame);
        QCOMPARE(reader.transformation(), QImageIOHandler::TransformationNone);
        const QImage image = reader.read();
        if (corner >= -1)
            QCOMPARE(MediaFixtures::whiteCorner(image), corner);
        QVERIFY(MediaFixtures::near(
            image.pixelColor(frame.width() / 2, frame.height() * 3 / 4), MediaFixtures::markerColour(0)));
    }

    // An image keeps its frame when the upload or the description fails; a video drops it. Either
    // way the file is no use for a plan: it ends failed, not done, and the batch goes on.
    // No description is asked for a frame that was not stored or has no address.
    void failedUploadsAndDescriptions_data()
    {
        QTest::addColumn<bool>("uploadFails");
        QTest::addColumn<bool>("noAddress");
        QTest::newRow("upload fails") << true << false;
        QTest::newRow("description fails") << false << false;
        QTest::newRow("no address for the stored frame") << false << true;
    }
    void failedUploadsAndDescriptions()
    {
        QFETCH(bool, uploadFails);
        QFETCH(bool, noAddress);
        Harness h;
        h.oss.fails = uploadFails;
        h.oss.noAddress = noAddress;
        h.narvo.fails = !uploadFails;
        QList<ClipItem> items = clips({ media("photo.jpg"), media("video.mp4") });
        h.run(items);

        const QString photoFrame = h.folder() + "/SMPL_photo.jpg";
        const QString videoFrame = h.folder() + "/SMPL_video.mp4_0_0.240s_f7.jpg";
        QCOMPARE(items[0].smplItems.size(), 1);
        QCOMPARE(items[0].smplItems.first().sampleURL, QUrl::fromLocalFile(photoFrame));
        QCOMPARE(
            items[0].smplItems.first().objectURL, uploadFails ? QString() : "user-1/PROJ_1/SMPL_photo.jpg");
        QCOMPARE(items[0].smplItems.first().subline, QString());
        QVERIFY(items[1].smplItems.isEmpty());
        // The frame files stay, and both clips failed.
        QVERIFY(QFile::exists(photoFrame) && QFile::exists(videoFrame));
        const QStringList expected = uploadFails || noAddress
            ? QStringList { "loading", "upload", "failed" }
            : QStringList { "loading", "upload", "describe", "failed" };
        QCOMPARE(h.events.about("photo.jpg"), expected);
        QCOMPARE(h.events.about("video.mp4"), expected);

        const QStringList lines = h.lines();
        // Each failure line names the frame, its source file and the cause.
        const QString notDescribed = noAddress
            ? QStringLiteral("no address for the stored frame")
            : QString(APIError::businessError("RECO_FAILED", "no description").what());
        for (const auto& [frame, source] :
            { std::pair { photoFrame, media("photo.jpg") }, std::pair { videoFrame, media("video.mp4") } }) {
            if (uploadFails) {
                QVERIFY(lines.contains(
                    "ERROR SMPL-DETAIL 上传失败: " + frame + ", 源文件: " + source + ", 错误: HTTP 500"));
            } else {
                QVERIFY(lines.contains("INFO SMPL-DETAIL 上传成功: " + frame));
                QVERIFY2(lines.contains("INFO SMPL-DETAIL 识别失败: " + frame + ", 源文件: " + source
                             + ", 错误: " + notDescribed),
                    qPrintable(lines.join('\n')));
            }
        }
        QCOMPARE(lines.filter("识别失败").size(), uploadFails ? 0 : 2);
        QCOMPARE(lines.last(), QStringLiteral("INFO SMPL 处理完成，共处理 2 个任务"));
    }

    // A store that answers the upload with 500, or credentials that cannot be had: the frame is
    // not stored, so its file ends failed and no description is asked for; the batch goes on.
    // The failure line names the cause.
    void storageFailuresFailTheFile_data()
    {
        QTest::addColumn<bool>("credentialsFail");
        QTest::addColumn<int>("storeDelayMs");
        QTest::addColumn<QString>("cause");
        QTest::newRow("the store answers 500") << false << 0 << "HTTP 500 InternalError";
        QTest::newRow("the credentials request fails")
            << true << 0
            << "credentials request failed: APIError.requestFailed(Error Domain=HTTP Code=500 \"Internal "
               "Server Error\")";
        QTest::newRow("the store answers too late") << false << 5000 << "timed out after 0.5 s";
    }
    void storageFailuresFailTheFile()
    {
        QFETCH(bool, credentialsFail);
        QFETCH(int, storeDelayMs);
        QFETCH(QString, cause);
        const QString credentialsPath = QStringLiteral("/api/v0/storage/oss/stsCredential");
        TestHttpServer server;
        if (credentialsFail) {
            server.setReply(credentialsPath, TestHttpServer::json("{}", 500));
        } else {
            const QJsonObject workspace { { "bucket", "bkt" }, { "prefix", "U1" }, { "region", "cn-beijing" },
                { "ossRegion", "oss-cn-beijing" } };
            const QJsonObject credentials { { "accessKeyId", "STS.one" }, { "accessKeySecret", "secret" },
                { "securityToken", "token" },
                { "expiredTime", QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate) },
                { "workspace", workspace } };
            server.setReply(credentialsPath,
                TestHttpServer::json(
                    QJsonDocument(QJsonObject { { "requestId", "r" }, { "data", credentials } })
                        .toJson(QJsonDocument::Compact)));
            server.setHandler([storeDelayMs](const TestHttpServer::Request& request) {
                std::optional<TestHttpServer::Reply> reply;
                if (request.method == QLatin1String("PUT"))
                    reply = TestHttpServer::Reply { 500, "<Error><Code>InternalError</Code></Error>",
                        "application/xml", {}, storeDelayMs };
                return reply;
            });
        }
        TestSession store;
        store.session.saveSession(QStringLiteral("session-token"), QStringLiteral("U1"),
            QStringLiteral("name"), QStringLiteral("13800138000"));
        NetworkClient api(server.baseUrl(), store.session);
        OssClient oss(api, store.session, {}, server.baseUrl());
        // Only the row about a time-out has a short one: a loaded machine may take longer than that
        // to answer the others.
        if (storeDelayMs > 0)
            oss.setTransferTimeout(500);
        Harness h;
        Sample sample(h.media, oss, h.narvo, h.documents.path(), h.logger);

        QList<ClipItem> items = clips({ media("photo.jpg") });
        items = TaskRunner::run(sample.batchSample("user", "PROJ_1", items, h.recorder()));
        QCOMPARE(h.events.list, (QStringList { "loading photo.jpg", "failed photo.jpg" }));
        QCOMPARE(items.first().smplItems.size(), 1);
        QCOMPARE(items.first().smplItems.first().objectURL, QString());
        QVERIFY2(h.lines().contains("ERROR SMPL-DETAIL 上传失败: " + h.folder()
                     + "/SMPL_photo.jpg, 源文件: " + media("photo.jpg") + ", 错误: " + cause),
            qPrintable(h.lines().join('\n')));
        qsizetype puts = 0;
        for (const TestHttpServer::Request& request : server.requests())
            puts += request.method == QLatin1String("PUT");
        QCOMPARE(puts, credentialsFail ? 0 : 1);
    }

    // The first failure ends the batch: the other tasks stop at their next step, report nothing
    // more and write nothing, and the batch throws once they have all ended.
    void firstFailureCancelsTheBatch()
    {
        QTemporaryDir dir;
        const QString bad = dir.filePath("bad.jpg");
        QVERIFY(MediaFixtures::writeFile(bad, "not a picture"));
        MediaItem other = MediaItem::fromUrl(QUrl::fromLocalFile(media("tone.m4a")));
        other.type = MediaType::unknown;

        Harness h;
        h.oss.delay = std::chrono::milliseconds(400);
        QList<ClipItem> items { ClipItem(other) };
        items << clips({ media("photo.jpg"), bad, media("video.mp4") });
        for (ClipItem& item : items)
            item.smplItems = { sentinel };

        // One media thread runs the tasks' media work in the order the tasks started, and only
        // once every task has started (a media job that ended before its task awaited it would
        // let the failure through early). As the video's task starts, a job queued ahead of its
        // work waits until the main thread has handled what came before, bad.jpg's failure
        // included: neither the photo's decode nor the video's work, queued meanwhile, is then
        // started at all.
        QSemaphore started;
        QSemaphore handled;
        auto record = h.recorder();
        auto callback = [&](const QString& path, ClipVizStatus status) {
            record(path, status);
            if (path != media("video.mp4") || status != ClipVizStatus::loading)
                return;
            started.release();
            h.media.pool()->start([&handled] {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [&handled] { handled.release(); }, Qt::QueuedConnection);
                handled.acquire();
            });
        };
        const int threads = h.media.pool()->maxThreadCount();
        h.media.pool()->setMaxThreadCount(1);
        h.media.pool()->start([&started] { started.tryAcquire(1, 10'000); });
        try {
            TaskRunner::run(h.sample.batchSample("user", "PROJ_1", items, callback));
            h.media.pool()->setMaxThreadCount(threads);
            QFAIL("no error");
        } catch (const DomainError& error) {
            h.media.pool()->setMaxThreadCount(threads);
            QCOMPARE(error.text(),
                QStringLiteral(
                    R"(Error Domain=Sample Code=1 "Failed to load image: not a photo: its content is neither JPEG nor PNG")"));
        }
        const QStringList eventsAtThrow = h.events.list;
        const QStringList linesAtThrow = h.lines();
        // Everything had ended by then: nothing more happens later.
        QTest::qWait(600);
        QCOMPARE(h.events.list, eventsAtThrow);
        QCOMPARE(h.lines(), linesAtThrow);

        // The caller's clips are as they were, the one finished before the failure included.
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i].smplItems.size(), 1);
            QCOMPARE(items[i].smplItems.first().projId, QStringLiteral("OLD"));
        }
        QCOMPARE(h.events.about("tone.m4a"), (QStringList { "loading", "done" }));
        // The file that failed says so, and the log says why.
        QCOMPARE(h.events.about("bad.jpg"), (QStringList { "loading", "failed" }));
        QCOMPARE(linesAtThrow.filter("ERROR "),
            QStringList { "ERROR SMPL-DETAIL 采样失败: " + bad
                + R"(, 错误: Error Domain=Sample Code=1 "Failed to load image: not a photo: its content is neither JPEG nor PNG")" });
        // The others stopped at their next step: the photo, whose headers were read before the
        // failure, was not decoded (its decode was queued behind it); the video was not even
        // opened; nothing is done.
        QCOMPARE(h.events.about("photo.jpg"), QStringList { "loading" });
        QCOMPARE(h.events.about("video.mp4"), QStringList { "loading" });
        QCOMPARE(filesIn(h.folder()), QStringList());
        QCOMPARE(
            linesAtThrow.filter("INFO SMPL 处理进度: "), QStringList { "INFO SMPL 处理进度: 25.0% (1/4)" });
        QVERIFY(linesAtThrow.filter("处理完成").isEmpty());
        QVERIFY(linesAtThrow.filter("识别").isEmpty());
    }

    // A batch the caller calls off starts no further step: media work still queued does not run,
    // no upload or description starts, nothing more is reported, and the batch ends in
    // Cancelled once its tasks have.
    void aCalledOffBatchStartsNoFurtherStep_data()
    {
        QTest::addColumn<bool>("whileUploading"); // else while the media work waits in the queue
        QTest::newRow("media work queued") << false;
        QTest::newRow("upload under way") << true;
    }
    void aCalledOffBatchStartsNoFurtherStep()
    {
        QFETCH(bool, whileUploading);
        Harness h;
        QList<ClipItem> items = clips({ media("photo.jpg"), media("video.mp4"), media("ten.mov") });
        Cancellation cancellation;
        std::optional<HeldMediaPool> held;
        if (whileUploading) {
            h.oss.delay = std::chrono::milliseconds(300);
            h.oss.onUpload = [&] { cancellation.cancel(); };
        } else {
            held.emplace(h.media);
            QTimer::singleShot(0, [&] {
                cancellation.cancel();
                held->release();
            });
        }
        try {
            TaskRunner::run(h.sample.batchSample("user", "PROJ_1", items, h.recorder(), cancellation));
            QFAIL("no error");
        } catch (const Cancellation::Cancelled&) {
        }
        const QStringList events = h.events.list;
        QTest::qWait(400);
        QCOMPARE(h.events.list, events);
        // With the pool free, the photo's frame may be ready before the other files start, and
        // its upload then calls the batch off before they report anything.
        if (!whileUploading)
            QCOMPARE(events.filter("loading ").size(), 3);
        QCOMPARE(events.filter("upload ").size(), whileUploading ? 1 : 0);
        QCOMPARE(events.filter(QRegularExpression("^(describe|done|failed) ")), QStringList());
        if (!whileUploading)
            QCOMPARE(filesIn(h.folder()), QStringList());
        const QStringList lines = h.lines();
        QCOMPARE(lines.filter("ERROR "), QStringList());
        QCOMPARE(lines.filter(QRegularExpression("处理进度|处理完成")), QStringList());
    }

    // A photo beyond what the reader may make whole is decoded at the frame's size.
    void samplesPhotosOfAnySize()
    {
        const QString photo = media("big.jpg");
        QVERIFY(MediaFixtures::makePlainPhoto(photo, QSize(16000, 16000), "red"));
        Harness h;
        QList<ClipItem> items = clips({ photo });
        h.run(items);
        QCOMPARE(items.first().smplItems.size(), 1);
        const SmplItem& sample = items.first().smplItems.first();
        QCOMPARE(sample.sampleURL.toLocalFile(), h.folder() + "/SMPL_big.jpg");
        QCOMPARE(sample.subline, QStringLiteral("画面: SMPL_big.jpg"));
        const QImage frame(sample.sampleURL.toLocalFile());
        QCOMPARE(frame.size(), QSize(224, 224));
        QVERIFY(MediaFixtures::near(frame.pixelColor(112, 112), Qt::red, 16));
        QCOMPARE(h.events.list.last(), QStringLiteral("done big.jpg"));
        QCOMPARE(h.lines().filter("ERROR "), QStringList());
    }

    // Large progressive photos decode a few at a time, as many as the memory budget holds: four
    // that would take 432 MB at once stay within two at a time, and every one is sampled.
    void largePhotosAreDecodedWithinTheBudget()
    {
        QTemporaryDir dir;
        QStringList paths;
        const QByteArray progressive = MediaFixtures::jpegClaiming(6000, 6000, true); // 108 MB each
        for (int i = 0; i < 4; ++i) {
            paths << dir.filePath(QStringLiteral("big%1.jpg").arg(i));
            QVERIFY(MediaFixtures::writeFile(paths.last(), progressive));
        }
        Harness h;
        MediaPool pool(300LL * 1024 * 1024);
        Sample sample(pool, h.oss, h.narvo, h.documents.path(), h.logger);
        QList<ClipItem> items = clips(paths);
        // The memory that sampling a small photo leaves behind (threads, the codec's tables) is
        // not what this measures.
        QList<ClipItem> warmUp = clips({ media("photo.jpg") });
        warmUp = TaskRunner::run(sample.batchSample("user", "PROJ_1", warmUp));
        const double before = ProcessFigures::rssMegabytes();
        ProcessFigures::resetPeak();
        items = TaskRunner::run(sample.batchSample("user", "PROJ_1", items, h.recorder()));
        const double peak = ProcessFigures::peakMegabytes();
        for (const ClipItem& item : items)
            QCOMPARE(item.smplItems.size(), 1);
        QCOMPARE(pool.memory().held(), 0);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer keeps freed memory in quarantine: the figure would count it all.
        Q_UNUSED(before);
        Q_UNUSED(peak);
#else
        QVERIFY2(
            peak - before < 300, qPrintable(QStringLiteral("%1 MB more at the peak").arg(peak - before)));
#endif
    }

    // A video whose decoder, with the threads a batch usually gives it, would hold more than the
    // whole memory budget is sampled with fewer: in a budget that its grab fits with one thread
    // only, while all but that much of it is held by other work.
    void aVideoWhoseUsualThreadsDoNotFitIsSampledWithFewer()
    {
        if (MediaPool::threadsPerJob(1) < 2)
            QSKIP("one core gives one thread whatever the memory");
        const QString path = media("video.mp4");
        const MemoryCost::Video video = MemoryCost::videoAt(path);
        const qint64 frame = MemoryCost::image(QSize(SampleConfig::SAMPLE_PIXEL, SampleConfig::SAMPLE_PIXEL));
        const qint64 oneThread = MemoryCost::decoder(video, 1) + frame;
        Harness h;
        MediaPool pool(MemoryCost::decoder(video, 2) + frame - 1);
        Sample sample(pool, h.oss, h.narvo, h.documents.path(), h.logger);
        const MediaBudget memory = pool.memory();
        const MediaBudget::Share elsewhere
            = TaskRunner::run(memory.take(memory.total() - oneThread, MediaBudget::Turn::background));
        QList<ClipItem> items = clips({ path });
        items = TaskRunner::run(sample.batchSample("user", "PROJ_1", items, h.recorder()));
        QCOMPARE(items.first().smplItems.size(), 1);
        QCOMPARE(h.lines().filter("ERROR "), QStringList());
        QCOMPARE(memory.held(), elsewhere.bytes());
    }

    // A photo that waits for memory holds no media thread: with one thread and the budget taken
    // but for what the small video's grab holds (a progressive photo of 2000 × 2000 holds 12 MB
    // of coefficients), the video of its batch is sampled meanwhile, and the photo once the memory
    // is free.
    void aPhotoWaitingForMemoryHoldsNoThread()
    {
        Harness h;
        QTemporaryDir dir;
        const QString photo = dir.filePath("photo.jpg");
        QVERIFY(MediaFixtures::writeFile(photo, MediaFixtures::jpegClaiming(2000, 2000, true)));
        const MediaBudget budget = h.media.memory();
        MediaBudget::Share whole
            = TaskRunner::run(budget.take(budget.total() - 10 * 1024 * 1024, MediaBudget::Turn::background));
        const int threads = h.media.pool()->maxThreadCount();
        h.media.pool()->setMaxThreadCount(1);
        const auto restore = qScopeGuard([&h, threads] { h.media.pool()->setMaxThreadCount(threads); });
        QList<ClipItem> items = clips({ photo, media("video.mp4") });
        bool ended = false;
        auto batch = [&]() -> QCoro::Task<> {
            items = co_await h.sample.batchSample("user", "PROJ_1", items, h.recorder());
            ended = true;
        };
        QCoro::Task<> running = batch();
        QTRY_VERIFY(h.events.list.contains("done video.mp4"));
        QVERIFY(!h.events.list.contains("done photo.jpg"));
        whole.release();
        QTRY_VERIFY(ended);
        QCOMPARE(h.events.about("photo.jpg"), (QStringList { "loading", "upload", "describe", "done" }));
        QCOMPARE(items.first().smplItems.size(), 1);
    }

    void failuresFailTheBatch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: copy the fixture `copyOf`, or cut it in half
        QTest::addColumn<QString>("copyOf"); // an absolute path: a link to that file
        QTest::addColumn<QString>("error");
        auto sample1 = [](const QString& why) {
            return QStringLiteral(R"(Error Domain=Sample Code=1 "Failed to load image: %1")").arg(why);
        };
        const QString notAPhoto = sample1("not a photo: its content is neither JPEG nor PNG");
        const QString media = "Error Domain=Media Code=";
        QTest::newRow("text named .jpg") << "photo.jpg" << QByteArray("not a picture") << "" << notAPhoto;
        QTest::newRow("zero-length photo") << "empty.png" << QByteArray() << "" << notAPhoto;
        QTest::newRow("huge photo") << "huge.png" << MediaFixtures::pngClaiming(100000, 100000) << ""
                                    << sample1("too large to decode: 100000 × 100000 pixels");
        QTest::newRow("progressive JPEG too large to decode")
            << "big.jpg" << MediaFixtures::jpegClaiming(30000, 30000, true) << ""
            << sample1("too large to decode: 30000 × 30000 pixels");
        QTest::newRow("JPEG cut short")
            << "cut.jpg" << MediaFixtures::noisyPhoto(QSize(400, 300), "jpg").left(3000) << ""
            << sample1("the JPEG data is cut short");
        // An SVG under a photo's name would draw another picture of the disk into the frame.
        QTest::newRow("SVG named .png")
            << "trap.png" << MediaFixtures::svgDrawing(m_media.filePath("photo.jpg")) << "" << notAPhoto;
        QTest::newRow("JPEG of headers only")
            << "headers.jpg" << MediaFixtures::jpegRepeatingScans(12000, 9000, 1, false) << ""
            << sample1("the JPEG holds no image data");
        QTest::newRow("JPEG of 2000 empty scans")
            << "scans.jpg" << MediaFixtures::jpegRepeatingScans(12000, 9000, 2000, false) << ""
            << sample1("the JPEG holds no image data");
        QTest::newRow("sound only") << "tone.m4a" << QByteArray() << "tone.m4a" << media;
        QTest::newRow("sound with cover art")
            << "song.m4a" << QByteArray() << "song.m4a"
            << media + "-1381258232 \"find video stream: Stream not found\"";
        QTest::newRow("zero-length video") << "empty.mp4" << QByteArray() << "" << media;
        QTest::newRow("text named .mov") << "notes.mov" << QByteArray("just some text\n") << "" << media;
        QTest::newRow("truncated video") << "cut.mp4" << QByteArray() << "video.mp4" << media;
        // A live recording cut off inside its first frame: its header tells no length, and no
        // frame tells one either.
        QFile live(m_media.filePath("live.mkv"));
        QVERIFY(live.open(QIODevice::ReadOnly));
        const QByteArray recording = live.readAll();
        QTest::newRow("recording without a whole frame")
            << "cut.mkv" << recording.left(recording.indexOf("\x1f\x43\xb6\x75") + 40) << ""
            << "Error Domain=Sample Code=3 \"find length: no frame of the file tells its time\"";
        QTest::newRow("link to a system file") << "system.jpg" << QByteArray() << "/etc/passwd" << notAPhoto;
        QTest::newRow("huge video") << "huge.y4m"
                                    << QByteArray(
                                           "YUV4MPEG2 W9000 H9000 F30:1 Ip A1:1 C420jpeg\nFRAME\n\x10\x10")
                                    << "" << media + "-1094995529 \"unsupported picture size 9000 × 9000\"";
    }
    void failuresFailTheBatch()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, copyOf);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (copyOf.isEmpty()) {
            QVERIFY(MediaFixtures::writeFile(path, bytes));
        } else if (QDir::isAbsolutePath(copyOf)) {
            QVERIFY(QFile::link(copyOf, path));
        } else {
            QFile source(media(copyOf));
            QVERIFY(source.open(QIODevice::ReadOnly));
            const QByteArray whole = source.readAll();
            // A cut copy loses the index ffmpeg writes last, and with it everything.
            QVERIFY(MediaFixtures::writeFile(path, name == copyOf ? whole : whole.left(whole.size() / 2)));
        }

        Harness h;
        QList<ClipItem> items = clips({ path });
        QString thrownText;
        try {
            h.run(items);
            QFAIL("no error");
        } catch (const DomainError& thrown) {
            thrownText = thrown.text();
            QVERIFY2(thrownText.startsWith(error), qPrintable(thrownText));
        }
        // The file's tile turns to failed, and the log names the file and the cause.
        QCOMPARE(h.events.list, (QStringList { "loading " + name, "failed " + name }));
        QVERIFY(items.first().smplItems.isEmpty());
        QCOMPARE(filesIn(h.folder()), QStringList());
        QCOMPARE(h.lines(),
            (QStringList { "INFO SMPL 开始处理，总任务数: 1", "INFO SMPL-DETAIL 开始处理: " + path,
                "ERROR SMPL-DETAIL 采样失败: " + path + ", 错误: " + thrownText }));
    }

    // A frame the file system takes only in part (a full disk, an I/O error) fails its file like
    // an unreadable one: no success line, no upload, no file left, and the cause in the log.
    void shortWritesFailTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("oneByteShort"); // or half of it
        for (const char* name : { "noisy.png", "noisy.mp4" }) {
            QTest::addRow("%s, half written", name) << name << false;
            QTest::addRow("%s, one byte short", name) << name << true;
        }
    }
    void shortWritesFailTheFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, oneByteShort);
        const QString path = media(name);
        qint64 whole = 0;
        {
            Harness h;
            QList<ClipItem> items = clips({ path });
            h.run(items);
            QCOMPARE(items.first().smplItems.size(), 1);
            whole = QFileInfo(items.first().smplItems.first().sampleURL.toLocalFile()).size();
        }
        // Far above what the log holds, which the limit bounds too.
        QVERIFY2(whole > 8192, qPrintable(QString::number(whole)));

        Harness h;
        QList<ClipItem> items = clips({ path });
        QString thrownText;
        try {
            const FileSizeLimit limit(oneByteShort ? whole - 1 : whole / 2);
            h.run(items);
        } catch (const DomainError& thrown) {
            thrownText = thrown.text();
        }
        QVERIFY2(thrownText.contains("File too large"), qPrintable(thrownText));
        QCOMPARE(h.events.list, (QStringList { "loading " + name, "failed " + name }));
        QCOMPARE(filesIn(h.folder()), QStringList());
        const QStringList lines = h.lines();
        QCOMPARE(lines.filter("SMPL采样成功"), QStringList());
        QVERIFY2(lines.contains("ERROR SMPL-DETAIL 采样失败: " + path + ", 错误: " + thrownText),
            qPrintable(lines.join('\n')));
    }

    void nonRegularFilesFailAtOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pipe");
        QTest::addColumn<QString>("error"); // the start of the batch's error; "%1" is the path
        const QString sample1 = "Error Domain=Sample Code=1 \"Failed to load image: ";
        QTest::newRow("pipe named .mp4")
            << "x.mp4" << true << R"(Error Domain=Media Code=-22 "open %1: not a regular file")";
        QTest::newRow("pipe named .jpg") << "x.jpg" << true << sample1 + "open %1: not a regular file\"";
        QTest::newRow("folder named .mov")
            << "x.mov" << false << R"(Error Domain=Media Code=-21 "open %1: Is a directory")";
        QTest::newRow("folder named .png") << "x.png" << false << sample1 + "open %1: Is a directory\"";
    }
    void nonRegularFilesFailAtOnce()
    {
        QFETCH(QString, name);
        QFETCH(bool, pipe);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(pipe ? MediaFixtures::makePipe(path) : QDir().mkdir(path));
        // Should a reader hang on the pipe after all, the test fails rather than wait for ever.
        auto release = qScopeGuard([&] {
            for (int i = 0; i < 8 && pipe; ++i)
                MediaFixtures::releasePipe(path);
        });

        Harness h;
        QList<ClipItem> items = clips({ path });
        try {
            TaskRunner::run(h.sample.batchSample("user", "PROJ_1", items, h.recorder()), 20'000);
            QFAIL("no error");
        } catch (const DomainError& thrown) {
            QCOMPARE(thrown.text(), error.arg(path));
        }
        QCOMPARE(filesIn(h.folder()), QStringList());
    }

    void namesWithinABatchAreDistinct()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
        const QStringList sources { "a/x.jpg", "a/x.png", "b/x.jpg", "a/v.mp4", "b/v.mp4", "a/x.jpg" };
        for (const QString& source : QStringList { "a/x.jpg", "b/x.jpg" })
            QVERIFY(QFile::copy(media("photo.jpg"), dir.filePath(source)));
        QVERIFY(MediaFixtures::makePhoto(dir.filePath("a/x.png"), QSize(40, 40)));
        for (const QString& source : QStringList { "a/v.mp4", "b/v.mp4" })
            QVERIFY(QFile::copy(media("video.mp4"), dir.filePath(source)));
        QStringList paths;
        for (const QString& source : sources)
            paths << dir.filePath(source);

        Harness h;
        QList<ClipItem> items = clips(paths);
        h.run(items);
        const QStringList frames { "SMPL_x.jpg", "SMPL_x_2.jpg", "SMPL_x_3.jpg", "SMPL_v.mp4_0_0.240s_f7.jpg",
            "SMPL_v_2.mp4_0_0.240s_f7.jpg", "SMPL_x.jpg" };
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i].smplItems.size(), 1);
            QCOMPARE(items[i].smplItems.first().sampleURL.fileName(), frames[i]);
            QCOMPARE(items[i].smplItems.first().originURL, QUrl::fromLocalFile(paths[i]));
        }
        QCOMPARE(QImageReader(h.folder() + "/SMPL_x_2.jpg").size(), QSize(224, 224));
        QCOMPARE(filesIn(h.folder()),
            (QStringList { "SMPL_v.mp4_0_0.240s_f7.jpg", "SMPL_v_2.mp4_0_0.240s_f7.jpg", "SMPL_x.jpg",
                "SMPL_x_2.jpg", "SMPL_x_3.jpg" }));
        // The path listed twice is sampled once.
        QCOMPARE(h.events.list.count("loading x.jpg"), 2);
        QCOMPARE(h.events.list.count("done x.jpg"), 2);
        QCOMPARE(h.lines().first(), QStringLiteral("INFO SMPL 开始处理，总任务数: 5"));
        QCOMPARE(h.lines().filter("开始处理: " + paths[0]).size(), 1);
    }

    void foldersComeFromSafeNames()
    {
        Harness h;
        QList<ClipItem> items = clips({ media("photo.jpg") });
        h.run(items, "../..", "a/b");
        const QString frame = h.documents.filePath(".._../a_b/_SMPL/SMPL_photo.jpg");
        QCOMPARE(items.first().smplItems.first().sampleURL.toLocalFile(), frame);
        QVERIFY(QFile::exists(frame));
        QCOMPARE(items.first().smplItems.first().objectURL, QStringLiteral("user-1/a/b/SMPL_photo.jpg"));

        h.run(items, "张三", "PROJ_7");
        QCOMPARE(items.first().smplItems.first().sampleURL.toLocalFile(),
            h.documents.filePath("张三/PROJ_7/_SMPL/SMPL_photo.jpg"));
    }

    // A video waiting for its upload and description holds no decoder: however many videos wait
    // on a slow planning service, no more grabbers are open than the media pool has threads.
    void openVideosAreBoundedByThePool()
    {
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < 12; ++i) {
            paths << dir.filePath(QStringLiteral("v%1.mp4").arg(i));
            QVERIFY(QFile::copy(media("video.mp4"), paths.last()));
        }
        Harness h;
        h.narvo.delay = std::chrono::milliseconds(300);
        int asked = 0;
        int mostOpen = 0;
        h.narvo.onAsked = [&] {
            ++asked;
            mostOpen = std::max(mostOpen, FrameGrabber::openCount());
        };
        // Also looked at between the tasks' steps, while they wait.
        QTimer watch;
        QObject::connect(
            &watch, &QTimer::timeout, [&] { mostOpen = std::max(mostOpen, FrameGrabber::openCount()); });
        watch.start(5);

        const int threads = h.media.pool()->maxThreadCount();
        h.media.pool()->setMaxThreadCount(2);
        const auto restore = qScopeGuard([&h, threads] { h.media.pool()->setMaxThreadCount(threads); });
        QList<ClipItem> items = clips(paths);
        h.run(items);

        // Every video was asked about, many more at once than the pool has threads.
        QCOMPARE(asked, 12);
        QVERIFY2(h.narvo.mostWaiting > 4, qPrintable(QString::number(h.narvo.mostWaiting)));
        for (const ClipItem& item : items)
            QCOMPARE(item.smplItems.size(), 1);
        QVERIFY2(mostOpen <= 2, qPrintable(QString::number(mostOpen)));
        QCOMPARE(FrameGrabber::openCount(), 0);
    }

    // The batch works on its own copy of the clips: the caller's list may be emptied and even
    // destroyed while tasks still wait, and the batch still returns every clip, in order.
    void callersListMayGoWhileTheBatchRuns()
    {
        Harness h;
        h.oss.delay = std::chrono::milliseconds(100);
        auto owned = std::make_unique<QList<ClipItem>>(
            clips({ media("video.mp4"), media("photo.jpg"), media("ten.mov"), media("photo.jpg") }));
        const QList<ClipItem> given = *owned;
        auto record = h.recorder();
        auto callback = [&](const QString& path, ClipVizStatus status) {
            record(path, status);
            if (status != ClipVizStatus::done)
                return;
            if (owned && !owned->isEmpty()) {
                owned->clear();
            } else {
                owned.reset();
            }
        };
        QCoro::Task<QList<ClipItem>> batch = h.sample.batchSample("user", "PROJ_1", *owned, callback);
        const QList<ClipItem> sampled = TaskRunner::run(std::move(batch));
        QVERIFY(!owned);

        QCOMPARE(sampled.size(), given.size());
        for (int i = 0; i < sampled.size(); ++i) {
            QCOMPARE(sampled[i].id, given[i].id);
            QCOMPARE(sampled[i].origin.path, given[i].origin.path);
            QCOMPARE(sampled[i].smplItems.size(), 1);
            QCOMPARE(sampled[i].smplItems.first().originURL, QUrl::fromLocalFile(given[i].origin.path));
        }
        QCOMPARE(sampled[3].smplItems.first().sampleURL, sampled[1].smplItems.first().sampleURL);
    }

    // Before a batch writes, it removes the temporary frame files that a run killed mid-write
    // left in the sample folder, and nothing else.
    void staleTemporariesAreRemoved()
    {
        Harness h;
        QVERIFY(QDir().mkpath(h.folder()));
        const QDateTime lastRun = QDateTime::currentDateTime().addSecs(-3600);
        for (const QString name : { ".SMPL_photo.jpg.AbCdEf", ".SMPL_v.mp4_0_0.240s_f7.jpg.XyZabc",
                 ".FIT_a.mov.AbCdEf", "SMPL_old.jpg", "SMPL_old.jpg.AbCdEf" }) {
            QFile file(h.folder() + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("partial") == 7 && file.flush());
            QVERIFY(file.setFileTime(lastRun, QFileDevice::FileModificationTime));
        }
        QList<ClipItem> items = clips({ media("photo.jpg") });
        h.run(items);
        QCOMPARE(filesIn(h.folder()),
            (QStringList { ".FIT_a.mov.AbCdEf", "SMPL_old.jpg", "SMPL_old.jpg.AbCdEf", "SMPL_photo.jpg" }));
    }

    void emptyBatch()
    {
        Harness h;
        QList<ClipItem> items;
        h.run(items);
        QVERIFY(QFileInfo(h.folder()).isDir());
        QVERIFY(h.events.list.isEmpty());
        QCOMPARE(h.lines(),
            (QStringList { "INFO SMPL 开始处理，总任务数: 0", "INFO SMPL 处理完成，共处理 0 个任务" }));
    }

    void failsAtOnceWhenTheFolderCannotBeMade()
    {
        QTemporaryDir dir;
        const QString documents = dir.filePath("Documents");
        QVERIFY(MediaFixtures::writeFile(documents, "a file, not a folder"));
        Harness h;
        Sample sample(h.media, h.oss, h.narvo, documents, h.logger);
        QList<ClipItem> items = clips({ media("photo.jpg") });
        items.first().smplItems = { sentinel };
        try {
            TaskRunner::run(sample.batchSample("user", "PROJ_1", items, h.recorder()));
            QFAIL("no error");
        } catch (const DomainError& error) {
            QCOMPARE(error.domain(), QStringLiteral("FileSystem"));
        }
        QVERIFY(h.events.list.isEmpty());
        QVERIFY(h.lines().isEmpty());
        QCOMPARE(items.first().smplItems.first().projId, QStringLiteral("OLD"));
    }

    void theOwnersWorkerUsesTheDocumentsFolder()
    {
        TestSession store;
        AppOwner::Places places;
        places.settings = &store.settings;
        places.secrets = &store.secrets;
        AppOwner owner(places);
        QList<ClipItem> items;
        QVERIFY(TaskRunner::run(owner.sample().batchSample("user", "PROJ_S", items)).isEmpty());
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(QFileInfo(documents + "/user/PROJ_S/_SMPL").isDir());
    }
};

QTEST_GUILESS_MAIN(TestSample)
#include "TestSample.moc"
