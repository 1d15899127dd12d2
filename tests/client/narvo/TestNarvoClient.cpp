// The planning-service calls: exact requests, identical first plans and revisions, strict replies.
#include "client/APIError.h"
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/narvo/NarvoClient.h"
#include "support/TaskRunner.h"
#include "support/TestHttpServer.h"
#include "support/TestSession.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
// One reply body serves both routes; its totalTokens is 99, not 3 + 4, so the test shows that the
// client passes the server's counts through as sent rather than summing them.
const QByteArray CHAT = R"({"content":"RID-002,RID-001","finish":false,)"
                        R"("usage":{"promptTokens":3,"completionTokens":4,"totalTokens":99}})";

// Members are built in declaration order: the server comes first, so baseUrl() exists when api is
// built, and api comes before narvo, which is built from it.
struct Fixture : TestSession {
    Fixture()
    {
        // Both planning routes answer with the same envelope, a requestId plus CHAT under data,
        // until a test replaces a reply with setReply.
        server.setReply(QStringLiteral("/api/v0/narvo/recoSmpl"),
            TestHttpServer::json(R"({"requestId":"r","data":)" + CHAT + "}"));
        server.setReply(QStringLiteral("/api/v0/narvo/rehearsalStep"),
            TestHttpServer::json(R"({"requestId":"r","data":)" + CHAT + "}"));
    }

    TestHttpServer server;
    NetworkClient api { server.baseUrl(), session };
    NarvoClient narvo { api };
};
} // namespace

class TestNarvoClient : public QObject {
    Q_OBJECT
private slots:
    void describesFramesByTheirAddresses()
    {
        Fixture f;
        const ChatResponse reply
            = TaskRunner::run(f.narvo.recoSmpl({ QStringLiteral("http://h/b/k.jpg?x-oss-signature=s") }));
        QCOMPARE(reply.content, QStringLiteral("RID-002,RID-001"));
        QCOMPARE(reply.finish, false);
        QCOMPARE(reply.usage.promptTokens, 3);
        QCOMPARE(reply.usage.completionTokens, 4);
        QCOMPARE(reply.usage.totalTokens, 99);
        // An empty list still goes out: the second recorded body must hold an images array with no
        // entries, not lack the key.
        TaskRunner::run(f.narvo.recoSmpl({}));
        const auto requests = f.server.requests(QStringLiteral("/api/v0/narvo/recoSmpl"));
        const QByteArray one = R"({"images":["http://h/b/k.jpg?x-oss-signature=s"]})";
        const QByteArray none = R"({"images":[]})";
        // Bodies are compared byte for byte, so key order and compact spacing are part of the
        // contract, and the signed address must be sent unchanged, query string included.
        QCOMPARE(requests[0].body, one);
        QCOMPARE(requests[1].body, none);
    }

    void firstPlansAndRevisionsSendTheSameRequest()
    {
        Fixture f;
        const QString text = QStringLiteral("RID-001 一张横向的画面\nRID-002 竖向\n");
        // genSteps runs first and botRegenSteps second; the two recorded requests must match in
        // both path and body.
        TaskRunner::run(f.narvo.genSteps(QStringLiteral("P1"), text));
        TaskRunner::run(f.narvo.botRegenSteps(QStringLiteral("P1"), text));
        const auto requests = f.server.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path, QStringLiteral("/api/v0/narvo/rehearsalStep"));
        QCOMPARE(requests[1].path, requests[0].path);
        QCOMPARE(requests[1].body, requests[0].body);
        // The expected JSON keeps the non-ASCII text as raw UTF-8, escapes each newline as a
        // backslash and n, and puts projId before text.
        const QString expected
            = QStringLiteral("{\"projId\":\"P1\",\"text\":\"RID-001 一张横向的画面\\nRID-002 竖向\\n\"}");
        QCOMPARE(QString::fromUtf8(requests[0].body), expected);
    }

    void failuresPassThrough_data()
    {
        // Each row pairs a reply body with the APIError kind it must raise: no usage, a usage
        // without totalTokens, or finish given as a string fails decoding; a code without data is
        // a business error; neither code nor data is an invalid response.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::newRow("no usage") << QByteArray(R"({"requestId":"r","data":{"content":"a","finish":true}})")
                                  << static_cast<int>(APIError::Kind::decodingError);
        QTest::newRow("usage without a count") << QByteArray(
            R"({"requestId":"r","data":{"content":"a","finish":true,"usage":{"promptTokens":1,"completionTokens":2}}})")
                                               << static_cast<int>(APIError::Kind::decodingError);
        QTest::newRow("finish as text") << QByteArray(
            R"({"requestId":"r","data":{"content":"a","finish":"yes","usage":{"promptTokens":1,"completionTokens":2,"totalTokens":3}}})")
                                        << static_cast<int>(APIError::Kind::decodingError);
        QTest::newRow("business code") << QByteArray(R"({"requestId":"r","code":"QUOTA"})")
                                       << static_cast<int>(APIError::Kind::businessError);
        QTest::newRow("no data") << QByteArray(R"({"requestId":"r"})")
                                 << static_cast<int>(APIError::Kind::invalidResponse);
    }

    void failuresPassThrough()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        Fixture f;
        // Only rehearsalStep is replaced, because genSteps posts there, as
        // firstPlansAndRevisionsSendTheSameRequest checks.
        f.server.setReply(QStringLiteral("/api/v0/narvo/rehearsalStep"), TestHttpServer::json(body));
        try {
            TaskRunner::run(f.narvo.genSteps(QStringLiteral("P1"), QStringLiteral("t")));
            // This line runs only if the bad reply decoded, and the row then fails.
            QFAIL("the reply was accepted");
        } catch (const APIError& error) {
            QCOMPARE(static_cast<int>(error.kind()), kind);
            // Only the business error carries the server's code; the body has no message, so
            // message() must be nullopt rather than an empty string.
            if (error.kind() == APIError::Kind::businessError) {
                QCOMPARE(error.code(), QStringLiteral("QUOTA"));
                QCOMPARE(error.message(), std::nullopt);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestNarvoClient)
#include "TestNarvoClient.moc"
