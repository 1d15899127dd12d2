// The gallery program as a developer runs it: the list of screens, opening a screen by name and
// writing it to a PNG (with sample media made on the spot or taken from a folder), and its
// refusals.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct Run {
    // Stays -1 for a run that was killed after the time limit or did not exit normally.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built gallery program, found through ZELOX_BUILD_DIR, and collects its exit code and
// both output streams. A run longer than 120 s is killed and yields the default Run, whose -1 exit
// code and empty output fail every check. A crash also gives -1 through exitStatus().
Run gallery(const QStringList& arguments)
{
    QProcess process;
    process.start(qEnvironmentVariable("ZELOX_BUILD_DIR") + QStringLiteral("/zelox-gallery"), arguments);
    if (!process.waitForFinished(120'000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}
} // namespace

class TestGallery : public QObject {
    Q_OBJECT

private slots:
    void listNamesEveryScreen()
    {
        const Run run = gallery({ QStringLiteral("--list") });
        QCOMPARE(run.exitCode, 0);
        // The preview types by their own names; a preview without one by the view it shows.
        const QStringList expected {
            QStringLiteral("RequestBox"),
            QStringLiteral("AgentMsgInfoBoxPreview"),
            QStringLiteral("AgentStatusBoxPreview"),
            QStringLiteral("ClipVizItemPreview"),
            QStringLiteral("ListingBox_Previews"),
            QStringLiteral("SingleRowPreview"),
            QStringLiteral("MultiRowPreview"),
            QStringLiteral("FinVideoItem"),
            QStringLiteral("SublineItem_Previews"),
            QStringLiteral("TavorinScrollViewPreview"),
            QStringLiteral("VIZ_DEMO"),
            QStringLiteral("TopNavBar"),
            QStringLiteral("EditView_Previews"),
            QStringLiteral("LoginView"),
            QStringLiteral("ProjectListView"),
            QStringLiteral("ProjectCard"),
            QStringLiteral("ProjectCreateCard"),
            QStringLiteral("ProjectCardList"),
            QStringLiteral("ProfileView"),
        };
        // Output is one name per line; skipping empty parts drops the trailing newline, and
        // comparing lists checks the order as well as the names.
        QCOMPARE(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    }

    void grabWritesTheWindowAtItsSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        // Sizes are in device-independent pixels; the check below divides the image size by its
        // device pixel ratio to match them.
        QTest::newRow("screen") << QStringLiteral("LoginView") << QSize(1080, 800);
        QTest::newRow("conversation, sample media made first")
            << QStringLiteral("VIZ_DEMO") << QSize(576, 800);
    }

    void grabWritesTheWindowAtItsSize()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("shot.png"));
        const Run run = gallery(
            { name, QStringLiteral("--grab"), png, QStringLiteral("--after"), QStringLiteral("0.2") });
        // Shows the program's standard error as the failure message.
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QImage image(png);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size() / image.devicePixelRatio(), size);
    }

    void refusesWhatItCannotShow_data()
    {
        // Each row is one kind of misuse: an unknown name, no name, two names, a missing media
        // folder, and an unparseable delay.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown name") << QStringList { QStringLiteral("NoSuchPreview") };
        QTest::newRow("no name") << QStringList {};
        QTest::newRow("two names") << QStringList { QStringLiteral("LoginView"),
            QStringLiteral("LoginView") };
        QTest::newRow("missing media folder") << QStringList { QStringLiteral("LoginView"),
            QStringLiteral("--media"), QStringLiteral("/nonexistent/zelox") };
        QTest::newRow("bad delay") << QStringList { QStringLiteral("LoginView"), QStringLiteral("--grab"),
            QStringLiteral("x.png"), QStringLiteral("--after"), QStringLiteral("soon") };
    }

    void refusesWhatItCannotShow()
    {
        QFETCH(QStringList, arguments);
        const Run run = gallery(arguments);
        // Exit code 2 sets refusals apart from 0 for success and -1 for a timeout or crash in
        // gallery().
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!run.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestGallery)
#include "TestGallery.moc"
