/*
 * Checks the logger, the console and the JSON body writer together. Most tests make a Logger over
 * a temporary documents folder and log inside a nested scope, so the logger is destroyed before
 * its file under Logs is read. They also capture standard output, which receives the same lines as
 * the file. Each entry is one line, "[LEVEL] [hh:mm:ss] [TYPE-CATEGORY] message", with control,
 * line-separator and bidirectional characters escaped. Request and response records become blocks
 * of several lines, with secrets masked and JSON bodies written with sorted keys.
 */
#include "library/Console.h"
#include "library/JsonText.h"
#include "library/Logger.h"
#include "support/EscapedCharacters.h"
#include "support/StdoutCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {
// A missing or unreadable file reads as empty, so the test then fails on its comparison instead of
// stopping here.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, so a test can plant a file under a Logs folder that does not
// exist yet. A failed open is recorded as a test failure, and the QVERIFY returns from this helper
// only.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The line prefix up to and including the space after the category's bracket, as a pattern;
// tag may hold a pattern of its own.
QString prefixPattern(const QString& level, const QString& tag)
{
    // For ("INFO", "BIZ-A") this matches "[INFO] ", then two digits each for hours, minutes and
    // seconds in brackets, then "[BIZ-A] ". The brackets are escaped but the tag is not, so a tag
    // such as BIZ-T(\\d) can capture a thread number.
    return QStringLiteral("\\[%1\\] \\[\\d{2}:\\d{2}:\\d{2}\\] \\[%2\\] ").arg(level, tag);
}

QJsonObject json(const char* text)
{
    // Text that is not a JSON object gives an empty object, which would show as a {} body.
    return QJsonDocument::fromJson(text).object();
}
} // namespace

class TestLogger : public QObject {
    Q_OBJECT
private slots:
    void entriesGoToFileAndStdoutInTheLineFormat()
    {
        QTemporaryDir documents;
        // The logger mirrors each file line to standard output, and the final comparison checks
        // that copy byte for byte.
        StdoutCapture capture;
        {
            Logger logger(Logger::LogType::biz, documents.path());
            logger.logInfo(QStringLiteral("PROJECT"), QStringLiteral("created 项目"));
            logger.logError(QStringLiteral("USER"), QStringLiteral("two\nlines"));
            // An empty category and an empty message still make a full entry: the tag is BIZ- and
            // the line ends right after its space.
            logger.logInfo(QString(), QString());
        }
        const QString printed = QString::fromUtf8(capture.finish());
        const QString written
            = QString::fromUtf8(readFile(documents.filePath(QStringLiteral("Logs/biz.log"))));

        // The pattern is anchored, so the file must hold exactly these three lines. The doubled
        // backslashes match a literal backslash followed by n, which is the escaped line feed.
        const QRegularExpression layout(
            QRegularExpression::anchoredPattern(prefixPattern("INFO", "BIZ-PROJECT")
                + QStringLiteral("created 项目\n") + prefixPattern("ERROR", "BIZ-USER")
                + QStringLiteral("two\\\\nlines\n") + prefixPattern("INFO", "BIZ-") + QStringLiteral("\n")));
        QVERIFY2(layout.match(written).hasMatch(), qPrintable(written));
        QCOMPARE(printed, written);
    }

    void typesAndLevelsHaveTheirTexts()
    {
        // fileName gives the file under Logs for each type, and prefix gives the tag written
        // before the category.
        QCOMPARE(Logger::fileName(Logger::LogType::client), QStringLiteral("client.log"));
        QCOMPARE(Logger::prefix(Logger::LogType::client), QStringLiteral("CLIENT"));
        QCOMPARE(Logger::fileName(Logger::LogType::biz), QStringLiteral("biz.log"));
        QCOMPARE(Logger::prefix(Logger::LogType::biz), QStringLiteral("BIZ"));
        QCOMPARE(Logger::levelFromText(QStringLiteral("INFO")), Logger::LogLevel::info);
        QCOMPARE(Logger::levelFromText(QStringLiteral("ERROR")), Logger::LogLevel::error);
        // levelFromText matches only the exact upper-case names; anything else gives an empty
        // result, which tests as false.
        QVERIFY(!Logger::levelFromText(QStringLiteral("info")));
        QVERIFY(!Logger::levelFromText(QStringLiteral("WARN")));
    }

