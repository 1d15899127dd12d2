// A raw video stream tells its length only when read through: it is read once per file in a run,
// off the steps that hold memory, and every later reader of the same file takes that length; asks
// at the same time share the one reading. Every read stops when its work is called off or the app
// quits, and ends as cancelled, never as a short file, an error or a wrong length. The still
// cache's reads (the right bar's length among them) never read a raw stream through.
#include "library/Cancellation.h"
#include "media/budget/MediaPool.h"
#include "media/read/FrameGrabber.h"
#include "media/read/InputFile.h"
#include "service/edit/MovieLength.h"
#include "service/edit/StillCache.h"
#include "support/MediaFixtures.h"
#include "support/ProcessFigures.h"
#include "support/TaskRunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

namespace {
constexpr qint64 MiB = 1024 * 1024;

// How a task ended, watched without waiting for it.
struct Outcome {
    bool ended = false;
    std::optional<double> seconds;
    std::exception_ptr error;
};
QCoro::Task<> watch(QCoro::Task<double> task, std::shared_ptr<Outcome> outcome)
{
    try {
        outcome->seconds = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->ended = true;
}

// Two asks for the same length at once.
QCoro::Task<std::pair<double, double>> measureTwice(MediaLengths& lengths, QString path)
{
    QCoro::Task<double> first = lengths.measure(path, AVMEDIA_TYPE_VIDEO);
    QCoro::Task<double> second = lengths.measure(path, AVMEDIA_TYPE_VIDEO);
    const double a = co_await std::move(first);
    const double b = co_await std::move(second);
    co_return std::pair { a, b };
}

// A stop that comes once the process has read `bytes` more than when it was made, as a person's
// call-off comes in the middle of a read: set by a thread of its own that watches the reading.
class StopAfter {
public:
    explicit StopAfter(qint64 bytes)
        : m_watcher([this, until = ProcessFigures::bytesRead() + bytes] {
            while (!m_done && ProcessFigures::bytesRead() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            m_stop->store(true);
        })
    {
    }
    ~StopAfter()
    {
        m_done = true;
        m_watcher.join();
    }
    std::function<bool()> stop() const
    {
        return [flag = m_stop] { return flag->load(); };
    }

private:
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> m_done = false;
    std::thread m_watcher;
};
} // namespace

class TestRawStreamLengths : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // One second of 30 pictures, an H.264 group of pictures, written again and again.
    QString m_group;
    QString m_stream;
    qint64 m_groups = 0;
    // Tiny pictures, millions of packets: seconds of reading.
    QString m_long;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        m_group = path("group.h264");
        m_stream = path("long.h264");
        QVERIFY(MediaFixtures::makeVideo(
            m_group, { .size = QSize(160, 96), .seconds = 1.0, .keyInterval = 30, .frameNumbers = true }));
        QVERIFY(MediaFixtures::repeatFile(m_group, m_stream, 24 * MiB));
        m_groups = QFileInfo(m_stream).size() / QFileInfo(m_group).size();
        const QString flat = path("flat.h264");
        m_long = path("flat-long.h264");
        QVERIFY(
            MediaFixtures::makeVideo(flat, { .size = QSize(64, 64), .seconds = 10.0, .keyInterval = 300 }));
        QVERIFY(MediaFixtures::repeatFile(flat, m_long, 100 * MiB));
    }

    void readThroughOncePerFile()
    {
        MediaPool media;
        const qint64 size = QFileInfo(m_stream).size();
        qint64 before = ProcessFigures::bytesRead();
        const auto [first, second] = TaskRunner::run(measureTwice(media.lengths(), m_stream));
        // Both asks have the length the pictures give, from one reading.
        QCOMPARE(first, double(m_groups));
        QCOMPARE(second, first);
        qint64 read = ProcessFigures::bytesRead() - before;
        QVERIFY2(read >= size && read < 2 * size,
            qPrintable(QStringLiteral("%1 of %2 bytes").arg(read).arg(size)));

        // Every later reader of the file takes it: a grabber (sampling, stills), a whole file's
        // reader (fitting), a new ask.
        before = ProcessFigures::bytesRead();
        FrameGrabber grabber(m_stream, 1, media.reading());
        QCOMPARE(grabber.duration(), first);
        InputFile whole(m_stream, InputFile::Probe::quick, InputFile::Damage::tolerate, AVMEDIA_TYPE_UNKNOWN,
            media.reading());
        const std::optional<double> told = whole.toldSeconds();
        QVERIFY(told && *told == first);
        QCOMPARE(TaskRunner::run(media.lengths().measure(m_stream, AVMEDIA_TYPE_VIDEO)), first);
        read = ProcessFigures::bytesRead() - before;
        QVERIFY2(read < size / 10, qPrintable(QStringLiteral("%1 of %2 bytes").arg(read).arg(size)));
        // A still late in the stream is decoded from the last key frame before it that the
        // measuring found, not from the stream's start (the group's pictures count from 0 again).
        before = ProcessFigures::bytesRead();
        QCOMPARE(MediaFixtures::frameNumber(grabber.grab(first - 1 + 17.5 / 30, QSize(160, 96))), 17);
        read = ProcessFigures::bytesRead() - before;
        QVERIFY2(read < size / 10, qPrintable(QStringLiteral("%1 of %2 bytes").arg(read).arg(size)));

        // A file that changes is measured anew.
        const QString changing = path("changing.h264");
        QVERIFY(QFile::copy(m_stream, changing));
        QCOMPARE(TaskRunner::run(media.lengths().measure(changing, AVMEDIA_TYPE_VIDEO)), first);
        QFile file(changing);
        QFile group(m_group);
        QVERIFY(file.open(QIODevice::Append) && group.open(QIODevice::ReadOnly));
        QVERIFY(file.write(group.readAll()) == group.size());
        file.close();
        before = ProcessFigures::bytesRead();
        QCOMPARE(TaskRunner::run(media.lengths().measure(changing, AVMEDIA_TYPE_VIDEO)), first + 1);
        QVERIFY(ProcessFigures::bytesRead() - before >= size);

        // So is what measuring failed with: a stream without a key frame shows no picture.
        const QString keyless = path("keyless.h264");
        const QList<MediaFixtures::RawPacket> packets = MediaFixtures::rawPackets(m_group);
        QVERIFY(packets.size() > 2);
        QVERIFY(MediaFixtures::cutFront(m_group, keyless, packets[1].pos));
        QVERIFY_THROWS_EXCEPTION(
            MediaError, TaskRunner::run(media.lengths().measure(keyless, AVMEDIA_TYPE_VIDEO)));
        QVERIFY(media.lengths().kept().find(*MeasuredLengths::keyOf(keyless, AVMEDIA_TYPE_VIDEO))->error);
    }

