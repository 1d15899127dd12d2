// The local stand-in for the API server and the object-storage service.
//   zelox-standin --data DIR [--port N] [--sms-code CODE] [--sts-ttl SECONDS] [--session-ttl SECONDS]
// Prints "listening on http://127.0.0.1:<port>" once it serves, and every SMS code it issues.
// ZELOX_STANDIN_ENDLESS=FILE: paths (one a line, e.g. /api/v0/project/list) whose requests are
// answered 200 with a body that never ends; the file is read at every request.
#include "Standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

namespace {
int fail(const QString& message)
{
    std::fprintf(stderr, "zelox-standin: %s\n", message.toLocal8Bit().constData());
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    // A caller that goes before its answer is written whole (an aborted request) must not end the
    // server: its write fails instead of raising SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local stand-in for the ZeloX API server and object storage."));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"),
        QStringLiteral("Folder that keeps users, projects and objects."), QStringLiteral("dir"));
    const QCommandLineOption port(QStringLiteral("port"),
        QStringLiteral("Port on 127.0.0.1 (0: a free one)."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption smsCode(QStringLiteral("sms-code"),
        QStringLiteral("Issue this SMS code every time instead of a random one."), QStringLiteral("code"));
    const QCommandLineOption stsTtl(QStringLiteral("sts-ttl"),
        QStringLiteral("Lifetime of temporary storage credentials in seconds."), QStringLiteral("seconds"),
        QStringLiteral("3600"));
    const QCommandLineOption sessionTtl(QStringLiteral("session-ttl"),
        QStringLiteral("Lifetime of a sign-in session in seconds."), QStringLiteral("seconds"),
        QString::number(30 * 24 * 3600));
    parser.addOptions({ data, port, smsCode, stsTtl, sessionTtl });
    parser.process(app);

    Standin::Options options;
    options.dataDir = parser.value(data);
    if (options.dataDir.isEmpty())
        return fail(QStringLiteral("--data is required"));
    options.fixedSmsCode = parser.value(smsCode);
    options.endlessPathsFile = qEnvironmentVariable("ZELOX_STANDIN_ENDLESS");
    bool ok = false;
    options.stsLifetimeSeconds = parser.value(stsTtl).toInt(&ok);
    if (!ok || options.stsLifetimeSeconds <= 0)
        return fail(QStringLiteral("--sts-ttl must be a positive number of seconds"));
    options.sessionLifetimeSeconds = parser.value(sessionTtl).toInt(&ok);
    if (!ok || options.sessionLifetimeSeconds <= 0)
        return fail(QStringLiteral("--session-ttl must be a positive number of seconds"));
    const int wanted = parser.value(port).toInt(&ok);
    if (!ok || wanted < 0 || wanted > 65535)
        return fail(QStringLiteral("--port must be a port number"));

    Standin standin(options);
    const auto bound = standin.bind(wanted);
    if (!bound)
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(wanted));
    std::printf("[standin] listening on http://127.0.0.1:%d (data: %s)\n", *bound,
        options.dataDir.toLocal8Bit().constData());
    std::fflush(stdout);
    standin.serve();
    return 0;
}
