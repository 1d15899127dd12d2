// Seeds of the json_reply target, written as text: the replies each call of the app gets (a
// sign-in, a profile, a project list, a new project, storage credentials, a planning answer, a
// bare true), the envelope's failures (a business code, no data, a missing or mistyped request
// id, a record with a member missing or of another type), bare values, and the shapes that
// matter to a parser: nesting at Qt's limit and beyond it, a large list, numbers at the edges of
// what an integer member takes, strings of escapes, control characters, separators and lone
// surrogates, secrets and signed addresses in any depth, a byte order mark, and bytes that
// are almost one JSON value.
#include "support/SeedFolder.h"

#include <QList>
#include <QPair>
#include <QString>

namespace {
QByteArray envelope(const QByteArray& data, const QByteArray& code = "null")
{
    return R"({"requestId":"4f1c2a9e-77d0-4c1e-9a53-0b6c2d1e8f00","code":)" + code + R"(,"data":)" + data
        + "}";
}

const QByteArray project
    = R"({"projId":"p-1","imageCount":3,"videoCount":2,"createTime":"2024-05-01 10:00:00",)"
      R"("subject":"海边","cover":null,"name":"假期"})";
const QByteArray credentials
    = R"({"accessKeyId":"STS.key","accessKeySecret":"secret","securityToken":"token\/with\/slashes",)"
      R"("expiredTime":"2030-01-01T00:00:00Z","workspace":{"bucket":"b","prefix":"u\/1","region":"cn-beijing",)"
      R"("ossRegion":"oss-cn-beijing"}})";

void replies(SeedFolder& seeds)
{
    seeds.add("login.json",
        envelope(R"({"id":"u1","userName":"用户","mobile":"13800000000","sessionToken":"s3cr3t"})"));
    seeds.add("profile.json",
        envelope(R"({"id":"u1","userName":"u","mobile":"1","memberInfo":{"type":"vip","pointAmount":100,)"
                 R"("pointUsage":7,"startTime":"2024-01-01","endTime":"2025-01-01"}})"));
    seeds.add("project-list.json", envelope(R"({"items":[)" + project + "," + project + R"(],"total":2})"));
    seeds.add("project-list-empty.json", envelope(R"({"items":[],"total":0})"));
    seeds.add("create-project.json", envelope(R"({"projId":"p-2"})"));
    seeds.add("sts-credentials.json", envelope(credentials));
    seeds.add("sts-credentials-cached.json", credentials);
    seeds.add("chat.json",
        envelope(R"({"content":"[{\"id\":\"A1\"},{\"id\":\"B2\"}]\n好的","finish":true,)"
                 R"("usage":{"promptTokens":120,"completionTokens":30,"totalTokens":150}})"));
    seeds.add("true.json", envelope("true"));
    seeds.add("business-error.json", envelope("null", R"("USER_NOT_FOUND")"));
    seeds.add("business-error-with-data.json", envelope("true", R"("E1")"));
    seeds.add("empty-code.json", envelope("true", R"("")"));
    seeds.add("no-data.json", R"({"requestId":"r","code":null})");
    seeds.add("no-request-id.json", R"({"code":null,"data":true})");
    seeds.add("request-id-number.json", R"({"requestId":7,"data":true})");
    seeds.add("code-number.json", envelope("true", "500"));
    seeds.add("project-without-name.json", envelope(R"({"items":[{"projId":"p"}],"total":1})"));
    seeds.add("count-as-text.json", envelope(R"({"items":[],"total":"2"})"));
    seeds.add("extra-members.json", envelope(R"({"projId":"p","more":[1,2,{"x":null}]})") + "  ");
}

void values(SeedFolder& seeds)
{
    const QList<QPair<const char*, QByteArray>> bare {
        { "bare-true", "true" },
        { "bare-null", "null" },
        { "bare-string", R"("text")" },
        { "bare-number", "-12.5e-3" },
        { "empty", "" },
        { "whitespace", " \t\r\n" },
        { "two-values", "1 2" },
        { "two-values-comma", "1,2" },
        { "trailing-comma", "[1,]" },
        { "value-then-comma", "1," },
        { "brackets-closed-early", "1],[2" },
        { "object-then-bracket", "{}]" },
        { "bracket-then-object", "]{" },
        { "garbage-after", R"({"requestId":"r","data":true}x)" },
        { "nul-inside", QByteArray("{\"requestId\":\"r\0\"}", 18) },
        { "nul-after", QByteArray("{}\0", 3) },
        { "byte-order-mark", "\xef\xbb\xbf" + envelope("true") },
        { "single-quotes", "{'requestId':'r'}" },
        { "unquoted-key", "{requestId:\"r\"}" },
        { "comment", "/* c */ true" },
    };
    for (const auto& [name, bytes] : bare)
        seeds.add(QLatin1String(name) + QLatin1String(".json"), bytes);
}

void numbers(SeedFolder& seeds)
{
    // The integer members take whole numbers up to 2^53 in size.
    const QList<QByteArray> counts { "9007199254740992", "9007199254740993", "-9007199254740992", "1e15",
        "1.5", "-0", "0.0", "1e308", "1e400", "-1e400", "4.9e-324", "1E2", "00", "01", "-", ".5", "1.",
        "0x10", "NaN", "Infinity", "-2" };
    for (int i = 0; i < counts.size(); ++i) {
        seeds.add(
            QStringLiteral("total-%1.json").arg(i), envelope(R"({"items":[],"total":)" + counts[i] + "}"));
    }
}

void strings(SeedFolder& seeds)
{
    seeds.add("escapes.json", envelope(R"({"projId":"\"\\\/\b\f\n\r\tÄ\u00e4\u4e2d\ud83d\ude00"})"));
    seeds.add("control-characters.json",
        envelope("{\"projId\":\"\\u0000\\u001b[31m\\u007f\\u0085\\u2028\\u2029\\u202e\\u061c\\u2066\"}"));
    seeds.add("raw-control-characters.json", envelope("{\"projId\":\"a\x01\x1f\x7f\xc2\x85\xe2\x80\xa8z\"}"));
    seeds.add("lone-surrogates.json", envelope(R"({"projId":"\ud800 \udfff \ud800\ud800"})"));
    seeds.add("invalid-utf8.json", envelope("{\"projId\":\"\xc3\x28 \xed\xa0\x80 \xff\xfe\"}"));
    seeds.add("bad-escape.json", envelope(R"({"projId":"\x41 \u12"})"));
    seeds.add("long-string.json", envelope(R"({"projId":")" + QByteArray(1 << 20, 'x') + R"("})"));
    seeds.add(
        "many-escapes.json", envelope(R"({"projId":")" + QByteArray(R"(\u2028)").repeated(100000) + R"("})"));
}

void secrets(SeedFolder& seeds)
{
    const QByteArray address
        = R"("https://b.oss-cn-beijing.aliyuncs.com/u/1/a.mp4?x-oss-signature-version=OSS4-HMAC-SHA256)"
          R"(&x-oss-security-token=CAIS%2Fx&x-oss-signature=abc123#frag")";
    seeds.add("secrets-nested.json",
        envelope(
            R"({"a":[{"sessionToken":"s"},[[{"b":{"accessKeySecret":{"deep":"x"},"securityToken":["t"]}}]]],)"
            R"("verificationCode":123456,"url":)"
            + address + R"(,"urls":[)" + address + "," + address + "]}"));
    // Qt hands out a parsed member name that begins with U+FEFF without it.
    seeds.add("member-names-with-byte-order-marks.json",
        envelope("{\"\xef\xbb\xbfsessionToken\":\"s\",\"\\ufeffid\":\"u\",\"a\\ufeff\":1}"));
    seeds.add("secret-keys-escaped.json", envelope(R"({"session\u0054oken":"s","sessionToken ":"shown"})"));
    // ...but keeps it where the name holds an escape: read back, the log showed the secret's name.
    seeds.add("secret-key-escaped-after-a-byte-order-mark.json",
        envelope("{\"\xef\xbb\xbfsession\\u0054oken\":\"s\"}"));
    seeds.add("signed-address-bare.json", address);
    seeds.add("signatures-repeated.json",
        R"("?x-oss-signature=?x-oss-signature=a&x-oss-signature=&x-oss-signature=b c&X-OSS-SIGNATURE=d")");
    // A lone surrogate anywhere in the string once kept the whole string from being masked.
    seeds.add("signed-address-and-lone-surrogate.json",
        envelope(R"({"url":"https://b/a.jpg?x-oss-signature=abc&x-oss-security-token=t\udc00"})"));
    seeds.add("duplicate-secret-keys.json", R"({"sessionToken":"a","sessionToken":"b","requestId":"r"})");
}

void shapes(SeedFolder& seeds)
{
    for (const int depth : { 100, 1023, 1024, 1025, 100000 }) {
        seeds.add(QStringLiteral("arrays-nested-%1.json").arg(depth),
            QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth));
        seeds.add(QStringLiteral("objects-nested-%1.json").arg(depth),
            QByteArray(R"({"data":)").repeated(depth) + "1" + QByteArray("}").repeated(depth));
    }
    seeds.add("envelope-nested-1020.json",
        envelope(R"({"items":[)" + QByteArray("[").repeated(1020) + QByteArray("]").repeated(1020)
            + R"(],"total":1})"));
    seeds.add("unclosed-100000.json", QByteArray("[").repeated(100000));
    QByteArray items;
    for (int i = 0; i < 20000; ++i)
        items += (i ? "," : "") + project;
    seeds.add("project-list-20000.json", envelope(R"({"items":[)" + items + R"(],"total":20000})"));
    QByteArray some = project;
    for (int i = 1; i < 200; ++i)
        some += "," + project;
    seeds.add("project-list-bad-last-item.json",
        envelope(R"({"items":[)" + some + R"(,{"projId":1}],"total":201})"));
    QByteArray members;
    for (int i = 0; i < 20000; ++i)
        members += QByteArray(i ? "," : "") + "\"k" + QByteArray::number(i % 5000)
            + "\":" + QByteArray::number(i);
    seeds.add("object-20000-members-duplicated.json", envelope("{" + members + "}"));
}
} // namespace

void makeSeeds(SeedFolder& seeds)
{
    replies(seeds);
    values(seeds);
    numbers(seeds);
    strings(seeds);
    secrets(seeds);
    shapes(seeds);
}