    void requestBlock_data()
    {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("block");

        const QVariantMap headers { { QStringLiteral("Content-Type"), QStringLiteral("application/json") } };
        // Header lines are indented by two spaces and the body is compact JSON. The closing rule
        // has fifteen signs, the width of "=== Request ===".
        QTest::newRow("full") << QVariantMap { { "method", "POST" },
            { "url", "https://h/api/v0/users/profile" }, { "headers", headers },
            { "body", QVariant::fromValue(QJsonValue(QJsonObject())) } }
                              << QStringLiteral(
                                     "\n=== Request ===\nPOST https://h/api/v0/users/profile\n"
                                     "Headers:\n  Content-Type: application/json\nBody: {}\n===============");
        // The method line also needs a url, and an empty headers map writes no Headers line, so
        // only the two rules remain.
        QTest::newRow("method without url, empty headers, no body") << QVariantMap { { "method", "POST" },
            { "headers", QVariantMap() } } << QStringLiteral("\n=== Request ===\n===============");
        // An empty string body is still written as JSON, so it shows as two quotes instead of
        // vanishing.
        QTest::newRow("empty text body") << QVariantMap { { "body", QString() } }
                                         << QStringLiteral("\n=== Request ===\nBody: \"\"\n===============");
        // Keys are sorted at every depth, slashes are written as \/, and Chinese text is kept as
        // it is.
        QTest::newRow("nested body: sorted keys, escaped slashes, Chinese as is")
            << QVariantMap { { "body",
                   QVariant::fromValue(
                       QJsonValue(json(R"({"b":{"z":1.5,"a":"x/y"},"a":[1,"中文",null,true]})"))) } }
            << QStringLiteral(
                   "\n=== Request ===\nBody: {\"a\":[1,\"中文\",null,true],\"b\":{\"a\":\"x\\/y\",\"z\":1.5}}"
                   "\n===============");
        // Headers come out in the map's key order, upper case before lower. Cookie, authorization,
        // sessionToken, accessKeySecret, securityToken and verificationCode become "***" at any
        // depth, inside arrays too, even when the value is an object. The mobile, id and
        // accessKeyId values stay as they are.
        QTest::newRow("secrets masked wherever they are")
            << QVariantMap { { "headers",
                                 QVariantMap { { "Cookie", "sessionid=abc" }, { "authorization", "Bearer t" },
                                     { "Content-Type", "application/json" } } },
                   { "body",
                       QVariant::fromValue(
                           QJsonValue(json(R"({"mobile":"13800000000","verificationCode":"1234",
                           "list":[{"sessionToken":"s","id":"1"}],"sts":{"accessKeySecret":{"x":1},"securityToken":"t",
                           "accessKeyId":"k"}})"))) } }
            << QStringLiteral(
                   "\n=== Request ===\nHeaders:\n  Content-Type: application/json\n  Cookie: ***\n"
                   "  authorization: ***\nBody: {\"list\":[{\"id\":\"1\",\"sessionToken\":\"***\"}],"
                   "\"mobile\":\"13800000000\",\"sts\":{\"accessKeyId\":\"k\",\"accessKeySecret\":\"***\","
                   "\"securityToken\":\"***\"},\"verificationCode\":\"***\"}\n===============");
        // Masking also reaches QVariantMap and QVariantHash bodies, and a number value is replaced
        // by the "***" string.
        QTest::newRow("secrets masked in variant maps and hashes")
            << QVariantMap { { "body",
                   QVariantMap {
                       { "a", QVariantHash { { "sessionToken", "s" } } }, { "verificationCode", 1234 } } } }
            << QStringLiteral(
                   "\n=== Request ===\nBody: {\"a\":{\"sessionToken\":\"***\"},\"verificationCode\":\"***\"}"
                   "\n===============");
    }

    void requestBlock()
    {
        QFETCH(QVariantMap, record);
        QFETCH(QString, block);
        QCOMPARE(Logger::requestBlock(record), block);
    }

    void responseBlock_data()
    {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("block");
        // The response rule has sixteen signs, the width of "=== Response ===", and a status of -1
        // is still written.
        QTest::newRow("status and placeholder") << QVariantMap {
            { "status", -1 }, { "body", QStringLiteral("无法解码的响应数据") }
        } << QStringLiteral("\n=== Response ===\nStatus: -1\nBody: \"无法解码的响应数据\"\n================");
        // A status given as text is not an integer, so the Status line is left out while the body
        // stays.
        QTest::newRow("status that is not an integer")
            << QVariantMap { { "status", "200" }, { "body", QVariant::fromValue(QJsonValue(true)) } }
            << QStringLiteral("\n=== Response ===\nBody: true\n================");
        // A token in a reply is masked the same way as in a request.
        QTest::newRow("reply with a token") << QVariantMap { { "status", 200 },
            { "body",
                QVariant::fromValue(QJsonValue(json(R"({"data":{"sessionToken":"abc","id":"u/1"}})"))) } }
                                            << QStringLiteral(
                                                   "\n=== Response ===\nStatus: 200\nBody: "
                                                   "{\"data\":{\"id\":\"u\\/1\",\"sessionToken\":\"***\"}}"
                                                   "\n================");
    }

    void responseBlock()
    {
        QFETCH(QVariantMap, record);
        QFETCH(QString, block);
        QCOMPARE(Logger::responseBlock(record), block);
    }

    // logRequest and logResponse each write one INFO entry: the prefix line ends with its space,
    // and the block, which starts with a line feed, follows it.
    void blocksAreOneInfoEntry()
    {
        QTemporaryDir documents;
        StdoutCapture capture;
        {
            Logger logger(Logger::LogType::client, documents.path());
            logger.logRequest(QStringLiteral("NETWORK"), { { "method", "POST" }, { "url", "https://h/p" } });
            logger.logResponse(QStringLiteral("NETWORK"), { { "status", 200 } });
        }
        capture.finish();
        const QString written
            = QString::fromUtf8(readFile(documents.filePath(QStringLiteral("Logs/client.log"))));
        const QRegularExpression layout(
            QRegularExpression::anchoredPattern(prefixPattern("INFO", "CLIENT-NETWORK")
                + QStringLiteral("\n=== Request ===\nPOST https://h/p\n===============\n")
                + prefixPattern("INFO", "CLIENT-NETWORK")
                + QStringLiteral("\n=== Response ===\nStatus: 200\n================\n")));
        QVERIFY2(layout.match(written).hasMatch(), qPrintable(written));
    }

    // A value with control characters (a file name with a line feed, say) stays inside its entry:
    // it can never forge a line of its own.
    void controlCharactersCannotForgeEntries()
    {
        QTemporaryDir documents;
        StdoutCapture capture;
        // The value holds a line feed followed by text shaped like a whole entry, then a carriage
        // return, a terminal escape, a tab and a line separator.
        const QString forged = QStringLiteral("a.mp4\n[INFO] [00:00:00] [BIZ-SMPL] 完成\r\x1b[2J\t\u2028");
        {
            Logger logger(Logger::LogType::biz, documents.path());
            logger.logInfo(QStringLiteral("SMPL"), forged);
            logger.logError(QStringLiteral("SMPL"), forged);
            logger.logRequest(QStringLiteral("NETWORK"),
                { { "method", "POST" }, { "url", QStringLiteral("https://h/p\nX") },
                    { "headers", QVariantMap { { "Name", QStringLiteral("v\nw") } } },
                    { "body", QVariant(QByteArray("raw\nbody")) } });
        }
        capture.finish();
        const QString written
            = QString::fromUtf8(readFile(documents.filePath(QStringLiteral("Logs/biz.log"))));
        const QString escaped
            = QStringLiteral("a.mp4\\n[INFO] [00:00:00] [BIZ-SMPL] 完成\\r\\u001b[2J\\t\\u2028");
        const QStringList lines = written.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 10); // two entries, a seven-line block, the final line feed
        QVERIFY(lines[0].endsWith(escaped));
        QVERIFY(lines[1].startsWith(QStringLiteral("[ERROR]")) && lines[1].endsWith(escaped));
        // The url, a header value and a raw byte-array body are escaped like any message.
        QCOMPARE(lines.mid(4, 5),
            QStringList({ QStringLiteral("POST https://h/p\\nX"), QStringLiteral("Headers:"),
                QStringLiteral("  Name: v\\nw"), QStringLiteral("Body: raw\\nbody"),
                QStringLiteral("===============") }));
        // Plain text, non-ASCII letters and slashes pass through unchanged; the log, unlike the
        // JSON bodies, does not escape the slash.
        QCOMPARE(Logger::escapeControls(QStringLiteral("plain 文本 / é")), QStringLiteral("plain 文本 / é"));
    }

    // Every escaped value reads back as the one it came from: a backslash written by the name
    // itself cannot pass for an escape, and the bidirectional controls read as the views show them.
    void escapingReadsBack_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("escaped");
        // A backslash already in the value is doubled, so a\nb.mp4 cannot read back as a line
        // feed.
        QTest::newRow("backslash and n") << QStringLiteral("a\\nb.mp4") << QStringLiteral("a\\\\nb.mp4");
        QTest::newRow("line feed") << QStringLiteral("a\nb.mp4") << QStringLiteral("a\\nb.mp4");
        QTest::newRow("written escape") << QStringLiteral("a\\u001b.mp4") << QStringLiteral("a\\\\u001b.mp4");
        QTest::newRow("escape character") << QStringLiteral("a\x1b.mp4") << QStringLiteral("a\\u001b.mp4");
        QTest::newRow("trailing backslash") << QStringLiteral("a\\") << QStringLiteral("a\\\\");
        QTest::newRow("right-to-left override")
            << QStringLiteral("evil\u202Egpj.mp4") << QStringLiteral("evil\\u202egpj.mp4");
        // Isolates and marks are escaped in lower-case hex, like the override.
        QTest::newRow("isolate and mark")
            << QStringLiteral("\u2066x\u200F") << QStringLiteral("\\u2066x\\u200f");
    }
    void escapingReadsBack()
    {
        QFETCH(QString, value);
        QFETCH(QString, escaped);
        QCOMPARE(Logger::escapeControls(value), escaped);
        // The reading a person (or a script) would do.
        QString read;
        // Undoes the escaping. A backslash followed by u reads four hex digits, n, r and t read as
        // their controls, and any other character (a backslash here) stands for itself.
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            if (escaped.at(i) != QLatin1Char('\\')) {
                read += escaped.at(i);
                continue;
            }
            const QChar kind = escaped.at(++i);
            if (kind == QLatin1Char('u')) {
                read += QChar(escaped.mid(i + 1, 4).toUShort(nullptr, 16));
                i += 4;
            } else {
                read += kind == QLatin1Char('n') ? QChar(u'\n')
                    : kind == QLatin1Char('r')   ? QChar(u'\r')
                    : kind == QLatin1Char('t')   ? QChar(u'\t')
                                                 : kind;
            }
        }
        QCOMPARE(read, value);
        // A console line is escaped the same way.
        StdoutCapture capture;
        // Called without a stream, the line must land in the default capture, escaped the same way
        // and ended by a line feed.
        Console::printLine(value);
        QCOMPARE(capture.finish(), (escaped + QLatin1Char('\n')).toUtf8());
    }

