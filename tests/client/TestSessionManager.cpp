/*
 * Tests how SessionManager stores the signed-in user. The token goes only to a secret store, while
 * the other fields go to an INI settings file as loose entries plus an archived UserConfig, and
 * getUserConfig reads them back with guest defaults. init gives each test and data row a fresh
 * settings file. restarted builds a second manager on the same file and secret store and runs
 * loadSecrets as a start-up would. Hand-built archives probe how UserConfig::unarchive refuses
 * malformed bytes, and later tests cover logout, logging, ordered asynchronous writes and
 * owner-only file permissions.
 */
#include "client/MemorySecretStore.h"
#include "client/SessionManager.h"
#include "library/PrivateFile.h"
#include "support/TaskRunner.h"
#include "support/TestLogs.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

namespace {
const QString TOKEN = QStringLiteral("TOKEN-5e1f-secret");

// One record of a hand-built archive; with tag 0 nothing follows the key, so text is ignored.
struct Entry {
    QString key;
    quint8 tag; // 0 absent, 1 text
    QString text;
};

// Writes the layout the tests read back as a UserConfig archive: class name, version, entry count,
// then each key and tag, with text only after tag 1. Pinning the stream version keeps the encoding
// fixed across Qt releases.
QByteArray archiveBytes(const QString& className, quint32 version, const QList<Entry>& entries)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    // The count always matches entries, so a row needing a false count builds its bytes by hand,
    // as the huge-count row does.
    out << className << version << quint32(entries.size());
    for (const Entry& entry : entries) {
        out << entry.key << entry.tag;
        if (entry.tag == 1)
            out << entry.text;
    }
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unopenable file reads as empty bytes, which fails the callers' non-empty and
    // endsWith checks.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Token and mobile are optional so a test can require them absent, as the guest and loose-entry
// cases do.
void compareConfig(const UserConfig& config, const QString& userName, const QString& userId,
    const QString& projectId, const std::optional<QString>& token, const std::optional<QString>& mobile)
{
    QCOMPARE(config.userName(), userName);
    QCOMPARE(config.userId(), userId);
    QCOMPARE(config.projectId(), projectId);
    QCOMPARE(config.sessionToken(), token);
    QCOMPARE(config.mobile(), mobile);
}
} // namespace

class TestSessionManager : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // init draws a new random name for each test and row, because m_dir lasts for the whole class.
    QString m_path;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<MemorySecretStore> m_secrets;
    TestLogs m_logs;
    // Rebuilt by init after m_settings and m_secrets, since its constructor is handed both
    // objects.
    std::unique_ptr<SessionManager> m_session;

    // What another run of the app would see: the settings file read anew, the same secret store.
    std::unique_ptr<SessionManager> restarted(std::unique_ptr<QSettings>& settings)
    {
        // The new manager is handed *settings, so the QSettings goes back through the
        // out-parameter and must outlive the returned manager.
        settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
        auto session = std::make_unique<SessionManager>(*settings, *m_secrets, m_logs.client, m_logs.biz);
        // Without this the token stays unread and isLoggedIn is false, as sessionNeedsItsTokenRead
        // shows.
        TaskRunner::run(session->loadSecrets());
        return session;
    }

