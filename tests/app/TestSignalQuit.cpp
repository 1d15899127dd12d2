// The app, run as its launcher runs it against the stand-in, quits on SIGTERM, SIGINT and SIGHUP
// as closing its window does: the run under way is called off and logged as cancelled, no
// temporary is left, and the process exits with status 0. A process started with SIGINT ignored
// (a background job) or SIGHUP ignored (nohup) keeps ignoring it; signals that come during the
// quit change nothing.
//
// The app runs in a child process of its own: the launcher for the idle app, and for the app at
// work this program itself, which calls the app's entry function and, from inside, signs in,
// opens a new project and adds clips through the window, as a person does.
#include "app/RootContent.h"
#include "service/edit/MovieName.h"
#include "service/edit/fit/FitConfig.h"
#include "support/MediaFixtures.h"
#include "support/StandinServer.h"
#include "view/common/CustomTextField.h"
#include "view/common/ProgressView.h"
#include "view/edit/EditView.h"
#include "view/edit/Toolbox.h"
#include "view/project/CombinedProjectList.h"
#include "view/project/ProjectCard.h"
#include "view/project/ProjectCreateCard.h"
#include "view/project/ProjectListView.h"
#include "view/project/ProjectRow.h"
#include "view/user/LoginView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <unistd.h>

extern "C" int __debug_main_executable_dylib_entry_point(int argc, char** argv);

namespace {
// The argument that makes this program the app at work; the clips to add follow it.
const char* const AT_WORK = "--app-at-work";

// Files named `prefix`… being written under `folder` (a writer's hidden temporary).
bool writing(const QString& folder, const QString& prefix = {})
{
    return QDirIterator(folder, { QLatin1Char('.') + prefix + QLatin1Char('*') }, QDir::Files | QDir::Hidden,
        QDirIterator::Subdirectories)
        .hasNext();
}

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// ---- Inside the app at work ----

QStringList clipsToAdd;

RootContent* rootContent()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* root = qobject_cast<RootContent*>(widget))
            return root;
    return nullptr;
}

template <typename Screen> Screen* shown()
{
    RootContent* root = rootContent();
    return root ? qobject_cast<Screen*>(root->currentScreen()) : nullptr;
}

// One step of the way through the window, each time the screen is ready for it: sign in, create a
// project, open it, add the clips. True once the clips are added.
bool nextStep()
{
    static bool codeAsked = false;
    static bool signInPressed = false;
    static bool created = false;
    static bool opened = false;
    if (LoginView* login = shown<LoginView>()) {
        if (!codeAsked) {
            login->mobileField()->entry()->setFocus();
            QTest::keyClicks(login->mobileField()->entry(), StandinServer::TEST_MOBILE);
            QTest::mouseClick(login->codeButton(), Qt::LeftButton);
            login->codeField()->entry()->setFocus();
            QTest::keyClicks(login->codeField()->entry(), StandinServer::Options().smsCode);
            QTest::mouseClick(
                login->agreementBox(), Qt::LeftButton, {}, login->agreementBox()->rect().center());
            codeAsked = true;
        } else if (!signInPressed && login->codeButton()->text().endsWith(QLatin1Char('s'))) {
            // The code was sent: its button counts down.
            QTest::mouseClick(login->signInButton(), Qt::LeftButton);
            signInPressed = true;
        }
        return false;
    }
    if (ProjectListView* list = shown<ProjectListView>()) {
        if (list->spinner()->isVisible() || list->grid()->rows().isEmpty())
            return false;
        ProjectRow* row = list->grid()->rows().first();
        if (!created) {
            QTest::mouseClick(row->createCard(), Qt::LeftButton);
            created = true;
        } else if (!opened && !row->cards().isEmpty()) {
            QTest::mouseDClick(row->cards().first(), Qt::LeftButton, {}, QPoint(98, 98));
            opened = true;
        }
        return false;
    }
    if (EditView* edit = shown<EditView>()) {
        edit->toolbox()->setChooseFiles([](QWidget*, Toolbox::Chosen chosen) {
            QList<QUrl> urls;
            for (const QString& clip : clipsToAdd)
                urls << QUrl::fromLocalFile(clip);
            chosen(urls);
        });
        QTest::mouseClick(edit->toolbox()->addMediaButton(), Qt::LeftButton);
        return true;
    }
    return false;
}

