// The app quits while it works: an addition samples its files against the stand-in or fits them,
// or waits for the media pool with its sampling queued, or reads a long raw stream through for its
// length, and a still is being decoded. The owner
// goes as the app's quit ends it, then the application, then the process's statics: nothing may
// run on into what is gone (the sanitizer build reports any such use), the addition's run ends,
// logged as cancelled, also where its work was dropped from the queue unrun, and the quit leaves
// no movie and no file half written under its final name.
#include "client/zelo/ProjectClient.h"
#include "service/edit/MovieName.h"
#include "service/edit/fit/FitConfig.h"
#include "support/MediaFixtures.h"
#include "support/ProcessFigures.h"
#include "support/ScopedPace.h"
#include "support/StandinServer.h"
#include "support/TaskRunner.h"
#include "support/TestSession.h"
#include "viewmodel/AppOwner.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRunnable>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>

namespace {
// Where the quit's media work writes; set by the test.
QString watchedFolder;

// Files named `prefix`… being written under `folder` (a writer's hidden temporary beside the
// final name).
bool writing(const QString& folder, const QString& prefix = {})
{
    return !folder.isEmpty()
        && QDirIterator(folder, { QLatin1Char('.') + prefix + QLatin1Char('*') }, QDir::Files | QDir::Hidden,
            QDirIterator::Subdirectories)
               .hasNext();
}

// Made before the test runs, so it goes after every static the run made: it holds the process
// back, as a loaded machine does, until no media work writes any more (at most 30 s), so that
// work still running then meets the statics already gone.
struct SlowExit {
    ~SlowExit()
    {
        for (int i = 0; i < 300 && writing(watchedFolder); ++i)
            QThread::msleep(100);
        QThread::msleep(500);
    }
} slowExit;

// Keeps the pool's one thread busy (at most 30 s) until the quit drops the work queued: the last of
// it to go is this, queued ahead of everything else, whose end lets the thread go.
class Hold : public QRunnable {
public:
    explicit Hold(QThreadPool& pool)
    {
        pool.setMaxThreadCount(1);
        pool.start([hold = m_hold] { hold->tryAcquire(1, 30'000); });
    }
    ~Hold() override { m_hold->release(); }
    void run() override { }

private:
    std::shared_ptr<QSemaphore> m_hold = std::make_shared<QSemaphore>();
};

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The files under `folder` whose names a writer gives only to finished files.
QStringList finishedFiles(const QString& folder, const QString& prefix)
{
    QStringList found;
    QDirIterator it(folder, { prefix + QLatin1Char('*') }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// The app's owner, signed in to `server` with a project open, keeping its things in `store`.
std::unique_ptr<AppOwner> openProject(StandinServer& server, TestSession& store)
{
    AppOwner::Places places;
    places.settings = &store.settings;
    places.secrets = &store.secrets;
    places.documentsDir = store.dir.filePath(QStringLiteral("Documents"));
    places.moviesDir = store.dir.filePath(QStringLiteral("Movies"));
    places.apiBaseURL = server.baseUrl();
    places.ossEndpoint = server.storageEndpoint();
    auto owner = std::make_unique<AppOwner>(places);
    watchedFolder = places.documentsDir;
    server.signIn(owner->session());
    ProjectClient projects(owner->clients().networkClient());
    owner->viewModels().projectViewModel().openProject(
        TaskRunner::run(projects.createProject("dev", "06-01")));
    return owner;
}
} // namespace

class TestQuitDuringWork : public QObject {
    Q_OBJECT
    QTemporaryDir m_media;
    QList<QUrl> m_files;

private slots:
    void initTestCase()
    {
        for (int i = 0; i < 8; ++i) {
            const QString clip = m_media.filePath(QStringLiteral("clip%1.mp4").arg(i));
            QVERIFY(MediaFixtures::makeVideo(clip, { .size = QSize(640, 360), .seconds = 10.0 }));
            m_files << QUrl::fromLocalFile(clip);
        }
        const QString photo = m_media.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(MediaFixtures::makePhoto(photo, QSize(800, 600)));
        m_files << QUrl::fromLocalFile(photo);
    }

    void quitsInOrder_data()
    {
        QTest::addColumn<bool>("whileFitting");
        QTest::addColumn<bool>("queued");
        QTest::newRow("while sampling") << false << false;
        QTest::newRow("with the sampling queued") << false << true;
        QTest::newRow("while fitting") << true << false;
    }
    void quitsInOrder()
    {
        QFETCH(bool, whileFitting);
        QFETCH(bool, queued);
        const ScopedPace pace(0.01);
        StandinServer server;
        TestSession store;
        auto owner = openProject(server, store);
        const QString documentsDir = store.dir.filePath(QStringLiteral("Documents"));
        const QString moviesDir = store.dir.filePath(QStringLiteral("Movies"));
        ViewModeRegister& models = owner->viewModels();
        std::unique_ptr<Hold> hold;
        if (queued)
            hold = std::make_unique<Hold>(*owner->media().pool());
        models.editViewModel().addMediaItems(m_files);
        if (whileFitting)
            QTRY_VERIFY_WITH_TIMEOUT(writing(documentsDir, FitConfig::FIT_FILE_PREFIX), 120'000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(
                models.editViewModel().vizItemStates().contains(ClipVizStatus::loading), 30'000);
        // Every file's sampling is queued by now; the hold goes to the head of the queue.
        if (hold)
            owner->media().pool()->start(hold.release(), 1);
        owner->stills().request(
            m_files.first().toLocalFile(), QSize(320, 320), nullptr, [](const StillCache::Still&) {});

        owner.reset();
        const QString log = fileText(QDir(documentsDir).filePath(QStringLiteral("Logs/biz.log")));
        QVERIFY2(log.contains(QStringLiteral("[BIZ-EDIT] add media cancelled")), qPrintable(log.right(3000)));
        QVERIFY(!writing(documentsDir));
        QVERIFY(!writing(moviesDir));
        QCOMPARE(finishedFiles(moviesDir, MovieName::prefix), QStringList());
        // Clips fitted before the quit stay; none is left half written under its final name.
        for (const QString& clip : finishedFiles(documentsDir, FitConfig::FIT_FILE_PREFIX))
            QVERIFY2(MediaFixtures::probe(clip).contains(QStringLiteral("streams")), qPrintable(clip));
    }

    // A long raw stream is read through for its length as it is sampled: the quit stops that
    // reading at once, and the addition ends as cancelled.
    void quitsWhileAStreamIsReadThrough()
    {
        // Tiny pictures, millions of packets: seconds of reading.
        QTemporaryDir dir;
        const QString group = dir.filePath(QStringLiteral("flat.h264"));
        const QString stream = dir.filePath(QStringLiteral("long.h264"));
        QVERIFY(
            MediaFixtures::makeVideo(group, { .size = QSize(64, 64), .seconds = 10.0, .keyInterval = 300 }));
        QVERIFY(MediaFixtures::repeatFile(group, stream, 200LL * 1024 * 1024));
        const qint64 size = QFileInfo(stream).size();

        const ScopedPace pace(0.01);
        StandinServer server;
        TestSession store;
        auto owner = openProject(server, store);
        const qint64 before = ProcessFigures::bytesRead();
        owner->viewModels().editViewModel().addMediaItems({ QUrl::fromLocalFile(stream) });
        QTRY_VERIFY_WITH_TIMEOUT(ProcessFigures::bytesRead() - before > 16 * 1024 * 1024, 60'000);

        QElapsedTimer quit;
        quit.start();
        owner.reset();
        const qint64 quitMs = quit.elapsed();
        const qint64 read = ProcessFigures::bytesRead() - before;
        const QString log = fileText(
            QDir(store.dir.filePath(QStringLiteral("Documents"))).filePath(QStringLiteral("Logs/biz.log")));
        QVERIFY2(log.contains(QStringLiteral("[BIZ-EDIT] add media cancelled")), qPrintable(log.right(3000)));
        QVERIFY2(read < size / 2, qPrintable(QStringLiteral("%1 of %2 bytes").arg(read).arg(size)));
        // Generous: only a reading that went on to the file's end would take longer.
        QVERIFY2(quitMs < 10'000, qPrintable(QString::number(quitMs)));
    }
};

QTEST_MAIN(TestQuitDuringWork)
#include "TestQuitDuringWork.moc"
