// Rendering rough cuts: the stream-copy path for the fitting worker's clips, the re-encoding path
// for any other mix, clips without a picture, the render size, output names that never replace
// another movie, and failed renders that leave nothing behind.
#include "library/DomainError.h"
#include "library/Logger.h"
#include "media/join/ClipJoiner.h"
#include "media/read/FrameGrabber.h"
#include "media/write/PendingFile.h"
#include "service/edit/RoughCut.h"
#include "support/FittedClips.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

namespace {
const QDateTime TIME(QDate(2025, 1, 2), QTime(3, 4, 5));
const QString NAME = QStringLiteral("zelo_20250102030405");

// A renderer of its own: Movies folder and business log in a fresh temporary folder.
struct Renderer {
    QTemporaryDir home;
    Logger logger { Logger::LogType::biz, home.path() };
    RoughCut cut { home.path(), logger };

    QString folder() const { return home.filePath("ZeloX"); }
    QString movie(const QString& name) const { return folder() + "/" + name; }
    // Everything in the movie folder, hidden (temporary) files included.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QStringList lines() const { return LogLines::read(logger); }
};

bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start("ffmpeg", QStringList { "-v", "error", "-y" } + arguments);
    return process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// A movie whose picture is coded as PNG: any size, one flat colour.
bool makePngMovie(const QString& path, QSize size, const QString& colour, double seconds)
{
    const QString format = size.width() > 4096 ? "gray" : "rgb24";
    return ffmpeg({ "-f", "lavfi", "-i",
        QStringLiteral("color=c=%1:s=%2x%3:r=30:d=%4,format=%5")
            .arg(colour, QString::number(size.width()), QString::number(size.height()),
                QString::number(seconds), format),
        "-c:v", "png", path });
}

QColor colourAt(const QString& path, double seconds, QPoint point)
{
    FrameGrabber grabber(path);
    return grabber.grab(seconds, grabber.displaySize()).pixelColor(point);
}

QString hex(const QColor& colour)
{
    return QStringLiteral("0x%1").arg(colour.rgb() & 0xffffff, 6, 16, QLatin1Char('0'));
}

QList<FitStep> steps(const QList<FitItem>& clips)
{
    QList<FitStep> list;
    for (const FitItem& clip : clips)
        list.append(FitStep(QStringLiteral("RID-%1").arg(list.size() + 1, 3, 10, QLatin1Char('0')), clip));
    return list;
}

// A clip that is not the fitting worker's: only its file matters to the renderer.
FitItem foreign(const QString& path)
{
    return FitItem("P", QUrl::fromLocalFile(path), QUrl::fromLocalFile(path), 0.0, 0, 1.0);
}

struct Probed {
    QJsonObject probe;
    QJsonObject video;
    int frames() const { return video.value("nb_read_packets").toString().toInt(); }
};

Probed probe(const QString& path)
{
    const QJsonObject probe = MediaFixtures::probe(path);
    return { probe, MediaFixtures::stream(probe, "video") };
}
} // namespace

class TestRoughCut : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_media;
    QHash<QString, FitItem> m_fitted;

    QString media(const QString& name) const { return m_media.filePath(name); }
    FitItem fitted(const QString& source) const { return m_fitted.find(media(source)).value(); }

    // The movie holds a picture and nothing else, in the clip format's container and rate.
    static void checkMovie(const Probed& movie, QSize size, int frames)
    {
        QCOMPARE(movie.video.value("codec_name").toString(), QStringLiteral("h264"));
        QCOMPARE(movie.video.value("width").toInt(), size.width());
        QCOMPARE(movie.video.value("height").toInt(), size.height());
        QCOMPARE(movie.video.value("r_frame_rate").toString(), QStringLiteral("30/1"));
        QCOMPARE(movie.frames(), frames);
        QCOMPARE(movie.probe.value("streams").toArray().size(), 1);
        const QJsonObject format = movie.probe.value("format").toObject();
        QCOMPARE(format.value("tags").toObject().value("major_brand").toString(), QStringLiteral("qt  "));
        QVERIFY(qAbs(format.value("duration").toString().toDouble() - frames / 30.0) < 0.01);
    }

