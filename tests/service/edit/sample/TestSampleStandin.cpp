// The sampling worker end to end against the stand-in server: a signed-in user's video and photo
// are sampled, stored under the user's workspace and described in Chinese.
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "library/Logger.h"
#include "media/MediaPool.h"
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
        Fixture f;
        const LoginResponse user = f.server.signIn(f.session);
        const QString video = f.dir.filePath(QStringLiteral("park.mp4"));
        const QString photo = f.dir.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(MediaFixtures::makeVideo(video, { .size = QSize(160, 96), .seconds = 2.0, .sound = true }));
        QVERIFY(MediaFixtures::makePhoto(photo, QSize(400, 300), 6));
        QList<ClipItem> items { ClipItem(MediaItem::fromUrl(QUrl::fromLocalFile(video))),
            ClipItem(MediaItem::fromUrl(QUrl::fromLocalFile(photo))) };

        items = TaskRunner::run(f.sample.batchSample(user.userName, QStringLiteral("PROJ_1"), items));

        static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
        for (const ClipItem& clip : items) {
            QCOMPARE(clip.smplItems.size(), 1);
            const SmplItem& sample = clip.smplItems.first();
            const QString frame = sample.sampleURL.toLocalFile();
            QVERIFY(frame.startsWith(f.dir.filePath(user.userName + QStringLiteral("/PROJ_1/_SMPL/SMPL_"))));
            QCOMPARE(sample.objectURL, user.id + QStringLiteral("/PROJ_1/") + sample.sampleURL.fileName());
            QVERIFY2(sample.subline.contains(chinese), qPrintable(sample.subline));

            // The stored object is the frame file.
            const QString copy = f.dir.filePath(QStringLiteral("copy.jpg"));
            QVERIFY(TaskRunner::run(
                f.oss.getObject(QStringLiteral("PROJ_1/") + sample.sampleURL.fileName(), copy)));
            QCOMPARE(readFile(copy), readFile(frame));
        }
    }
};

QTEST_GUILESS_MAIN(TestSampleStandin)
#include "TestSampleStandin.moc"