    // The log's values, its JSON bodies and the console escape the same characters the same
    // way: a server's text can split no entry, in a body no more than anywhere else, and a body
    // stays JSON that reads back as the value it came from.
    void everyWriterEscapesTheSameCharacters_data() { EscapedCharacters::addRows(); }
    void everyWriterEscapesTheSameCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(Logger::escapeControls(text), written);

        // The JSON text of a string is the same escape inside quotes, and it must parse back to
        // the original text.
        const QString json = QLatin1Char('"') + written + QLatin1Char('"');
        QCOMPARE(JsonText::write(text), std::optional<QString>(json));
        QJsonParseError error;
        // QJsonDocument holds only an array or an object at the top level, so the string is
        // wrapped in an array before parsing.
        const QJsonDocument parsed = QJsonDocument::fromJson((u'[' + json + u']').toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(parsed.array().at(0).toString(), text);

        QTemporaryDir documents;
        StdoutCapture capture;
        {
            Logger logger(Logger::LogType::client, documents.path());
            logger.logInfo(QStringLiteral("NETWORK"), text);
            // The same text goes through a plain entry, a response body and the console, all into
            // the one capture.
            logger.logResponse(
                QStringLiteral("NETWORK"), { { "status", 200 }, { "body", QVariantMap { { "k", text } } } });
            Console::printLine(text);
        }
        const QString printed = QString::fromUtf8(capture.finish());
        const QString logged
            = QString::fromUtf8(readFile(documents.filePath(QStringLiteral("Logs/client.log"))));
        // Standard output holds the two log entries first and the console's line last.
        QVERIFY(printed.startsWith(logged));
        QVERIFY(printed.endsWith(QLatin1Char('\n') + written + QLatin1Char('\n')));
        // The entry's line and the block's five, and nothing else breaks a line.
        const QStringList lines
            = logged.split(QRegularExpression(QStringLiteral("[\\n\\r\\x{85}\\x{2028}\\x{2029}]")));
        // The seven pieces are the entry, the response prefix line, its opening rule, Status,
        // Body, the closing rule and the empty piece after the last line feed. Any unescaped break
        // in the text would add more.
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines[0].endsWith(QStringLiteral("[CLIENT-NETWORK] ") + written));
        // lines[4] is the body line, where the text sits inside the JSON object exactly as
        // JsonText writes it.
        QCOMPARE(lines[4], QStringLiteral("Body: {\"k\":") + json + QLatin1Char('}'));
    }

    void bodyText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("text with escapes") << QVariant(QStringLiteral("a\"b\\c\n\t\x01/é"))
                                           << QStringLiteral("\"a\\\"b\\\\c\\n\\t\\u0001\\/é\"");
        QTest::newRow("bidirectional controls") << QVariant(QStringLiteral("evil\u202Egpj\u2066.mp4"))
                                                << QStringLiteral("\"evil\\u202egpj\\u2066.mp4\"");
        QTest::newRow("whole number") << QVariant(42) << QStringLiteral("42");
        QTest::newRow("fraction") << QVariant(0.25) << QStringLiteral("0.25");
        // A whole double is written with no fraction or exponent, so 1700000000000.0 prints as
        // 1700000000000.
        QTest::newRow("large whole double") << QVariant(1700000000000.0) << QStringLiteral("1700000000000");
        QTest::newRow("list") << QVariant(QVariantList { 1, "x", QVariant(), false })
                              << QStringLiteral("[1,\"x\",null,false]");
        // Hash keys are sorted on output, whatever order the hash holds them in.
        QTest::newRow("hash sorted") << QVariant(QVariantHash { { "b", 1 }, { "a", 2 }, { "c", 3 } })
                                     << QStringLiteral("{\"a\":2,\"b\":1,\"c\":3}");
        // Objects inside a QJsonArray also come out with sorted keys.
        QTest::newRow("json array") << QVariant::fromValue(
            QJsonArray { QJsonObject { { "y", 1 }, { "x", 2 } } })
                                    << QStringLiteral("[{\"x\":2,\"y\":1}]");
    }

    void bodyText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(JsonText::write(value), std::optional<QString>(text));
    }

    void valuesThatAreNotJson()
    {
        // Infinity and raw bytes have no JSON form, so write returns an empty result.
        QVERIFY(!JsonText::write(QVariant(qInf())));
        QVERIFY(!JsonText::write(QVariant(QByteArray("raw"))));
        // The body line then shows the value's own text.
        QCOMPARE(Logger::responseBlock({ { "body", QVariant(QByteArray("raw")) } }),
            QStringLiteral("\n=== Response ===\nBody: raw\n================"));
    }

    void existingFileIsAppendedToNeverTruncated()
    {
        QTemporaryDir documents;
        const QString path = documents.filePath(QStringLiteral("Logs/biz.log"));
        // A line from an earlier run must survive, and the two loggers below open the same file.
        writeFile(path, "earlier entry\n");
        StdoutCapture capture;
        {
            Logger first(Logger::LogType::biz, documents.path());
            Logger second(Logger::LogType::biz, documents.path());
            first.logInfo(QStringLiteral("A"), QStringLiteral("one"));
            second.logInfo(QStringLiteral("B"), QStringLiteral("two"));
            first.logInfo(QStringLiteral("A"), QStringLiteral("three"));
        }
        capture.finish();
        // The five pieces are the earlier line, the three entries in call order across both
        // loggers, and the empty piece after the last line feed.
        const QList<QByteArray> lines = readFile(path).split('\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QByteArray("earlier entry"));
        QVERIFY(lines[1].endsWith("[BIZ-A] one"));
        QVERIFY(lines[2].endsWith("[BIZ-B] two"));
        QVERIFY(lines[3].endsWith("[BIZ-A] three"));
        QCOMPARE(lines[4], QByteArray());
    }

    void logFilesAreReadableByTheirOwnerOnly()
    {
        // A new file, and one an earlier run left readable by everyone, under a loose umask.
        QTemporaryDir documents;
        const QString old = documents.filePath(QStringLiteral("Logs/biz.log"));
        writeFile(old, "earlier entry\n");
        // The old file is left readable by group and others and writable by others, so the logger
        // must also narrow a file that already exists.
        QVERIFY(QFile::setPermissions(old,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther));
        // A zero umask would keep any group or other bits the logger asks for; the earlier mask is
        // restored once both loggers are gone.
        const mode_t umask = ::umask(0);
        StdoutCapture capture;
        {
            Logger biz(Logger::LogType::biz, documents.path());
            Logger client(Logger::LogType::client, documents.path());
            biz.logInfo(QStringLiteral("A"), QStringLiteral("one"));
            client.logInfo(QStringLiteral("B"), QStringLiteral("two"));
        }
        ::umask(umask);
        capture.finish();
        // Qt reports the User flags alongside the Owner flags when the running user owns the file,
        // so both sets are expected and nothing else.
        const QFile::Permissions ownerOnly
            = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        for (const char* name : { "Logs/biz.log", "Logs/client.log" })
            QCOMPARE(QFile::permissions(documents.filePath(QLatin1String(name))), ownerOnly);
        // Narrowing the permissions keeps the old content.
        QVERIFY(readFile(old).startsWith("earlier entry\n"));
    }

    void missingFoldersAreCreated()
    {
        QTemporaryDir root;
        // None of a, b, Documents or Logs exists yet.
        const QString documents = root.filePath(QStringLiteral("a/b/Documents"));
        StdoutCapture capture;
        {
            Logger logger(Logger::LogType::client, documents);
            QVERIFY(logger.hasFile());
            logger.logInfo(QStringLiteral("X"), QStringLiteral("y"));
        }
        // The entry reaches both the console and the file.
        QVERIFY(capture.finish().endsWith("[CLIENT-X] y\n"));
        QVERIFY(readFile(documents + QStringLiteral("/Logs/client.log")).endsWith("[CLIENT-X] y\n"));
    }

    void concurrentEntriesLandWhole()
    {
        QTemporaryDir documents;
        constexpr int THREADS = 8;
        constexpr int ENTRIES = 200;
        // Each message is its number, a space, 700 x, a line feed and 700 more x, so after
        // escaping each entry is a single line of more than 1400 characters.
        const QString filler(700, QLatin1Char('x'));
        StdoutCapture capture;
        {
            Logger logger(Logger::LogType::biz, documents.path());
            std::vector<std::thread> threads;
            for (int t = 0; t < THREADS; ++t) {
                // All threads share the one logger by reference, while t is copied so each thread
                // keeps its own tag.
                threads.emplace_back([&, t] {
                    for (int i = 0; i < ENTRIES; ++i)
                        logger.logInfo(QStringLiteral("T%1").arg(t),
                            QStringLiteral("%1 %2\n%3").arg(i).arg(filler, filler));
                });
            }
            for (auto& thread : threads)
                thread.join();
        }
        const QByteArray printed = capture.finish();
        const QByteArray written = readFile(documents.filePath(QStringLiteral("Logs/biz.log")));

        // Every entry is one line, its line feed escaped; nothing interleaves.
        const QRegularExpression entry(QStringLiteral("^") + prefixPattern("INFO", "BIZ-T(\\d)")
                + QStringLiteral("(\\d+) x{700}\\\\nx{700}\n"),
            QRegularExpression::MultilineOption);
        // The file and standard output are checked the same way.
        for (const QByteArray& output : { written, printed }) {
            QList<int> next(THREADS, 0);
            qsizetype matched = 0;
            auto it = entry.globalMatch(QString::fromUtf8(output));
            while (it.hasNext()) {
                const auto match = it.next();
                // Each match must begin where the previous one ended, so any gap, stray text or
                // torn entry fails here.
                QCOMPARE(match.capturedStart(), matched);
                const int thread = match.captured(1).toInt();
                QCOMPARE(match.captured(2).toInt(), next[thread]++); // each thread's entries in its order
                matched = match.capturedEnd();
            }
            // The matches must cover the whole output, and each thread's counter must reach 200.
            QCOMPARE(matched, QString::fromUtf8(output).size());
            QCOMPARE(next, QList<int>(THREADS, ENTRIES));
        }
    }

    void unusableFolderPrintsOneSetUpMessage_data()
    {
        QTest::addColumn<QString>("blocker"); // a plain file where a folder is needed
        QTest::addColumn<QString>("documents");
        QTest::newRow("documents folder is a file")
            << QStringLiteral("Documents") << QStringLiteral("Documents");
        QTest::newRow("log folder is a file")
            << QStringLiteral("Documents/Logs") << QStringLiteral("Documents");
        // An empty blocker makes mkpath create biz.log itself as a folder.
        QTest::newRow("log file is a folder") << QString() << QStringLiteral("Documents");
    }

    void unusableFolderPrintsOneSetUpMessage()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, documents);
        QTemporaryDir root;
        if (blocker.isEmpty())
            QVERIFY(QDir().mkpath(root.filePath(documents + QStringLiteral("/Logs/biz.log"))));
        else
            writeFile(root.filePath(blocker), "not a folder");

        StdoutCapture capture;
        // Starts as true, so the check below passes only if the logger itself reports that it has
        // no file.
        bool hasFile = true;
        {
            Logger logger(Logger::LogType::biz, root.filePath(documents));
            hasFile = logger.hasFile();
            logger.logInfo(QStringLiteral("A"), QStringLiteral("one"));
            logger.logError(QStringLiteral("A"), QStringLiteral("two"));
        }
        // The four pieces are one set-up message, the two entries still printed, and the empty
        // piece after the last line feed; the message appears once, not once per entry.
        const QList<QByteArray> lines = capture.finish().split('\n');
        QVERIFY(!hasFile);
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith("Error setting up log file: "), lines[0].constData());
        QVERIFY(lines[1].startsWith("[INFO] ") && lines[1].endsWith("[BIZ-A] one"));
        QVERIFY(lines[2].startsWith("[ERROR] ") && lines[2].endsWith("[BIZ-A] two"));
        QCOMPARE(lines[3], QByteArray());
    }
};

// The logger tests need no window, so they run under the GUI-less main.
QTEST_GUILESS_MAIN(TestLogger)
#include "TestLogger.moc"
