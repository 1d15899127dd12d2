// The sampling worker end to end against the stand-in server: a signed-in user's video and photo
// are sampled, stored under the user's workspace and described in Chinese.
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "library/Logger.h"
#include "media/budget/MediaPool.h"
#include "service/edit/ClipItem.h"
#include "service/edit/MediaItem.h"
#include "service/edit/sample/Sample.h"
#include "support/MediaFixtures.h"
#include "support/StandinClients.h"
#include "support/TaskRunner.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Fixture : StandinClients {
    Logger logger { Logger::LogType::biz, dir.path() };
    MediaPool media;
    Sample sample { media, oss, narvo, dir.path(), logger };
};
} // namespace

class TestSampleStandin : public QObject {
    Q_OBJECT
private slots:
    void samplesStoresAndDescribes()
    {
        // Each test gets its own fixture, so its folder, pool and workers start fresh.
        Fixture f;
        // Signs in before sampling; the user's name and id set the local folder and the object
        // keys checked below.
        const LoginResponse user = f.server.signIn(f.session);
        const QString video = f.dir.filePath(QStringLiteral("park.mp4"));
        const QString photo = f.dir.filePath(QStringLiteral("photo.jpg"));
        // The video has sound, so sampling is exercised on a clip with an audio track.
        QVERIFY(MediaFixtures::makeVideo(video, { .size = QSize(160, 96), .seconds = 2.0, .sound = true }));
        QVERIFY(MediaFixtures::makePhoto(photo, QSize(400, 300), 6));
        QList<ClipItem> items { ClipItem(MediaItem::fromUrl(QUrl::fromLocalFile(video))),
            ClipItem(MediaItem::fromUrl(QUrl::fromLocalFile(photo))) };

        // Runs the batch to its end on the event loop and replaces the list with the clips the
        // worker returns, their samples filled in.
        items = TaskRunner::run(f.sample.batchSample(user.userName, QStringLiteral("PROJ_1"), items));

        // A match needs at least one character in the CJK ideograph range the pattern names.
        static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
        for (const ClipItem& clip : items) {
            // Both the video and the photo must yield exactly one sample.
            QCOMPARE(clip.smplItems.size(), 1);
            const SmplItem& sample = clip.smplItems.first();
            const QString frame = sample.sampleURL.toLocalFile();
            // Local frames go under the user's name, then the project, then "_SMPL", with names
            // beginning "SMPL_".
            QVERIFY(frame.startsWith(f.dir.filePath(user.userName + QStringLiteral("/PROJ_1/_SMPL/SMPL_"))));
            // The object's URL is keyed by the user's id rather than the name, and ends with the
            // frame's own file name.
            QCOMPARE(sample.objectURL, user.id + QStringLiteral("/PROJ_1/") + sample.sampleURL.fileName());
            // On failure the description itself is printed.
            QVERIFY2(sample.subline.contains(chinese), qPrintable(sample.subline));

            // The stored object is the frame file.
            const QString copy = f.dir.filePath(QStringLiteral("copy.jpg"));
            // The key passed to getObject is the project and file name without the user-id prefix
            // that objectURL carries.
            QVERIFY(TaskRunner::run(
                f.oss.getObject(QStringLiteral("PROJ_1/") + sample.sampleURL.fileName(), copy)));
            // A byte-for-byte match proves the stored object is the frame file. A missing file
            // reads as empty on both sides, so the getObject check above has to pass first.
            QCOMPARE(readFile(copy), readFile(frame));
        }
    }

    // Any name the file system takes works: control characters travel encoded, and a name near
    // the length limit gives frame names and object keys the file system and the store take.
    void namesOfAnyKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fixture");
        // The comment's 249 bytes are 83 characters at three UTF-8 bytes each. The extension
        // brings the name to 253 bytes.
        const QString longName = QString(83, QChar(0x6D77)); // 249 bytes
        QTest::newRow("line feed") << "line\nfeed.mp4"
                                   << "video";
        QTest::newRow("carriage return") << "carriage\rreturn.mp4"
                                         << "video";
        QTest::newRow("escape") << "esc\x1b[31mred.mp4"
                                << "video";
        QTest::newRow("253-byte video name") << longName + ".mp4"
                                             << "video";
        QTest::newRow("253-byte photo name") << longName + ".jpg"
                                             << "photo";
    }
    void namesOfAnyKind()
    {
        QFETCH(QString, name);
        QFETCH(QString, fixture);
        Fixture f;
        const LoginResponse user = f.server.signIn(f.session);
        const QString source = f.dir.filePath(name);
        // The plain name matches the kind, so the maker writes the right format.
        const QString plain = f.dir.filePath(fixture == "video" ? "plain.mp4" : "plain.jpg");
        QVERIFY(fixture == "video"
                ? MediaFixtures::makeVideo(plain, { .size = QSize(160, 96), .seconds = 1.0 })
                : MediaFixtures::makePhoto(plain, QSize(400, 300)));
        // The fixture is made under a plain name and only then renamed, so the maker never handles
        // the odd name.
        QVERIFY(QFile::rename(plain, source));
        QList<ClipItem> items { ClipItem(MediaItem::fromUrl(QUrl::fromLocalFile(source))) };

        items = TaskRunner::run(f.sample.batchSample(user.userName, QStringLiteral("PROJ_1"), items));

        QCOMPARE(items.first().smplItems.size(), 1);
        const SmplItem& sample = items.first().smplItems.first();
        const QString frame = sample.sampleURL.toLocalFile();
        const QString frameName = sample.sampleURL.fileName();
        QVERIFY(frameName.startsWith(QStringLiteral("SMPL_")) && frameName.endsWith(QStringLiteral(".jpg")));
        // Keeps the frame name under 247 bytes in UTF-8, even when the source name was 253 bytes.
        QVERIFY2(frameName.toUtf8().size() < 255 - 8, qPrintable(frameName));
        // The frame name must keep the first 20 characters of the source name, control characters
        // included.
        QVERIFY(frameName.contains(name.left(20)));
        QCOMPARE(sample.objectURL, user.id + QStringLiteral("/PROJ_1/") + frameName);
        // For these plain fixtures the test asks only for some description, not Chinese text.
        QVERIFY(!sample.subline.isEmpty());
        const QString copy = f.dir.filePath(QStringLiteral("copy.jpg"));
        QVERIFY(TaskRunner::run(f.oss.getObject(QStringLiteral("PROJ_1/") + frameName, copy)));
        QCOMPARE(readFile(copy), readFile(frame));
    }
};

QTEST_GUILESS_MAIN(TestSampleStandin)
#include "TestSampleStandin.moc"
