// What a video's decoder will hold, told before it starts: the pictures its stream's parameter
// sets say it keeps and whether slice threads can share its pictures (read from MP4 and MPEG-TS
// files alike), and the threads it works with where its usual ones would hold too much.
#include "media/budget/MemoryCost.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
bool encode(const QString& path, const QStringList& encoder)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
        QStringList {
            "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30", "-frames:v", "5" }
            + encoder + QStringList { path });
    if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitCode() != 0) {
        qWarning("ffmpeg: %s", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}
} // namespace

class TestDecoderMemory : public QObject {
    Q_OBJECT
private slots:
    void headersTellThePicturesKeptAndTheSlices_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encoder");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<bool>("sliceThreads");
        const QStringList h264 { "-c:v", "libx264", "-refs", "3", "-bf", "0" };
        // The buffer its usability information tells (three references), and the one decoded.
        QTest::newRow("H.264 in MP4") << "a.mp4" << h264 << 4 << false;
        QTest::newRow("H.264 in MPEG-TS") << "a.ts" << h264 << 4 << false;
        QTest::newRow("H.264 in four slices")
            << "b.mp4" << QStringList { "-c:v", "libx264", "-refs", "1", "-bf", "0", "-slices", "4" } << 2
            << true;
        // The buffer of the highest sub-layer, which counts the picture decoded.
        const QStringList hevc { "-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-x265-params",
            "log-level=error:ref=1:bframes=0" };
        QTest::newRow("HEVC in wavefronts, MP4") << "c.mp4" << hevc << 3 << true;
        QTest::newRow("HEVC in wavefronts, MPEG-TS") << "c.ts" << hevc << 3 << true;
        QTest::newRow("HEVC without wavefronts")
            << "d.mkv"
            << QStringList { "-c:v", "libx265", "-x265-params", "log-level=error:wpp=0:ref=3:bframes=2" } << 5
            << false;
        QTest::newRow("another codec") << "e.mp4" << QStringList { "-c:v", "mpeg4" } << 0 << false;
    }
    void headersTellThePicturesKeptAndTheSlices()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, encoder);
        QFETCH(int, pictures);
        QFETCH(bool, sliceThreads);
        const QString path = m_dir.filePath(name);
        QVERIFY(encode(path, encoder));
        const MemoryCost::Video video = MemoryCost::videoAt(path);
        QCOMPARE(video.pictures, pictures);
        QCOMPARE(video.sliceThreads, sliceThreads);
    }

    void decoderThreadsWithinTheRoom_data()
    {
        QTest::addColumn<bool>("sliceThreads");
        QTest::addColumn<qint64>("room");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("slices");
        // 100 with one thread, 40 a further frame thread, 1 a further slice thread; 8 usual.
        QTest::newRow("the usual ones fit") << true << qint64(380) << 8 << false;
        QTest::newRow("slice threads") << true << qint64(379) << 8 << true;
        QTest::newRow("fewer frame threads") << false << qint64(379) << 7 << false;
        QTest::newRow("slice threads too many, one thread not") << true << qint64(106) << 1 << false;
        QTest::newRow("alone, with slice threads") << true << qint64(99) << 8 << true;
        QTest::newRow("alone, with one thread") << false << qint64(99) << 1 << false;
    }
    void decoderThreadsWithinTheRoom()
    {
        QFETCH(bool, sliceThreads);
        QFETCH(qint64, room);
        QFETCH(int, count);
        QFETCH(bool, slices);
        MemoryCost::Video video;
        video.sliceThreads = sliceThreads;
        const auto bytes = [](StreamDecoder::Threads threads) {
            return 100 + qint64(threads.count - 1) * (threads.slices ? 1 : 40);
        };
        QCOMPARE(MemoryCost::decoderThreads(video, 8, room, bytes), StreamDecoder::Threads(count, slices));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestDecoderMemory)
#include "TestDecoderMemory.moc"