// Runs as the app's Qt application is made: walks through the window once the event loop runs.
void driveTheWindow()
{
    auto* steps = new QTimer(QCoreApplication::instance());
    steps->setInterval(100);
    QObject::connect(steps, &QTimer::timeout, steps, [steps] {
        if (nextStep())
            steps->deleteLater();
    });
    steps->start();
}
} // namespace

class TestSignalQuit : public QObject {
    Q_OBJECT

    // A home of the child's own, so its settings, logs and media folders are fresh.
    struct Child {
        QTemporaryDir home;
        QProcess process;

        Child(const StandinServer& server, const QList<int>& ignoredAtStart = {})
        {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            const QString dir = home.path();
            env.insert(QStringLiteral("HOME"), dir);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/.config"));
            env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/.local/share"));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), dir + QStringLiteral("/.cache"));
            env.insert(QStringLiteral("ZELOX_API_BASE_URL"), server.baseUrl());
            env.insert(QStringLiteral("ZELOX_OSS_ENDPOINT"), server.storageEndpoint());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            process.setProcessEnvironment(env);
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.setStandardOutputFile(QProcess::nullDevice());
            if (!ignoredAtStart.isEmpty()) {
                process.setChildProcessModifier([ignoredAtStart] {
                    for (const int number : ignoredAtStart)
                        ::signal(number, SIG_IGN);
                });
            }
        }
        ~Child()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(30'000);
            }
        }

        QString documents() const { return home.filePath(QStringLiteral("Documents")); }
        QString bizLog() const { return home.filePath(QStringLiteral("Documents/Logs/biz.log")); }
        // The owner has opened its logs: the app takes the signals by then.
        bool started() const { return QFileInfo::exists(bizLog()); }
        void signal(int number) const { QCOMPARE(::kill(pid_t(process.processId()), number), 0); }
    };

    static QString launcher()
    {
        return QDir(qEnvironmentVariable("ZELOX_BUILD_DIR")).filePath(QStringLiteral("zelox"));
    }

