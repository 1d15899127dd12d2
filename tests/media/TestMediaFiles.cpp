#include "media/ImageFile.h"
#include "media/InputFile.h"
#include "media/MediaError.h"
#include "media/MediaPool.h"
#include "media/PendingFile.h"
#include "support/MediaFixtures.h"
#include "support/TaskRunner.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

namespace {
QCoro::Task<int> failingWork()
{
    auto work = []() -> int { throw MediaError(-7, QStringLiteral("inside the pool")); };
    co_return co_await MediaPool::run(std::move(work));
}
} // namespace

class TestMediaFiles : public QObject {
    Q_OBJECT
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

    void unreadablePicturesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text named .jpg") << QByteArray("this is not a picture\n");
        QTest::newRow("zero length") << QByteArray();
        QTest::newRow("huge dimensions") << MediaFixtures::pngClaiming(100000, 100000);
        QTest::newRow("truncated header") << MediaFixtures::pngClaiming(64, 64).left(20);
    }
    void unreadablePicturesGiveNothing()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        QVERIFY(MediaFixtures::writeFile(path, bytes));
        QVERIFY(ImageFile::read(path).isNull());
        QVERIFY(ImageFile::read(path, [](QSize size) {
            return size.scaled(100, 100, Qt::KeepAspectRatio);
        }).isNull());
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

    void poolRunsWorkAndPassesErrorsOn()
    {
        QCOMPARE(
            TaskRunner::run(MediaPool::run([] { return QThread::currentThread() != qApp->thread(); })), true);
        try {
            TaskRunner::run(failingWork());
            QFAIL("no error");
        } catch (const MediaError& error) {
            QCOMPARE(error.code(), -7);
        }
        QVERIFY_THROWS_EXCEPTION(
            std::logic_error, TaskRunner::run(MediaPool::run([] { throw std::logic_error("void work"); })));

        const int cores = QThread::idealThreadCount();
        QCOMPARE(MediaPool::threadsPerJob(1), cores);
        QCOMPARE(MediaPool::threadsPerJob(0), cores);
        QCOMPARE(MediaPool::threadsPerJob(1000), 1);
        QCOMPARE(MediaPool::threadsPerJob(2), std::max(1, cores / 2));
    }
};

QTEST_GUILESS_MAIN(TestMediaFiles)
#include "TestMediaFiles.moc"