    // The app's quit closes the media pool (AppOwner): the reading under way stops at once, the
    // ask ends as cancelled, and no length is kept for the file.
    void theQuitStopsAReadingThrough()
    {
        const QString stream = m_long;
        const qint64 size = QFileInfo(stream).size();

        MediaPool media;
        const qint64 before = ProcessFigures::bytesRead();
        auto outcome = std::make_shared<Outcome>();
        QCoro::Task<> watching = watch(media.lengths().measure(stream, AVMEDIA_TYPE_VIDEO), outcome);
        QTRY_VERIFY_WITH_TIMEOUT(ProcessFigures::bytesRead() - before > 4 * MiB, 60'000);
        QVERIFY(!outcome->ended);
        QElapsedTimer quit;
        quit.start();
        media.close();
        const qint64 quitMs = quit.elapsed();
        QTRY_VERIFY(outcome->ended);
        QVERIFY(Cancellation::isCancellation(outcome->error));
        const qint64 read = ProcessFigures::bytesRead() - before;
        QVERIFY2(read < size / 2, qPrintable(QStringLiteral("%1 of %2 bytes").arg(read).arg(size)));
        // Generous: only a read that went on to the end would take longer.
        QVERIFY2(quitMs < 10'000, qPrintable(QString::number(quitMs)));
        QCOMPARE(media.lengths().kept().size(), 0);
    }

    // A stop in the middle of any read ends it as cancelled, however the read would have ended.
    void aStopEndsEveryReadAsCancelled_data()
    {
        QTest::addColumn<QString>("read");
        QTest::newRow("opening") << "open";
        QTest::newRow("measuring the length") << "measure";
        QTest::newRow("grabbing a still late in the stream") << "grab";
        QTest::newRow("reading the packets of a clip that must be whole") << "packets";
    }
    void aStopEndsEveryReadAsCancelled()
    {
        QFETCH(QString, read);
        const qint64 size = QFileInfo(m_long).size();
        const qint64 before = ProcessFigures::bytesRead();
        const StopAfter after(read == "open" ? 0 : 2 * MiB);
        InputFile::Control control { after.stop(), nullptr };
        if (read == "open")
            QTRY_VERIFY(control.stopped());
        const auto work = [&] {
            if (read == "grab") {
                FrameGrabber grabber(m_long, 1, control);
                grabber.grab(1e6, QSize(32, 32));
                return;
            }
            InputFile input(m_long, InputFile::Probe::quick,
                read == "packets" ? InputFile::Damage::refuse : InputFile::Damage::tolerate,
                AVMEDIA_TYPE_UNKNOWN, control);
            if (read == "measure")
                input.durationSeconds();
            const AvPacketPtr packet = makePacket();
            while (input.read(packet.get()))
                av_packet_unref(packet.get());
        };
        QVERIFY_THROWS_EXCEPTION(Cancellation::Cancelled, work());
        const qint64 bytes = ProcessFigures::bytesRead() - before;
        QVERIFY2(bytes < size / 2, qPrintable(QStringLiteral("%1 of %2 bytes").arg(bytes).arg(size)));
    }

    // The right bar's length: read on the still cache's threads, where a raw stream is not read
    // through; once the media pool has measured it, that length is told.
    void theStillCachesReadsDoNotReadThrough()
    {
        MediaPool media;
        StillCache stills(media);
        const qint64 size = QFileInfo(m_stream).size();
        const qint64 before = ProcessFigures::bytesRead();
        const MovieLength::Result untold = MovieLength::read(m_stream, stills.reading());
        QVERIFY(std::isnan(untold.seconds));
        QCOMPARE(untold.error, QString());
        QVERIFY(ProcessFigures::bytesRead() - before < size / 10);

        const double measured = TaskRunner::run(media.lengths().measure(m_stream, AVMEDIA_TYPE_VIDEO));
        QCOMPARE(MovieLength::read(m_stream, stills.reading()).seconds, measured);
        // Closed (the quit), the cache's reads stop.
        stills.close();
        QVERIFY(!MovieLength::read(m_stream, stills.reading()).error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRawStreamLengths)
#include "TestRawStreamLengths.moc"
