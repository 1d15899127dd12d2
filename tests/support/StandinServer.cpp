#include "support/StandinServer.h"

#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/zelo/UserClient.h"
#include "support/TaskRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

namespace {
// Bounds both the launch and the wait for the port announcement, in milliseconds.
constexpr int START_TIMEOUT_MS = 10'000;

QString standinProgram()
{
    // The runner's setting wins; the folder search below is used only when it is empty or unset.
    const QString buildDir = qEnvironmentVariable("ZELOX_BUILD_DIR");
    if (!buildDir.isEmpty())
        return QDir(buildDir).filePath(QStringLiteral("zelox-standin"));
    // Run by hand: look for it above the test's own folder.
    QDir dir(QCoreApplication::applicationDirPath());
    // Walks from the test binary's folder up to the root; cdUp() returns false at the root, which
    // ends the loop and leads to the throw.
    do {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("zelox-standin"))))
            return dir.filePath(QStringLiteral("zelox-standin"));
    } while (dir.cdUp());
    throw std::runtime_error("StandinServer: zelox-standin not found; set ZELOX_BUILD_DIR");
}
} // namespace

StandinServer::StandinServer()
    : StandinServer(Options())
{
}

StandinServer::StandinServer(Options options)
    : m_options(std::move(options))
{
    // The folder is created when m_dataDir is constructed, so a failure there is reported before
    // any process starts.
    if (!m_dataDir.isValid())
        throw std::runtime_error("StandinServer: cannot make a data folder");
    start();
}

StandinServer::~StandinServer()
{
    stop();
}

void StandinServer::start()
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Cleared first so an endless-paths value in the test's own environment never reaches a server
    // whose options name none.
    environment.remove(QStringLiteral("ZELOX_STANDIN_ENDLESS"));
    if (!m_options.endlessPathsFile.isEmpty())
        environment.insert(QStringLiteral("ZELOX_STANDIN_ENDLESS"), m_options.endlessPathsFile);
    m_process->setProcessEnvironment(environment);
    m_process->start(standinProgram(),
        { QStringLiteral("--data"), m_dataDir.path(), QStringLiteral("--port"), QStringLiteral("0"),
            QStringLiteral("--sms-code"), m_options.smsCode, QStringLiteral("--sts-ttl"),
            QString::number(m_options.stsLifetimeSeconds), QStringLiteral("--session-ttl"),
            QString::number(m_options.sessionLifetimeSeconds) });
    if (!m_process->waitForStarted(START_TIMEOUT_MS))
        throw std::runtime_error("StandinServer: cannot start " + standinProgram().toStdString());

    static const QRegularExpression listening(QStringLiteral(R"(listening on http://127\.0\.0\.1:(\d+))"));
    const QDeadlineTimer deadline(START_TIMEOUT_MS);
    // Only output printed after this point is searched, so after restart() the old port's
    // announcement in m_output is not matched again.
    const qsizetype earlierOutput = output().size();
    m_port = 0;
    // Each wake-up searches all output since earlierOutput, so an announcement split across two
    // reads still matches once it is complete.
    while (m_port == 0) {
        if (deadline.hasExpired() || !m_process->waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            throw std::runtime_error("StandinServer: no port announced; output: " + output().toStdString());
        if (const auto match = listening.match(output().mid(earlierOutput)); match.hasMatch())
            m_port = match.captured(1).toInt();
    }
}

void StandinServer::stop()
{
    if (!m_process)
        return;
    m_process->terminate();
    // The process gets 3 s to exit after the polite signal, then it is killed and given another 3
    // s.
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    // Drains the last output into m_output before the process object is destroyed.
    output();
    m_process.reset();
}

void StandinServer::restart()
{
    stop();
    start();
}

QString StandinServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString StandinServer::storageEndpoint() const
{
    return baseUrl();
}

QString StandinServer::dataDir() const
{
    return m_dataDir.path();
}

QString StandinServer::output()
{
    if (m_process)
        m_output += QString::fromUtf8(m_process->readAll());
    return m_output;
}

LoginResponse StandinServer::signIn(SessionManager& session, const QString& mobile) const
{
    NetworkClient api(baseUrl(), session);
    UserClient users(api);
    TaskRunner::run(users.sendSmsCode(mobile));
    LoginResponse login
        = TaskRunner::run(users.loginBySmsCode(QStringLiteral("test-device"), mobile, m_options.smsCode));
    session.saveSession(login.sessionToken, login.id, login.userName, login.mobile);
    return login;
}