private slots:
    void quitsOnTheSignal_data()
    {
        QTest::addColumn<QList<int>>("ignoredAtStart");
        QTest::addColumn<QList<int>>("signalsSent");
        QTest::addColumn<QString>("quitOn");
        QTest::newRow("SIGTERM") << QList<int> {} << QList<int> { SIGTERM } << "SIGTERM";
        QTest::newRow("SIGINT") << QList<int> {} << QList<int> { SIGINT } << "SIGINT";
        QTest::newRow("SIGHUP") << QList<int> {} << QList<int> { SIGHUP } << "SIGHUP";
        // The ignored signal is dropped before the SIGTERM comes: one taken would be read first.
        QTest::newRow("SIGINT ignored at start")
            << QList<int> { SIGINT } << QList<int> { SIGINT, SIGTERM } << "SIGTERM";
        QTest::newRow("SIGHUP ignored at start")
            << QList<int> { SIGHUP } << QList<int> { SIGHUP, SIGTERM } << "SIGTERM";
    }
    void quitsOnTheSignal()
    {
        QFETCH(QList<int>, ignoredAtStart);
        QFETCH(QList<int>, signalsSent);
        QFETCH(QString, quitOn);
        StandinServer server;
        Child child(server, ignoredAtStart);
        child.process.start(launcher(), {});
        QVERIFY2(child.process.waitForStarted(30'000), qPrintable(child.process.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(child.started(), 30'000);
        for (const int number : signalsSent)
            child.signal(number);
        QTRY_COMPARE_WITH_TIMEOUT(child.process.state(), QProcess::NotRunning, 30'000);
        QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process.exitCode(), 0);
        const QString log = fileText(child.bizLog());
        QVERIFY2(log.contains(QStringLiteral("[BIZ-APP] quit on ") + quitOn), qPrintable(log));
        QCOMPARE(log.count(QStringLiteral(" quit on ")), 1);
    }

    // Signals that keep coming once the quit has begun, until the process has ended, change
    // nothing: the quit goes on to its end and the status stays 0.
    void laterSignalsChangeNothing()
    {
        StandinServer server;
        Child child(server);
        child.process.start(launcher(), {});
        QVERIFY2(child.process.waitForStarted(30'000), qPrintable(child.process.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(child.started(), 30'000);
        child.signal(SIGTERM);
        // Signals pending together are taken lowest number first (SIGHUP before SIGTERM): the later
        // ones wait until the child has taken the first, which it logs at once. The file is
        // polled without processEvents(), so the child cannot be reaped meanwhile.
        const QDeadlineTimer taken(30'000);
        while (!fileText(child.bizLog()).contains(QStringLiteral(" quit on ")) && !taken.hasExpired())
            ::usleep(1'000);
        const int later[] = { SIGTERM, SIGINT, SIGHUP };
        // The state is looked at before each signal and changes only in processEvents(), once the
        // child has been reaped: no signal goes to a process id that is no longer its.
        const QDeadlineTimer limit(60'000);
        for (int sent = 0; child.process.state() != QProcess::NotRunning && !limit.hasExpired(); ++sent) {
            const auto pid = pid_t(child.process.processId());
            QVERIFY(pid > 0);
            ::kill(pid, later[sent % 3]);
            QCoreApplication::processEvents();
            ::usleep(200);
        }
        QCOMPARE(child.process.state(), QProcess::NotRunning);
        QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process.exitCode(), 0);
        const QString log = fileText(child.bizLog());
        QVERIFY2(log.contains(QStringLiteral("[BIZ-APP] quit on SIGTERM")), qPrintable(log));
        QCOMPARE(log.count(QStringLiteral(" quit on ")), 1);
    }

    // SIGTERM while the clips are fitted: the addition is called off and says so, and what was
    // being written is gone.
    void quitsInOrderDuringWork()
    {
        QTemporaryDir media;
        QStringList clips;
        for (int i = 0; i < 4; ++i) {
            clips << media.filePath(QStringLiteral("clip%1.mp4").arg(i));
            QVERIFY(MediaFixtures::makeVideo(clips.last(), { .size = QSize(640, 360), .seconds = 10.0 }));
        }
        StandinServer server;
        Child child(server);
        child.process.start(QCoreApplication::applicationFilePath(), QStringList { AT_WORK } + clips);
        QVERIFY2(child.process.waitForStarted(30'000), qPrintable(child.process.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(writing(child.documents(), FitConfig::FIT_FILE_PREFIX)
                || child.process.state() == QProcess::NotRunning,
            120'000);
        QCOMPARE(child.process.state(), QProcess::Running);
        child.signal(SIGTERM);
        QTRY_COMPARE_WITH_TIMEOUT(child.process.state(), QProcess::NotRunning, 60'000);
        QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process.exitCode(), 0);
        const QString log = fileText(child.bizLog());
        QVERIFY2(log.contains(QStringLiteral("[BIZ-APP] quit on SIGTERM")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("[BIZ-EDIT] add media cancelled")), qPrintable(log));
        QVERIFY(!writing(child.documents()));
        QVERIFY(!writing(child.home.filePath(QStringLiteral("Videos"))));
        QVERIFY(QDir(child.home.filePath(QStringLiteral("Videos/ZeloX")))
                    .entryList({ MovieName::prefix + QLatin1Char('*') }, QDir::Files)
                    .isEmpty());
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], AT_WORK) == 0) {
        for (int i = 2; i < argc; ++i)
            clipsToAdd << QString::fromLocal8Bit(argv[i]);
        qAddPreRoutine(driveTheWindow);
        char* appArgs[] = { argv[0], nullptr };
        return __debug_main_executable_dylib_entry_point(1, appArgs);
    }
    QApplication app(argc, argv);
    TestSignalQuit test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSignalQuit.moc"