private slots:
    void initTestCase()
    {
        // Portrait photos and a video in distinct colours, fitted once: 21 frames per photo, 30 for
        // the one-second video, whose clip has sound that the movie must leave out.
        const QSize portrait(90, 160);
        QVERIFY(FittedClips::makeFlatPhoto(media("blue.png"), portrait, MediaFixtures::markerColour(2)));
        QVERIFY(FittedClips::makeFlatPhoto(media("yellow.png"), portrait, MediaFixtures::markerColour(3)));
        QVERIFY(
            MediaFixtures::makeVideo(media("red.mp4"), { .size = portrait, .seconds = 1.0, .sound = true }));
        m_fitted = FittedClips::fit(
            m_media.filePath("documents"), { media("blue.png"), media("yellow.png"), media("red.mp4") });
        QCOMPARE(m_fitted.size(), 3);

        QVERIFY(MediaFixtures::makeVideo(media("landscape.mp4"), { .size = QSize(160, 96), .seconds = 1.0 }));
        QVERIFY(makePngMovie(media("odd.mkv"), QSize(161, 97), hex(MediaFixtures::markerColour(5)), 0.5));
        QVERIFY(makePngMovie(media("thin.mkv"), QSize(1, 64), "white", 0.2));
        QVERIFY(MediaFixtures::makeAudio(media("tone.m4a"), 1.0));
    }

    void joinsTheFittersClipsByStreamCopy()
    {
        Renderer r;
        const QList<FitStep> plan
            = steps({ fitted("blue.png"), fitted("red.mp4"), fitted("yellow.png"), fitted("blue.png") });
        const RoughCut::Result result = r.cut.render(plan, TIME);

        const QString path = r.movie(NAME + ".mov");
        QCOMPARE(result.movie, QUrl::fromLocalFile(path));
        QCOMPARE(result.method, RoughCut::Method::streamCopy);
        QCOMPARE(r.files(), QStringList { NAME + ".mov" });
        checkMovie(probe(path), QSize(1080, 1920), 21 + 30 + 21 + 21);
        // Index at the front, for playback while the file is read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.indexOf("moov") < bytes.indexOf("mdat"));
        // The clips in list order.
        const QPoint centre(540, 960);
        QVERIFY(MediaFixtures::near(colourAt(path, 0.35, centre), MediaFixtures::markerColour(2)));
        QVERIFY(MediaFixtures::near(colourAt(path, 1.2, centre), MediaFixtures::markerColour(0)));
        QVERIFY(MediaFixtures::near(colourAt(path, 2.05, centre), MediaFixtures::markerColour(3)));
        QVERIFY(MediaFixtures::near(colourAt(path, 2.75, centre), MediaFixtures::markerColour(2)));

        QStringList expected { "INFO REHEARSAL 开始粗剪视频", "INFO REHEARSAL 创建输出目录: " + r.folder(),
            "INFO REHEARSAL 输出文件路径: " + path, "INFO REHEARSAL 成功创建视频轨道" };
        for (qsizetype i = 0; i < plan.size(); ++i) {
            expected << QStringLiteral("INFO REHEARSAL 处理第%1个视频片段: %2")
                            .arg(QString::number(i + 1), plan[i].fitItem.fitURL.toLocalFile())
                     << (i == 1 ? "INFO REHEARSAL 视频片段时长: 1.0秒" : "INFO REHEARSAL 视频片段时长: 0.7秒")
                     << "INFO REHEARSAL 成功插入视频轨道";
        }
        expected << "INFO REHEARSAL 成功创建导出会话"
                 << "INFO REHEARSAL 设置输出视频尺寸: (1080.0, 1920.0)"
                 << "INFO REHEARSAL 已添加视频合成指令"
                 << "INFO REHEARSAL 导出完成"
                 << "INFO REHEARSAL 完成粗剪视频: " + path;
        QCOMPARE(r.lines(), expected);
    }

    void reencodesAnyOtherMix()
    {
        // A foreign clip after a fitted one: encoded into the first clip's size, letterboxed.
        Renderer r;
        RoughCut::Result result
            = r.cut.render(steps({ fitted("blue.png"), foreign(media("landscape.mp4")) }), TIME);
        QString path = result.movie.toLocalFile();
        QCOMPARE(result.method, RoughCut::Method::reencode);
        checkMovie(probe(path), QSize(1080, 1920), 21 + 30);
        QVERIFY(MediaFixtures::near(colourAt(path, 0.35, QPoint(540, 960)), MediaFixtures::markerColour(2)));
        QVERIFY(MediaFixtures::near(colourAt(path, 1.2, QPoint(540, 960)), MediaFixtures::markerColour(0)));
        QVERIFY(MediaFixtures::near(colourAt(path, 1.2, QPoint(540, 100)), Qt::black, 20));

        // A first clip of odd size sets an even render size; the fitted clip is pillarboxed into it.
        Renderer odd;
        result = odd.cut.render(steps({ foreign(media("odd.mkv")), fitted("yellow.png") }), TIME);
        path = result.movie.toLocalFile();
        QCOMPARE(result.method, RoughCut::Method::reencode);
        checkMovie(probe(path), QSize(160, 96), 15 + 21);
        QVERIFY(odd.lines().contains("INFO REHEARSAL 设置输出视频尺寸: (160.0, 96.0)"));
        QVERIFY(MediaFixtures::near(colourAt(path, 0.25, QPoint(80, 48)), MediaFixtures::markerColour(5)));
        QVERIFY(MediaFixtures::near(colourAt(path, 0.85, QPoint(80, 48)), MediaFixtures::markerColour(3)));
        QVERIFY(MediaFixtures::near(colourAt(path, 0.85, QPoint(10, 48)), Qt::black, 20));
    }

    void leavesOutClipsWithoutPicture()
    {
        Renderer r;
        const FitItem tone = foreign(media("tone.m4a"));
        const RoughCut::Result result
            = r.cut.render(steps({ tone, fitted("blue.png"), tone, fitted("yellow.png") }), TIME);
        const QString path = result.movie.toLocalFile();
        QCOMPARE(result.method, RoughCut::Method::streamCopy);
        // No gap where they stood, and the first clip with a picture sets the size.
        checkMovie(probe(path), QSize(1080, 1920), 21 + 21);
        QVERIFY(MediaFixtures::near(colourAt(path, 0.35, QPoint(540, 960)), MediaFixtures::markerColour(2)));
        QVERIFY(MediaFixtures::near(colourAt(path, 1.05, QPoint(540, 960)), MediaFixtures::markerColour(3)));
        QCOMPARE(r.lines().count("ERROR REHEARSAL 警告：视频片段没有视频轨道"), 2);
    }

    void failsWithoutAUsableSize_data()
    {
        QTest::addColumn<QStringList>("clips"); // media names; "" for the fitted blue photo
        QTest::newRow("no clip") << QStringList {};
        QTest::newRow("only sound") << QStringList { "tone.m4a" };
        QTest::newRow("first picture one pixel wide") << QStringList { "thin.mkv", "" };
    }
    void failsWithoutAUsableSize()
    {
        QFETCH(QStringList, clips);
        QList<FitItem> items;
        for (const QString& clip : clips)
            items.append(clip.isEmpty() ? fitted("blue.png") : foreign(media(clip)));
        Renderer r;
        try {
            r.cut.render(steps(items), TIME);
            QFAIL("rendered");
        } catch (const DomainError& error) {
            QCOMPARE(error.domain(), QStringLiteral("RehearsalService"));
            QCOMPARE(error.code(), 10);
            QCOMPARE(error.description(), QStringLiteral("无法获取有效的视频尺寸"));
        }
        QCOMPARE(r.files(), QStringList {});
        QCOMPARE(r.lines().last(), QStringLiteral("INFO REHEARSAL 成功创建导出会话"));
    }

    void neverReplacesAMovie()
    {
        Renderer r;
        QVERIFY(QDir().mkpath(r.folder()));
        QVERIFY(MediaFixtures::writeFile(r.movie(NAME + ".mov"), "a movie the user keeps"));
        const QList<FitStep> plan = steps({ fitted("blue.png") });
        QCOMPARE(r.cut.render(plan, TIME).movie.toLocalFile(), r.movie(NAME + "_2.mov"));

        // Two renders in the same second at the same time.
        auto render = [&] { return r.cut.render(plan, TIME).movie.toLocalFile(); };
        QFuture<QString> one = QtConcurrent::run(render);
        QFuture<QString> two = QtConcurrent::run(render);
        const QSet<QString> movies { one.result(), two.result() };
        QCOMPARE(movies, (QSet<QString> { r.movie(NAME + "_3.mov"), r.movie(NAME + "_4.mov") }));

        QCOMPARE(
            r.files(), (QStringList { NAME + ".mov", NAME + "_2.mov", NAME + "_3.mov", NAME + "_4.mov" }));
        QFile kept(r.movie(NAME + ".mov"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("a movie the user keeps"));
        for (const QString& name : { NAME + "_2.mov", NAME + "_3.mov", NAME + "_4.mov" })
            QCOMPARE(probe(r.movie(name)).frames(), 21);
    }

    // A kill can come at any moment of the join: nothing may stand under the movie's name until
    // the movie is complete. Every listing of the folder taken while the join runs must show the
    // hidden temporary file alone.
    void aMovieAppearsOnlyWhenComplete()
    {
        // A clip the joiner has to encode again, long enough for the folder to be looked at
        // while it works.
        const QString slow = media("slow.mp4");
        if (!QFile::exists(slow))
            QVERIFY(MediaFixtures::makeVideo(slow, { .size = QSize(480, 848), .seconds = 3.0 }));
        const QList<FitStep> plan = steps({ foreign(slow), fitted("blue.png") });
        Renderer r;
        QVERIFY(QDir().mkpath(r.folder()));
        int busy = 0; // listings that caught the join at work
        int named = 0; // those of them that showed a file under a movie's name
        for (int attempt = 0; attempt < 5 && busy == 0; ++attempt) {
            auto render = [&] { return r.cut.render(plan, TIME.addSecs(attempt)).movie.toLocalFile(); };
            QFuture<QString> rendering = QtConcurrent::run(render);
            while (!rendering.isFinished()) {
                const QStringList files = r.files();
                if (files.filter(QRegularExpression("^\\.zelo_")).isEmpty())
                    continue;
                ++busy;
                // The movies of the attempts before are complete.
                if (files.filter(QRegularExpression("^zelo_.*\\.mov$")).size() != attempt)
                    ++named;
            }
            QCOMPARE(probe(rendering.result()).frames(), 90 + 21);
        }
        QVERIFY(busy > 0);
        QCOMPARE(named, 0);
    }

    // Before writing, a render removes the temporary movies that renders killed mid-join left in
    // the folder. It keeps finished movies, those kept under their temporary names (marked so),
    // other files, temporaries of other names, and temporaries still being written: by this
    // process, or by one that started later than they were last changed (whose name it then does
    // not take). A mark whose movie was moved away goes.
    void staleTemporaryMoviesAreRemoved()
    {
        Renderer r;
        QVERIFY(QDir().mkpath(r.folder()));
        const QDateTime lastRun = QDateTime::currentDateTime().addSecs(-3600);
        const struct {
            const char* name;
            bool stale;
        } planted[] = { { ".zelo_20240101000000.mov.Xy3kQz", true },
            { ".zelo_20240101000000_2.mov.AbC123", true }, { "zelo_20240101000000.mov", false },
            { ".zelo_20240101000000.mov.tmp", false }, { ".FIT_a.mov.AbCdEf", false },
            { ".other.mov.AbCdEf", false }, { ".zelo_20240101000000_3.mov.KePt01", false },
            { ".zelo_20240101000000_3.mov.KePt01.kept", false },
            { ".zelo_20240101000000_4.mov.MoVed1.kept", true } };
        QStringList kept;
        for (const auto& file : planted) {
            const QString path = r.movie(file.name);
            QVERIFY(MediaFixtures::writeFile(path, "partial"));
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadWrite)
                && old.setFileTime(lastRun, QFileDevice::FileModificationTime));
            if (!file.stale)
                kept << file.name;
        }
        // Another running instance is writing a movie of this very second.
        QVERIFY(MediaFixtures::writeFile(r.movie("." + NAME + ".mov.BuSyQz"), "partial"));
        // This process is writing one, though its clock says it is older than the process.
        PendingFile live(r.movie("zelo_20240101000001.mov"));
        QFile older(live.path());
        QVERIFY(older.open(QIODevice::ReadWrite)
            && older.setFileTime(lastRun, QFileDevice::FileModificationTime));
        kept << "." + NAME + ".mov.BuSyQz" << QFileInfo(live.path()).fileName();

        QCOMPARE(
            r.cut.render(steps({ fitted("blue.png") }), TIME).movie.toLocalFile(), r.movie(NAME + "_2.mov"));
        kept << NAME + "_2.mov";
        kept.sort();
        QCOMPARE(r.files(), kept);
    }

    void failedRendersLeaveNothing()
    {
        // A clip that cannot be read ends the render before anything is written.
        Renderer r;
        try {
            r.cut.render(steps({ fitted("blue.png"), foreign(media("missing.mov")) }), TIME);
            QFAIL("rendered");
        } catch (const DomainError& error) {
            QCOMPARE(error.domain(), QStringLiteral("Media"));
        }
        QCOMPARE(r.files(), QStringList {});
        QVERIFY(r.lines().filter("ERROR").isEmpty());

        // A picture the decoder refuses (larger than it accepts) fails while the movie is written.
        QVERIFY(makePngMovie(media("huge.mkv"), QSize(8200, 8200), "gray", 1.0 / 30));
        try {
            r.cut.render(steps({ fitted("blue.png"), foreign(media("huge.mkv")) }), TIME);
            QFAIL("rendered");
        } catch (const DomainError& error) {
            QCOMPARE(error.domain(), QStringLiteral("Media"));
            const QString line = r.lines().last();
            QCOMPARE(line, QStringLiteral("ERROR REHEARSAL 导出失败: Optional(%1)").arg(error.text()));
        }
        QCOMPARE(r.files(), QStringList {});
    }

    // A join called off stops at its next picture and leaves nothing, whether it copies packets or
    // encodes; a render called off leaves no movie and logs no failure.
    void aCalledOffJoinLeavesNoMovie_data()
    {
        QTest::addColumn<bool>("encode");
        QTest::newRow("copy") << false;
        QTest::newRow("encode") << true;
    }
    void aCalledOffJoinLeavesNoMovie()
    {
        QFETCH(bool, encode);
        QTemporaryDir out;
        const QString path = out.filePath("movie.mov");
        ClipJoiner joiner;
        joiner.add(fitted("blue.png").fitURL.toLocalFile());
        joiner.add(fitted("red.mp4").fitURL.toLocalFile());
        Cancellation cancellation;
        cancellation.cancel();
        if (encode)
            QVERIFY_THROWS_EXCEPTION(
                Cancellation::Cancelled, joiner.encodeTo(path, QSize(1080, 1920), 1, cancellation));
        else
            QVERIFY_THROWS_EXCEPTION(Cancellation::Cancelled, joiner.copyTo(path, cancellation));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        Renderer r;
        QVERIFY_THROWS_EXCEPTION(Cancellation::Cancelled,
            r.cut.render(steps({ fitted("blue.png"), fitted("yellow.png") }), TIME, cancellation));
        QCOMPARE(r.files(), QStringList {});
        QCOMPARE(r.lines().filter("ERROR"), QStringList {});
    }

    // A fitted clip cut short (a copy that stopped on its way) or otherwise damaged must not
    // become a movie that holds part of the clip, a broken picture or nothing of it: the render
    // fails and leaves nothing behind.
    void damagedClipsFailTheRender_data()
    {
        QTest::addColumn<QString>("damage"); // "inside" or "between" packets the cut falls, or "zeroed"
        QTest::addColumn<bool>("reencode"); // a foreign first clip makes the joiner decode every clip
        QTest::newRow("cut inside a picture") << "inside" << false;
        QTest::newRow("cut between pictures") << "between" << false;
        QTest::newRow("cut, joined by re-encoding") << "inside" << true;
        QTest::newRow("picture data zeroed, joined by re-encoding") << "zeroed" << true;
    }
    void damagedClipsFailTheRender()
    {
        QFETCH(QString, damage);
        QFETCH(bool, reencode);
        const QString clip = fitted("red.mp4").fitURL.toLocalFile();
        QFile file(clip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        const qsizetype twoFifths = bytes.size() * 2 / 5;
        if (damage == "inside") {
            bytes.truncate(twoFifths);
        } else if (damage == "between") {
            // Up to the first picture packet that starts after 40 % of the file.
            QProcess probe;
            probe.start("ffprobe",
                { "-v", "error", "-select_streams", "v", "-show_entries", "packet=pos", "-of", "csv=p=0",
                    clip });
            QVERIFY(probe.waitForFinished(60'000));
            qsizetype cut = 0;
            for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
                if (line.trimmed().toLongLong() >= twoFifths) {
                    cut = line.trimmed().toLongLong();
                    break;
                }
            }
            QVERIFY(cut > 0);
            bytes.truncate(cut);
        } else {
            // Every packet is there, with its data zeroed (the index lies before it).
            const qsizetype data = bytes.indexOf("mdat");
            QVERIFY(data > bytes.indexOf("moov"));
            bytes.replace(data + 4, bytes.size() - data - 4, QByteArray(bytes.size() - data - 4, '\0'));
        }
        QTemporaryDir dir;
        const QString damaged = dir.filePath("FIT_red.mov");
        QVERIFY(MediaFixtures::writeFile(damaged, bytes));

        Renderer r;
        QList<FitItem> clips { fitted("blue.png"), foreign(damaged), fitted("yellow.png") };
        if (reencode)
            clips.prepend(foreign(media("landscape.mp4")));
        try {
            r.cut.render(steps(clips), TIME);
            QFAIL("rendered");
        } catch (const DomainError& error) {
            QCOMPARE(error.domain(), QStringLiteral("Media"));
            QCOMPARE(error.code(), -1);
            QVERIFY2(error.description().contains(damaged), qPrintable(error.description()));
            QCOMPARE(
                r.lines().last(), QStringLiteral("ERROR REHEARSAL 导出失败: Optional(%1)").arg(error.text()));
        }
        QCOMPARE(r.files(), QStringList {});
    }
};

QTEST_GUILESS_MAIN(TestRoughCut)
#include "TestRoughCut.moc"
