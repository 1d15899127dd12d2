// A finished movie is never lost at its rename into place: a name taken meanwhile (by another
// instance that finished first) gives the next free name, and a file system that cannot rename
// without replacing gets a second name made instead. The rename is this test's own stand-in for
// the C library's, so that the moment another instance takes the name can be chosen.
#include "library/Logger.h"
#include "service/edit/FitStep.h"
#include "service/edit/RoughCut.h"
#include "support/FittedClips.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Whether a rename that must not replace is answered as by a file system that cannot do it.
std::atomic<bool> noReplaceUnsupported = false;
// Whether another instance finishes a movie of the same name just before the next rename.
std::atomic<bool> takenMeanwhile = false;
std::atomic<int> renames = 0;

const QByteArray OTHER_MOVIE = "another instance's movie";
} // namespace

extern "C" int renameat2(
    int oldDir, const char* oldPath, int newDir, const char* newPath, unsigned int flags) noexcept
{
    ++renames;
    if (takenMeanwhile.exchange(false)) {
        const int fd = ::openat(newDir, newPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, OTHER_MOVIE.constData(), OTHER_MOVIE.size());
            ::close(fd);
        }
    }
    if (noReplaceUnsupported && (flags & RENAME_NOREPLACE)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, oldDir, oldPath, newDir, newPath, flags));
}

class TestMovieRename : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_media;
    FitItem m_clip { {}, {}, {}, 0.0, 0, 0.0 };

private slots:
    void initTestCase()
    {
        const QString photo = m_media.filePath("blue.png");
        QVERIFY(FittedClips::makeFlatPhoto(photo, QSize(90, 160), MediaFixtures::markerColour(2)));
        const QHash<QString, FitItem> clips = FittedClips::fit(m_media.filePath("Documents"), { photo });
        QVERIFY(clips.contains(photo));
        m_clip = clips.find(photo).value();
    }

    void finishedMoviesAreKept_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("unsupported");
        QTest::addColumn<QString>("movie");
        QTest::newRow("name taken meanwhile") << true << false << "zelo_20250102030405_2.mov";
        QTest::newRow("no rename without replacing") << false << true << "zelo_20250102030405.mov";
        QTest::newRow("both") << true << true << "zelo_20250102030405_2.mov";
    }
    void finishedMoviesAreKept()
    {
        QFETCH(bool, taken);
        QFETCH(bool, unsupported);
        QFETCH(QString, movie);
        QTemporaryDir home;
        Logger logger(Logger::LogType::biz, home.path());
        const RoughCut cut(home.path(), logger);
        const QDateTime time(QDate(2025, 1, 2), QTime(3, 4, 5));

        renames = 0;
        takenMeanwhile = taken;
        noReplaceUnsupported = unsupported;
        const auto restore = qScopeGuard([] { noReplaceUnsupported = false; });
        const RoughCut::Result result = cut.render({ FitStep(QStringLiteral("RID-001"), m_clip) }, time);
        QVERIFY(renames > 0);

        const QDir folder(home.filePath("ZeloX"));
        QCOMPARE(result.movie, QUrl::fromLocalFile(folder.filePath(movie)));
        QCOMPARE(MediaFixtures::probe(folder.filePath(movie)).isEmpty(), false);
        QStringList files { movie };
        if (taken) {
            files.prepend("zelo_20250102030405.mov");
            QFile other(folder.filePath(files.first()));
            QVERIFY(other.open(QIODevice::ReadOnly));
            QCOMPARE(other.readAll(), OTHER_MOVIE);
        }
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
        QVERIFY(LogLines::read(logger).contains("INFO REHEARSAL 完成粗剪视频: " + folder.filePath(movie)));
    }
};

QTEST_GUILESS_MAIN(TestMovieRename)
#include "TestMovieRename.moc"
