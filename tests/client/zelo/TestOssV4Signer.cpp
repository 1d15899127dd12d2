// The storage signature, checked step by step against the service's published description of
// version 4 signing, with the values of its published examples (the access key id "AKIDEXAMPLE",
// the time 20231203T121212Z, region cn-hangzhou, bucket "examplebucket", object "exampleobject").
// The expected hashes and signatures were computed independently of this code from that
// description; the documentation shows no secret key, so "yourAccessKeySecret" stands in for it.
#include "client/zelo/OssV4Signer.h"

#include <QTest>

namespace {
// All expected hashes and signatures below are derived from this secret; changing it invalidates
// every one of them.
const QString SECRET = QStringLiteral("yourAccessKeySecret");
const QString TIME = QStringLiteral("20231203T121212Z");
const QString REGION = QStringLiteral("cn-hangzhou");
} // namespace

class TestOssV4Signer : public QObject {
    Q_OBJECT
private slots:
    void encodesLikeTheService_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepSlash");
        QTest::addColumn<QByteArray>("encoded");
        // Letters, digits and "-_.~" pass through unchanged.
        QTest::newRow("unreserved") << "AZaz09-_.~" << false << QByteArray("AZaz09-_.~");
        // A blank becomes %20, never "+", and a literal plus is escaped as %2B.
        QTest::newRow("blank and plus") << "a b+c" << false << QByteArray("a%20b%2Bc");
        // keepSlash is true for object paths, where "/" stays as it is; the next row shows that
        // query values get %2F instead.
        QTest::newRow("slash kept in a path") << "p/q r/x.jpg" << true << QByteArray("p/q%20r/x.jpg");
        QTest::newRow("slash encoded in a query") << "a/b" << false << QByteArray("a%2Fb");
        // Non-ASCII text is encoded as its UTF-8 bytes, with upper-case hex digits.
        QTest::newRow("utf-8 upper-case hex") << "帧" << true << QByteArray("%E5%B8%A7");
        // Sub-delimiters are escaped even when keepSlash is true; the slash is the only character
        // that flag spares.
        QTest::newRow("sub-delimiters") << "!*'()=&" << true << QByteArray("%21%2A%27%28%29%3D%26");
    }

    void encodesLikeTheService()
    {
        QFETCH(QString, text);
        QFETCH(bool, keepSlash);
        QFETCH(QByteArray, encoded);
        QCOMPARE(OssV4Signer::uriEncode(text, keepSlash), encoded);
    }

    void signsAHeaderRequestStepByStep()
    {
        // Step 1: the canonical request.
        OssV4Signer::Request request { QStringLiteral("PUT"), QStringLiteral("examplebucket"),
            QStringLiteral("exampleobject"), {},
            { { QStringLiteral("Content-Type"), QStringLiteral("text/plain") },
                { QStringLiteral("host"), QStringLiteral("examplebucket.oss-cn-hangzhou.aliyuncs.com") },
                { QStringLiteral("userdefine"), QStringLiteral(" test ") },
                { QStringLiteral("x-oss-content-sha256"), QStringLiteral("UNSIGNED-PAYLOAD") },
                { QStringLiteral("x-oss-date"), TIME } },
            { QStringLiteral("userdefine"), QStringLiteral("host") } };
        const QString canonical = OssV4Signer::canonicalRequest(request);
        // The lines are method, "/bucket/object", an empty query line, each header lower-cased,
        // sorted and trimmed (" test " becomes "test") with a blank line after, the additional
        // names sorted and joined by ";", and the payload hash taken from x-oss-content-sha256.
        QCOMPARE(canonical,
            QStringLiteral("PUT\n/examplebucket/exampleobject\n\ncontent-type:text/plain\n"
                           "host:examplebucket.oss-cn-hangzhou.aliyuncs.com\nuserdefine:test\n"
                           "x-oss-content-sha256:UNSIGNED-PAYLOAD\nx-oss-date:20231203T121212Z\n\n"
                           "host;userdefine\nUNSIGNED-PAYLOAD"));

        // Step 2: the text to sign.
        QCOMPARE(OssV4Signer::stringToSign(TIME, REGION, canonical),
            QStringLiteral("OSS4-HMAC-SHA256\n20231203T121212Z\n20231203/cn-hangzhou/oss/aliyun_v4_request\n"
                           "9fc6eeabe4fad0eb9800fef615e04184c7ce62807f2f1af06bf997c5ec5ffe76"));

        // Step 3: the signing key, derived from "aliyun_v4" + secret, date, region, "oss" and
        // "aliyun_v4_request".
        QCOMPARE(OssV4Signer::signingKey(SECRET, QStringLiteral("20231203"), REGION).toHex(),
            QByteArray("084d33921e59a5b6e8777f63b55f4a1905d49ac7af6007b45f1bf67f69c54316"));
        // A region given in endpoint form names the same region.
        QCOMPARE(
            OssV4Signer::signingKey(SECRET, QStringLiteral("20231203"), QStringLiteral("oss-cn-hangzhou")),
            OssV4Signer::signingKey(SECRET, QStringLiteral("20231203"), REGION));

        // Step 4: the signature.
        QCOMPARE(OssV4Signer::signature(SECRET, TIME, REGION, canonical),
            QStringLiteral("b14666df365a7b85af4ae696d9706ff50b432d0864b45dd94f894ad4a9e5c296"));
    }

    void buildsTheAuthorizationHeaderInThePublishedLayout()
    {
        // Same as step 1, minus the x-oss headers and with the value already trimmed. authorize
        // adds x-oss-date and x-oss-content-sha256 itself, so the canonical request matches step 1
        // and so does the signature.
        OssV4Signer::Request request { QStringLiteral("PUT"), QStringLiteral("examplebucket"),
            QStringLiteral("exampleobject"), {},
            { { QStringLiteral("content-type"), QStringLiteral("text/plain") },
                { QStringLiteral("host"), QStringLiteral("examplebucket.oss-cn-hangzhou.aliyuncs.com") },
                { QStringLiteral("userdefine"), QStringLiteral("test") } },
            { QStringLiteral("host"), QStringLiteral("userdefine") } };
        const auto moment = OssV4Signer::parseTimestamp(TIME);
        QVERIFY(moment);
        // An empty token means long-term credentials, so no token header is added, as the check
        // below confirms.
        const OssV4Signer::Credentials credentials { QStringLiteral("AKIDEXAMPLE"), SECRET, QString() };
        const auto headers = OssV4Signer::authorize(request, credentials, REGION, *moment);
        QCOMPARE(headers.value(QStringLiteral("x-oss-date")), TIME);
        QCOMPARE(headers.value(QStringLiteral("x-oss-content-sha256")), QStringLiteral("UNSIGNED-PAYLOAD"));
        QVERIFY(!headers.contains(QStringLiteral("x-oss-security-token")));
        // The same request as above, so the same signature.
        QCOMPARE(headers.value(QStringLiteral("Authorization")),
            QStringLiteral(
                "OSS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20231203/cn-hangzhou/oss/aliyun_v4_request,"
                "AdditionalHeaders=host;userdefine,"
                "Signature=b14666df365a7b85af4ae696d9706ff50b432d0864b45dd94f894ad4a9e5c296"));

        // Temporary credentials add their token as a signed x-oss-security-token header.
        const OssV4Signer::Credentials temporary { QStringLiteral("STS.id"), SECRET,
            QStringLiteral("to+k/en==") };
        const auto stsHeaders = OssV4Signer::authorize(request, temporary, REGION, *moment);
        QCOMPARE(stsHeaders.value(QStringLiteral("x-oss-security-token")), QStringLiteral("to+k/en=="));
        // Adding the three headers authorize set rebuilds the request it actually signed. A
        // matching signature shows the token header is part of the signature.
        request.headers.insert(QStringLiteral("x-oss-content-sha256"), QStringLiteral("UNSIGNED-PAYLOAD"));
        request.headers.insert(QStringLiteral("x-oss-date"), TIME);
        request.headers.insert(QStringLiteral("x-oss-security-token"), QStringLiteral("to+k/en=="));
        QVERIFY(
            stsHeaders.value(QStringLiteral("Authorization"))
                .endsWith(QStringLiteral("Signature=")
                    + OssV4Signer::signature(SECRET, TIME, REGION, OssV4Signer::canonicalRequest(request))));
    }

    void presignsTheAddressOfThePublishedExample()
    {
        // The documented presigned address: x-oss-signature-version, x-oss-credential (with "/"
        // sent as %2F), x-oss-date, x-oss-expires=86400, x-oss-additional-headers=host.
        OssV4Signer::Request request { QStringLiteral("GET"), QStringLiteral("examplebucket"),
            QStringLiteral("exampleobject"), {},
            { { QStringLiteral("host"), QStringLiteral("examplebucket.oss-cn-hangzhou.aliyuncs.com") } },
            { QStringLiteral("host") } };
        const OssV4Signer::Credentials credentials { QStringLiteral("AKIDEXAMPLE"), SECRET, QString() };
        const auto query
            = OssV4Signer::presign(request, credentials, REGION, *OssV4Signer::parseTimestamp(TIME), 86400);
        // canonicalQuery sorts the items by name and encodes values with slashes escaped, which is
        // why the credential scope shows %2F. "x-oss-signature" comes before
        // "x-oss-signature-version" because it is a prefix of it.
        QCOMPARE(OssV4Signer::canonicalQuery(query),
            QStringLiteral("x-oss-additional-headers=host"
                           "&x-oss-credential=AKIDEXAMPLE%2F20231203%2Fcn-hangzhou%2Foss%2Faliyun_v4_request"
                           "&x-oss-date=20231203T121212Z&x-oss-expires=86400"
                           "&x-oss-signature=9e9d6e22f7fcd44d813863a61a7fbaec19601e4035373572d3a1b0f65125140d"
                           "&x-oss-signature-version=OSS4-HMAC-SHA256"));

        // With temporary credentials the token travels in the query and is signed there too.
        const OssV4Signer::Credentials temporary { QStringLiteral("STS.id"), SECRET,
            QStringLiteral("a+b/c=") };
        const auto stsQuery
            = OssV4Signer::presign(request, temporary, REGION, *OssV4Signer::parseTimestamp(TIME), 600);
        // The token becomes a%2Bb%2Fc%3D. The "&" on both sides shows it sorts between
        // x-oss-expires and x-oss-signature, not at either end.
        QVERIFY(OssV4Signer::canonicalQuery(stsQuery).contains(
            QStringLiteral("&x-oss-security-token=a%2Bb%2Fc%3D&")));
    }

    // Only the compact form yyyyMMddTHHmmssZ is read, and timestamp() writes it back unchanged.
    // The dashed form and a time without the trailing Z are both rejected.
    void readsOnlyTheBasicTimestampForm()
    {
        QVERIFY(OssV4Signer::parseTimestamp(QStringLiteral("20231203T121212Z")));
        QCOMPARE(
            OssV4Signer::timestamp(*OssV4Signer::parseTimestamp(QStringLiteral("20231203T121212Z"))), TIME);
        QVERIFY(!OssV4Signer::parseTimestamp(QStringLiteral("2023-12-03T12:12:12Z")));
        QVERIFY(!OssV4Signer::parseTimestamp(QStringLiteral("20231203T121212")));
        // endpointHost adds "oss-" only when the region lacks it and then appends the service
        // domain, so both spellings give one host.
        QCOMPARE(OssV4Signer::endpointHost(QStringLiteral("cn-beijing")),
            QStringLiteral("oss-cn-beijing.aliyuncs.com"));
        QCOMPARE(OssV4Signer::endpointHost(QStringLiteral("oss-cn-beijing")),
            QStringLiteral("oss-cn-beijing.aliyuncs.com"));
    }
};

QTEST_GUILESS_MAIN(TestOssV4Signer)
#include "TestOssV4Signer.moc"
