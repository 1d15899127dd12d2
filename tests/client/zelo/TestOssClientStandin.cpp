// The storage client end to end against the stand-in server: sign-in, credentials, upload,
// download, presigned addresses, another user, and no secret left in a log or the settings file
// after a sign-in, a credential fetch, an upload and a frame description.
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "client/zelo/OssV4Signer.h"
#include "support/StandinClients.h"
#include "support/TaskRunner.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace {
// Returns an empty array when the file cannot be opened, so a missing file never matches expected
// content, and the non-empty checks further down catch it.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Fixture = StandinClients;
} // namespace

class TestOssClientStandin : public QObject {
    Q_OBJECT
private slots:
    // Signs one user in, uploads a 200 KiB frame, downloads it by name and through a presigned
    // address, then signs a second user in and uploads under that user's prefix.
    void storesFetchesAndSharesObjects()
    {
        Fixture f;
        const LoginResponse user = f.server.signIn(f.session);
        const QByteArray frame(200 * 1024, 'f');
        QList<double> progress;
        // pubObject takes a name relative to the user and returns the full key with the user id in
        // front: an id "u1" gives "u1/P1/SMPL_clip 1.jpg". The blank in the name must come back
        // unchanged in the key and in the download.
        const QString key = TaskRunner::run(f.oss.pubObject(
            QStringLiteral("P1/SMPL_clip 1.jpg"), frame, [&](double p) { progress.append(p); }));
        QCOMPARE(key, user.id + QStringLiteral("/P1/SMPL_clip 1.jpg"));
        // The last progress report must be exactly 1.0, so a finished upload always reports
        // completion.
        QCOMPARE(progress.last(), 1.0);

        const QString target = f.dir.filePath(QStringLiteral("copy.jpg"));
        // getObject takes the relative name, not the key that pubObject returned, and writes the
        // bytes to the target path.
        QVERIFY(TaskRunner::run(f.oss.getObject(QStringLiteral("P1/SMPL_clip 1.jpg"), target)));
        QCOMPARE(readFile(target), frame);
        // A name that was never uploaded makes getObject return false, and the next check requires
        // that no file is left at the target path.
        QVERIFY(!TaskRunner::run(
            f.oss.getObject(QStringLiteral("P1/none.jpg"), f.dir.filePath(QStringLiteral("none")))));
        QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("none"))));

        // The presigned address is readable by anyone who holds it, without credentials.
        QNetworkAccessManager manager;
        // getObjectUrl takes the full key. The plain manager sends no session headers, so a 200
        // here shows the query alone authorizes the read.
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(f.oss.getObjectUrl(key)))));
        // qWaitFor keeps the event loop running so the reply can finish, and gives up after 30
        // seconds.
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 30'000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->readAll(), frame);

        // Another user gets their own credentials: the first user's would be refused for this prefix.
        const LoginResponse other = f.server.signIn(f.session, QStringLiteral("13900139000"));
        QCOMPARE(TaskRunner::run(f.oss.pubObject(QStringLiteral("P2/x.jpg"), "x")),
            other.id + QStringLiteral("/P2/x.jpg"));
        QCOMPARE(f.oss.workspace()->prefix, other.id);
        // Two credential fetches, one per user, show the first user's credentials were not reused
        // after the switch.
        QCOMPARE(f.server.output().count(QStringLiteral("/storage/oss/stsCredential -> 200")), 2);
    }

    // Produces each kind of secret (session token, storage credentials, a signed address, an SMS
    // code), then searches both logs and the settings file for each of them, as written and with
    // JSON slash escaping.
    void noSecretReachesALogOrTheSettingsFile()
    {
        Fixture f;
        const LoginResponse user = f.server.signIn(f.session);
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(Qt::green);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        frame.save(&buffer, "JPEG");
        const QString key = TaskRunner::run(f.oss.pubObject(QStringLiteral("P1/a.jpg"), jpeg));
        QVERIFY(!key.isEmpty());
        // The planning service gets a presigned address, which carries a signature and the token.
        const QString address = f.oss.getObjectUrl(key);
        QVERIFY(!TaskRunner::run(NarvoClient(f.api).recoSmpl({ address })).content.isEmpty());

        // The credential record is cached as JSON in the secret store under "STS_TOKEN_" followed
        // by the user id.
        const auto cached = f.secrets.value(QStringLiteral("STS_TOKEN_") + user.id);
        QVERIFY(cached);
        const QJsonObject record = QJsonDocument::fromJson(cached->toUtf8()).object();
        const QString securityToken = record.value(QStringLiteral("securityToken")).toString();
        // The security token is also listed in its encoded form, because that is how it appears
        // inside a presigned query.
        const QStringList secrets { user.sessionToken,
            record.value(QStringLiteral("accessKeySecret")).toString(), securityToken,
            QString::fromLatin1(OssV4Signer::uriEncode(securityToken, false)),
            QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("x-oss-signature")), f.server.smsCode() };
        // A secret of fewer than 6 characters could turn up in the text by chance, and the absence
        // checks below would then mean nothing.
        for (const QString& secret : secrets)
            QVERIFY(secret.size() >= 6);

        // sync writes the settings to disk so that reading the file below sees the current values.
        f.settings.sync();
        const QString logs = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                 .filePath(QStringLiteral("Logs"));
        const QByteArray clientLog = readFile(QDir(logs).filePath(QStringLiteral("client.log")));
        // These hits prove the log really holds the requests. The masked signature shows the query
        // was redacted, not left out.
        QVERIFY(clientLog.contains("/storage/oss/stsCredential"));
        QVERIFY(clientLog.contains("/users/loginByMobileSms"));
        QVERIFY(clientLog.contains("x-oss-signature=***"));
        const QList<std::pair<QString, QByteArray>> files { { QStringLiteral("client.log"), clientLog },
            { QStringLiteral("biz.log"), readFile(QDir(logs).filePath(QStringLiteral("biz.log"))) },
            { QStringLiteral("settings"), readFile(f.settings.fileName()) } };
        for (const auto& [name, text] : files) {
            // A file that is empty or was never written would pass every absence check, so each
            // one must have content.
            QVERIFY2(!text.isEmpty(), qPrintable(name));
            for (QString secret : secrets) {
                QVERIFY2(
                    !text.contains(secret.toUtf8()), qPrintable(name + QStringLiteral(" holds a secret")));
                // The logs write "/" inside JSON strings as "\/".
                secret.replace(QLatin1Char('/'), QStringLiteral("\\/"));
                QVERIFY2(
                    !text.contains(secret.toUtf8()), qPrintable(name + QStringLiteral(" holds a secret")));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestOssClientStandin)
#include "TestOssClientStandin.moc"
