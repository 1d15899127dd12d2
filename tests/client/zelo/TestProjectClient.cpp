// The project calls: exact requests and strict list decoding.
#include "client/APIError.h"
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/zelo/ProjectClient.h"
#include "support/TaskRunner.h"
#include "support/TestHttpServer.h"
#include "support/TestSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Wraps a data payload in the API's reply envelope with a fixed request id, so each test spells
// out only the data part; the status is whatever TestHttpServer::json gives by default.
TestHttpServer::Reply envelope(const QByteArray& data)
{
    return TestHttpServer::json(R"({"requestId":"r","data":)" + data + "}");
}

// Builds one list entry with every field the decoder needs; extra is spliced in just before the
// closing brace, so the default adds a text cover, an empty extra leaves cover out, and a text
// like ,"cover":3 gives it the wrong type.
QByteArray item(const QByteArray& projId, const QByteArray& extra = R"(,"cover":"c.jpg")")
{
    return R"({"projId":")" + projId
        + R"(","imageCount":1,"videoCount":2,"createTime":"t","subject":"s","name":"n")" + extra + "}";
}

// Members are built in declaration order: server first so api can take its base URL and the
// session from TestSession, then projects over api.
struct Fixture : TestSession {
    TestHttpServer server;
    NetworkClient api { server.baseUrl(), session };
    ProjectClient projects { api };

    // Runs the list call and yields the kind of the APIError it throws, or nullopt when the list
    // decodes; exceptions of other types pass through.
    std::optional<APIError::Kind> listFailure()
    {
        try {
            TaskRunner::run(projects.getProjectList(QStringLiteral("dev")));
        } catch (const APIError& error) {
            return error.kind();
        }
        return std::nullopt;
    }
};
} // namespace

class TestProjectClient : public QObject {
    Q_OBJECT
private slots:
    void createsAProjectAndYieldsItsId()
    {
        Fixture f;
        // The reply carries an extra field next to projId, so only projId is read and unknown
        // fields are ignored.
        f.server.setReply(QStringLiteral("/api/v0/project/create"), envelope(R"({"projId":"P9","extra":1})"));
        QCOMPARE(TaskRunner::run(f.projects.createProject(QStringLiteral("dev"), QStringLiteral("06-01"))),
            QStringLiteral("P9"));
        const auto request = f.server.requests().at(0);
        QCOMPARE(request.path, QStringLiteral("/api/v0/project/create"));
        // Parsed objects are compared rather than raw bytes, so key order and spacing in the body
        // are not checked here.
        QCOMPARE(QJsonDocument::fromJson(request.body).object(),
            (QJsonObject { { QStringLiteral("deviceId"), QStringLiteral("dev") },
                { QStringLiteral("name"), QStringLiteral("06-01") } }));

        // Same path, but the id comes as id instead of projId: the call must throw decodingError
        // rather than yield an empty id.
        f.server.setReply(QStringLiteral("/api/v0/project/create"), envelope(R"({"id":"P9"})"));
        try {
            TaskRunner::run(f.projects.createProject(QStringLiteral("dev"), QStringLiteral("x")));
            QFAIL("a reply without projId was accepted");
        } catch (const APIError& error) {
            QCOMPARE(error.kind(), APIError::Kind::decodingError);
        }
    }

    void listsProjectsInTheServersOrder()
    {
        Fixture f;
        // Items come as P2, P1, P0 and cover three cases (text, absent, null); total is 7 while
        // there are 3 items, so total is read from the reply and not counted.
        f.server.setReply(QStringLiteral("/api/v0/project/list"),
            envelope(R"({"items":[)" + item("P2") + "," + item("P1", "") + ","
                + item("P0", R"(,"cover":null)") + R"(],"total":7})"));
        const ProjectListResponse list = TaskRunner::run(f.projects.getProjectList(QStringLiteral("dev")));
        QCOMPARE(f.server.requests().at(0).path, QStringLiteral("/api/v0/project/list"));
        // Here the raw body bytes are compared, so the exact serialization of the list request is
        // pinned down.
        const QByteArray body = R"({"deviceId":"dev"})";
        QCOMPARE(f.server.requests().at(0).body, body);
        QCOMPARE(list.total, 7);
        QCOMPARE(list.items.size(), 3);
        QCOMPARE(list.items[0].projId, QStringLiteral("P2"));
        QCOMPARE(list.items[0].cover, QStringLiteral("c.jpg"));
        QCOMPARE(list.items[0].videoCount, 2);
        // An absent cover and a null cover both decode to nullopt.
        QCOMPARE(list.items[1].cover, std::nullopt);
        QCOMPARE(list.items[2].cover, std::nullopt);

        // An empty items array with a total of 0 is a valid list, not a failure.
        f.server.setReply(QStringLiteral("/api/v0/project/list"), envelope(R"({"items":[],"total":0})"));
        QVERIFY(TaskRunner::run(f.projects.getProjectList(QStringLiteral("dev"))).items.isEmpty());
    }

    void oneBadItemFailsTheWholeList_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The first item is whole and only the second lacks subject, yet the whole list must fail
        // rather than drop that one item.
        QTest::newRow("item without subject") << QByteArray(R"({"items":[)" + item("P1")
            + R"(,{"projId":"P2","imageCount":1,"videoCount":2,)"
              R"("createTime":"t","name":"n"}],"total":2})");
        // A count sent as the text "1" is not taken as a number.
        QTest::newRow("count as text")
            << QByteArray(R"({"items":[{"projId":"P2","imageCount":"1","videoCount":2,)"
                          R"("createTime":"t","subject":"s","name":"n"}],"total":1})");
        QTest::newRow("cover as number")
            << QByteArray(R"({"items":[)" + item("P1", R"(,"cover":3)") + R"(],"total":1})");
        // total and items are each required, even when the list is empty.
        QTest::newRow("no total") << QByteArray(R"({"items":[]})");
        QTest::newRow("no items") << QByteArray(R"({"total":0})");
    }

    void oneBadItemFailsTheWholeList()
    {
        QFETCH(QByteArray, data);
        Fixture f;
        f.server.setReply(QStringLiteral("/api/v0/project/list"), envelope(data));
        // Every row must fail with decodingError specifically, not with another kind and not by
        // succeeding.
        QCOMPARE(f.listFailure(), APIError::Kind::decodingError);
    }
};

QTEST_GUILESS_MAIN(TestProjectClient)
#include "TestProjectClient.moc"