private slots:
    void init()
    {
        m_path
            = m_dir.filePath(QStringLiteral("settings-%1.ini").arg(QRandomGenerator::global()->generate()));
        m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
        m_secrets = std::make_unique<MemorySecretStore>();
        m_session = std::make_unique<SessionManager>(*m_settings, *m_secrets, m_logs.client, m_logs.biz);
    }

    // With nothing stored, getUserConfig falls back to guest values, with no token or mobile.
    void nothingStoredGivesTheGuest()
    {
        QVERIFY(!m_session->isLoggedIn());
        compareConfig(
            m_session->getUserConfig(), "ZELO_GUEST", "GUEST", "PROJ_GUEST", std::nullopt, std::nullopt);
    }

    void savedSessionSurvivesARestartWithTheTokenOnlyInTheSecretStore()
    {
        // The arguments are token, user id, user name and mobile; the name mixes Chinese with a
        // comma so non-ASCII text and separators must survive the round trip.
        m_session->saveSession(
            TOKEN, QStringLiteral("u1"), QStringLiteral("小明,a"), QStringLiteral("13800000000"));
        QVERIFY(m_session->isLoggedIn());
        compareConfig(
            m_session->getUserConfig(), "小明,a", "u1", "PROJ_u1", TOKEN, QStringLiteral("13800000000"));
        // The token must be reachable only through the secret store, under sessionTokenKey.
        QCOMPARE(m_secrets->value(SessionManager::sessionTokenKey), TOKEN);

        const QByteArray file = readFile(m_path);
        QVERIFY(!file.isEmpty());
        // Checked on the raw file bytes as well as through QSettings, so the token may appear
        // neither as a key nor inside any value.
        QVERIFY(!file.contains(TOKEN.toUtf8()));
        QVERIFY(!m_settings->contains(SessionManager::sessionTokenKey));
        const auto archived
            = UserConfig::unarchive(m_settings->value(SessionManager::configKey).toByteArray());
        QVERIFY(archived);
        // The archived UserConfig is kept without its token, yet getUserConfig above still reports
        // TOKEN, so the token is joined in from elsewhere.
        QVERIFY(!archived->sessionToken());

        std::unique_ptr<QSettings> settings;
        const auto session = restarted(settings);
        QVERIFY(session->isLoggedIn());
        compareConfig(
            session->getUserConfig(), "小明,a", "u1", "PROJ_u1", TOKEN, QStringLiteral("13800000000"));
    }

    void sessionNeedsItsTokenRead()
    {
        m_session->saveSession(TOKEN, QStringLiteral("u1"), QStringLiteral("n"), QStringLiteral("m"));
        // A second manager on the same settings and secret store, before loadSecrets runs.
        SessionManager session(*m_settings, *m_secrets, m_logs.client, m_logs.biz);
        QVERIFY(!session.isLoggedIn()); // before the start-up check reads the secret store
        TaskRunner::run(session.loadSecrets());
        QVERIFY(session.isLoggedIn());
    }

    void savedTextsComeBackAsTexts_data()
    {
        // The rows are texts an encoding could misread: leading zeros that look numeric, the
        // "@Invalid()" form INI settings use for typed values, quotes with a backslash, and a line
        // feed.
        QTest::addColumn<QString>("text");
        QTest::newRow("comma") << QStringLiteral("a, b");
        QTest::newRow("at sign") << QStringLiteral("@Invalid()");
        QTest::newRow("digits") << QStringLiteral("0012345678901234567890");
        QTest::newRow("quotes and backslash") << QStringLiteral("\"x\\y\"");
        QTest::newRow("line feed") << QStringLiteral("a\nb");
    }

    void savedTextsComeBackAsTexts()
    {
        QFETCH(QString, text);
        // The same text serves as user id, user name and mobile, so the project id must come back
        // as "PROJ_" plus that text.
        m_session->saveSession(TOKEN, text, text, text);
        std::unique_ptr<QSettings> settings;
        const auto session = restarted(settings);
        QVERIFY(session->isLoggedIn());
        compareConfig(session->getUserConfig(), text, text, QStringLiteral("PROJ_") + text, TOKEN, text);
        // With the archive gone, getUserConfig must rebuild the same values from the loose entries
        // alone.
        settings->remove(SessionManager::configKey); // the loose entries alone
        compareConfig(session->getUserConfig(), text, text, QStringLiteral("PROJ_") + text, TOKEN, text);
    }

    void anEmptyEntryMeansSignedOut_data()
    {
        QTest::addColumn<QStringList>("session"); // token, user id, user name, mobile
        QTest::newRow("mobile") << QStringList { TOKEN, "u1", "n", "" };
        QTest::newRow("token") << QStringList { "", "u1", "n", "m" };
        QTest::newRow("user name") << QStringList { TOKEN, "u1", "", "m" };
    }

    void anEmptyEntryMeansSignedOut()
    {
        QFETCH(QStringList, session);
        // The row's order matches saveSession's parameters: token, user id, user name, mobile.
        m_session->saveSession(session[0], session[1], session[2], session[3]);
        // An empty token, user name or mobile makes isLoggedIn false, even though saveSession ran.
        QVERIFY(!m_session->isLoggedIn());
        // The archived record still comes back, empty texts as they were.
        compareConfig(m_session->getUserConfig(), session[2], "u1", "PROJ_u1", session[0], session[3]);
    }

    void archiveAloneIsNotASession()
    {
        m_session->saveSession(TOKEN, QStringLiteral("u1"), QStringLiteral("n"), QStringLiteral("m"));
        for (const QString& key :
            { SessionManager::userIdKey, SessionManager::userNameKey, SessionManager::mobileKey })
            m_settings->remove(key);
        // isLoggedIn needs the loose entries, so it is false even though the archive and the token
        // remain, while getUserConfig still answers from the archive.
        QVERIFY(!m_session->isLoggedIn());
        compareConfig(m_session->getUserConfig(), "n", "u1", "PROJ_u1", TOKEN, QStringLiteral("m"));
    }

    void looseEntriesAreTakenAsTheyAre()
    {
        // An empty user name is kept as empty rather than replaced by the guest name.
        m_settings->setValue(SessionManager::userNameKey, QString(""));
        m_settings->setValue(SessionManager::userIdKey, QStringLiteral("u9"));
        compareConfig(m_session->getUserConfig(), "", "u9", "PROJ_u9", std::nullopt, std::nullopt);
        m_settings->setValue(SessionManager::userIdKey, 42); // not a text: counts as missing
        // The user id falls back to GUEST and the project id follows it, while the empty name
        // stays.
        compareConfig(m_session->getUserConfig(), "", "GUEST", "PROJ_GUEST", std::nullopt, std::nullopt);
    }

    void archiveKeysMayBeMissing()
    {
        m_settings->setValue(SessionManager::configKey,
            archiveBytes(
                "UserConfig", 1, { { "userName", 1, "n" }, { "userId", 1, "u1" }, { "mobile", 0, {} } }));
        // The archive has no projectId entry, so the project id comes back empty rather than
        // derived from u1; tag 0 makes mobile absent.
        compareConfig(m_session->getUserConfig(), "n", "u1", "", std::nullopt, std::nullopt);
    }

    void unreadableArchiveFallsBackToTheEntries_data()
    {
        // Each row must be refused as a whole, leaving the loose entries set in the test to supply
        // the values.
        QTest::addColumn<QVariant>("stored");
        const QList<Entry> good { { "userName", 1, "archived" }, { "userId", 1, "a1" },
            { "projectId", 1, "PROJ_a1" } };
        const QByteArray valid = archiveBytes("UserConfig", 1, good);
        QTest::newRow("another class") << QVariant(archiveBytes("UserConfigX", 1, good));
        QTest::newRow("another version") << QVariant(archiveBytes("UserConfig", 2, good));
        // Tag 7 is neither 0 nor 1.
        QTest::newRow("unknown tag") << QVariant(archiveBytes("UserConfig", 1, { { "userName", 7, "x" } }));
        // Drops the last 3 bytes, cutting into the final entry.
        QTest::newRow("cut short") << QVariant(valid.left(valid.size() - 3));
        QTest::newRow("trailing bytes") << QVariant(valid + "x");
        QByteArray huge;
        QDataStream hugeOut(&huge, QIODevice::WriteOnly);
        // Claims 0xffffffff entries but holds one; the reader must refuse it when the data runs
        // out.
        hugeOut << QStringLiteral("UserConfig") << quint32(1) << quint32(0xffffffff)
                << QStringLiteral("userName") << quint8(1) << QStringLiteral("h");
        QTest::newRow("huge count") << QVariant(huge);
        QTest::newRow("empty") << QVariant(QByteArray());
        // A text value where the archive expects bytes.
        QTest::newRow("text instead of data") << QVariant(QStringLiteral("UserConfig"));
        QByteArray random(512, Qt::Uninitialized);
        // Seed 7 makes the 512 bytes, filled as 128 32-bit words, the same on every run.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
        QTest::newRow("random bytes") << QVariant(random);
        QByteArray variants;
        QDataStream out(&variants, QIODevice::WriteOnly);
        // A valid header followed by a QVariantMap in place of the entry count and entries.
        out << QStringLiteral("UserConfig") << quint32(1) << QVariantMap { { "userName", "v" } };
        QTest::newRow("variant map") << QVariant(variants);
    }

    void unreadableArchiveFallsBackToTheEntries()
    {
        QFETCH(QVariant, stored);
        m_settings->setValue(SessionManager::userNameKey, QStringLiteral("loose"));
        m_settings->setValue(SessionManager::userIdKey, QStringLiteral("l1"));
        m_settings->setValue(SessionManager::configKey, stored);
        // Only the loose entries count: no token and no mobile come back.
        compareConfig(m_session->getUserConfig(), "loose", "l1", "PROJ_l1", std::nullopt, std::nullopt);
    }

    void randomArchivesNeverCrash()
    {
        const QByteArray valid
            = archiveBytes("UserConfig", 1, { { "userName", 1, "n" }, { "mobile", 1, "m" } });
        QRandomGenerator random(11);
        // Over 2000 rounds with seed 11, each round overwrites 1 to 4 bytes of a valid archive and
        // also parses a random prefix. The results are ignored, so the test only requires that
        // parsing never crashes or hangs.
        for (int i = 0; i < 2000; ++i) {
            QByteArray bytes = valid;
            for (int flips = 1 + random.bounded(4); flips > 0; --flips)
                bytes[random.bounded(bytes.size())] = char(random.bounded(256));
            UserConfig::unarchive(bytes);
            UserConfig::unarchive(bytes.left(random.bounded(bytes.size())));
        }
    }

    void logoutRemovesEverythingAndAnnouncesItOnce()
    {
        m_session->saveSession(TOKEN, QStringLiteral("u1"), QStringLiteral("n"), QStringLiteral("m"));
        QSignalSpy logouts(m_session.get(), &SessionManager::userDidLogout);
        QSignalSpy logins(m_session.get(), &SessionManager::userDidLogin);

        // The spies set up before this call count the signals it emits.
        m_session->logout();

        QCOMPARE(logouts.size(), 1);
        QCOMPARE(logins.size(), 0);
        QVERIFY(!m_session->isLoggedIn());
        // The token must be removed from the secret store, not just from the manager.
        QVERIFY(!m_secrets->value(SessionManager::sessionTokenKey));
        compareConfig(
            m_session->getUserConfig(), "ZELO_GUEST", "GUEST", "PROJ_GUEST", std::nullopt, std::nullopt);
        QSettings reread(m_path, QSettings::IniFormat);
        // The reread file must hold no keys at all, neither the archive nor any loose entry.
        QCOMPARE(reread.allKeys(), QStringList());
    }

    void savingLogsTheUserName()
    {
        const QString log = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
            + QStringLiteral("/Logs/biz.log");
        m_session->saveSession(TOKEN, QStringLiteral("u1"), QStringLiteral("名字"), QStringLiteral("m"));
        const QByteArray text = readFile(log);
        // Checked right after saveSession returns, so the line must be written before it returns
        // and be the last in the file.
        QVERIFY(text.endsWith(QStringLiteral("[BIZ-USER] saved session for user: 名字\n").toUtf8()));
        // The token must never reach the log.
        QVERIFY(!text.contains(TOKEN.toUtf8()));
    }

    // Writes run off the main thread one after another in the order asked, reach the file, and
    // the session's own settings read them; a file that cannot be written yields false.
    void settingsWritesLandInOrderAndAreChecked()
    {
        // All three writes are issued before any is awaited; each sets "k" (to 1, an invalid
        // QVariant, then 3) and its own key k0, k1 or k2 to its index.
        std::vector<QCoro::Task<bool>> writes;
        for (const QVariant& value : { QVariant(1), QVariant(), QVariant(3) }) {
            QList<SessionManager::SettingsChange> changes;
            changes.append({ QStringLiteral("k"), value });
            // writes.size() is 0, 1 and 2 on the three rounds, naming the key and giving its
            // value.
            changes.append({ QStringLiteral("k%1").arg(writes.size()), int(writes.size()) });
            writes.push_back(m_session->writeSettings(std::move(changes)));
        }
        for (QCoro::Task<bool>& write : writes)
            QVERIFY(TaskRunner::run(std::move(write)));
        // "k" ends as 3 only if the writes landed in the order asked, the last one winning.
        QCOMPARE(m_settings->value(QStringLiteral("k")).toInt(), 3);
        const QByteArray text = readFile(m_path);
        for (const char* entry : { "k=3", "k0=0", "k1=1", "k2=2" })
            QVERIFY2(text.contains(entry), entry);
        std::unique_ptr<QSettings> settings;
        // A manager built on a freshly opened file must read what the writes left.
        QCOMPARE(restarted(settings)->settings().value(QStringLiteral("k2")).toInt(), 2);

        // A file under a plain file cannot be written, not even by the root user.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The directory for this path is a plain file, so the settings file can never be created.
        QSettings unwritable(blocker.fileName() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        SessionManager session(unwritable, *m_secrets, m_logs.client, m_logs.biz);
        QList<SessionManager::SettingsChange> changes;
        changes.append({ QStringLiteral("k"), 1 });
        // writeSettings must report the failure as false rather than throwing.
        QVERIFY(!TaskRunner::run(session.writeSettings(std::move(changes))));
    }

    void settingsFileIsReadableByItsOwnerOnly()
    {
        // The app's own file, left readable by everyone by an earlier run. Settings rewrite it
        // through a temporary file and a rename on every write: the mode must survive that.
        QCoreApplication::setOrganizationName(QStringLiteral("ZeloX")); // as the app names itself
        QCoreApplication::setApplicationName(QStringLiteral("ZeloX"));
        const QString path = QSettings(
            QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZeloX"), QStringLiteral("ZeloX"))
                                 .fileName();
        QDir().mkpath(QFileInfo(path).path());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nearlier=1\n");
        }
        // Adds group and other read so that appSettings has something to narrow.
        QVERIFY(QFile::setPermissions(
            path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        // Qt reports the User bits as well for a file the running user owns, so owner-only shows
        // as these four flags.
        const QFile::Permissions ownerOnly
            = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

        const std::unique_ptr<QSettings> appSettings = SessionManager::appSettings();
        QSettings& settings = *appSettings;
        QCOMPARE(settings.fileName(), path);
        // appSettings must narrow the mode when it opens the file, before any write.
        QCOMPARE(QFile::permissions(path), ownerOnly);
        settings.setValue(SessionManager::mobileKey, QStringLiteral("13800138000"));
        // This sync rewrites the file through a temporary file and a rename, and the checks below
        // require the mode to survive that.
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
        QVERIFY(readFile(path).contains("13800138000"));
        QCOMPARE(QFile::permissions(path), ownerOnly);
        // The entry from the earlier run must still be read.
        QCOMPARE(settings.value(QStringLiteral("earlier")).toInt(), 1);

        // A first run: the file does not exist yet.
        settings.clear();
        settings.sync();
        // Removing the file makes the next write start from nothing, as on a first run.
        QVERIFY(QFile::remove(path));
        // restrict must succeed on an absent path and leave an owner-only file behind.
        QVERIFY(PrivateFile::restrict(path));
        QCOMPARE(QFile::permissions(path), ownerOnly);
        settings.setValue(SessionManager::userIdKey, QStringLiteral("u1"));
        settings.sync();
        // The first write into that restricted file keeps the owner-only mode.
        QCOMPARE(QFile::permissions(path), ownerOnly);
    }
};

QTEST_GUILESS_MAIN(TestSessionManager)
#include "TestSessionManager.moc"
