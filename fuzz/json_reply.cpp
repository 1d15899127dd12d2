// Fuzzes what the app does with the body of an API server's reply. The input is the body.
// NetworkClient reads it with JsonReader::parseFragment, logs it (Logger::responseBlock: the
// value with its secrets masked, as one line of JSON) and decodes it with decodeEnvelope<T> into
// the record each call expects; the credential cache reads its stored JSON the same way.
//
// Promises checked: parseFragment gives a value exactly for bytes that are one JSON value (where
// Qt's parser reads the bytes as a document, both agree on it, whitespace around it changes
// nothing); decodeEnvelope throws nothing but APIError, a decoding error for a body that is not
// JSON, a business error only with the envelope's own non-empty code, and yields data only from
// an envelope that has its request id and no code; a record's decoder throws nothing but
// DecodingError; the logged body is one line without control characters, reads back as the same
// JSON, and shows every secret member, and every signature in a stored object's address, masked.
#include "client/NetworkClient.h"
#include "client/narvo/ChatResponse.h"
#include "client/zelo/CreateProjectResponse.h"
#include "client/zelo/LoginResponse.h"
#include "client/zelo/ProfileResponse.h"
#include "client/zelo/ProjectListResponse.h"
#include "client/zelo/StsCredentialResponse.h"
#include "library/ControlEscape.h"
#include "library/JsonReader.h"
#include "library/LogRedactor.h"
#include "library/Logger.h"
#include "support/Promise.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QVariantMap>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace {
// Qt's parser reads at most this many nested arrays and objects; parseFragment puts the bytes
// in one more array, so a value nested exactly that deep is read by the one and not the other.
constexpr int qtNestingLimit = 1024;

int depthOf(const QJsonValue& value)
{
    int deepest = 0;
    if (value.isArray()) {
        for (const QJsonValue item : value.toArray())
            deepest = std::max(deepest, depthOf(item));
        return deepest + 1;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            deepest = std::max(deepest, depthOf(it.value()));
        return deepest + 1;
    }
    return 0;
}

void checkFragment(const QByteArray& body, const std::optional<QJsonValue>& parsed)
{
    // Where Qt reads the bytes as a document (an array or an object), both read the same.
    const QByteArray trimmed = body.trimmed();
    if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error == QJsonParseError::NoError) {
            const QJsonValue whole
                = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
            Promise::check((parsed && *parsed == whole) || (!parsed && depthOf(whole) == qtNestingLimit),
                "parseFragment reads a document as Qt reads it");
        } else {
            Promise::check(!parsed, "parseFragment refuses what Qt refuses as a document");
        }
    }
    const std::optional<QJsonValue> spaced = JsonReader::parseFragment(" \r\n\t" + body + "\n ");
    Promise::check(spaced == parsed, "whitespace around a JSON value changes nothing");
}

// What an envelope's members say decodeEnvelope must do, short of decoding its data.
struct Envelope {
    bool shaped = false; // an object with a text requestId and a code that is text or null
    std::optional<QString> code;
    bool hasData = false;
};

Envelope envelopeOf(const std::optional<QJsonValue>& parsed)
{
    Envelope envelope;
    if (!parsed || !parsed->isObject())
        return envelope;
    const QJsonObject object = parsed->toObject();
    const QJsonValue code = object.value(QStringLiteral("code"));
    envelope.shaped = object.value(QStringLiteral("requestId")).isString()
        && (code.isString() || code.isNull() || code.isUndefined());
    if (code.isString())
        envelope.code = code.toString();
    const QJsonValue data = object.value(QStringLiteral("data"));
    envelope.hasData = !data.isUndefined() && !data.isNull();
    return envelope;
}

template <typename T> void decodeRecord(const QJsonValue& value)
{
    try {
        JsonCodec<T>::decode(value);
    } catch (const DecodingError&) {
    } catch (...) {
        Promise::check(false, "a record's decoder throws nothing but DecodingError");
    }
}

template <typename T> void decodeReply(const QByteArray& body, const std::optional<QJsonValue>& parsed)
{
    const Envelope envelope = envelopeOf(parsed);
    try {
        const T data = NetworkClient::decodeEnvelope<T>(body);
        Promise::check(envelope.shaped && (!envelope.code || envelope.code->isEmpty()) && envelope.hasData,
            "data comes only from an envelope with its request id, no code and data");
        if constexpr (std::is_same_v<T, ProjectListResponse>) {
            Promise::check(data.items.size()
                    == parsed->toObject()[QStringLiteral("data")][QStringLiteral("items")].toArray().size(),
                "a project list holds every item sent");
        }
    } catch (const APIError& error) {
        switch (error.kind()) {
        case APIError::Kind::decodingError:
            Promise::check(
                !error.decodingDescription().isEmpty(), "a decoding error says what did not decode");
            break;
        case APIError::Kind::businessError:
            Promise::check(envelope.shaped && envelope.code && !envelope.code->isEmpty()
                    && error.code() == *envelope.code,
                "a business error carries the envelope's own code");
            break;
        case APIError::Kind::invalidResponse:
            Promise::check(
                envelope.shaped && !envelope.hasData, "a reply without data is an invalid response");
            break;
        case APIError::Kind::requestFailed:
            Promise::check(false, "decoding a reply fails only as a decoding error");
            break;
        }
        Promise::check(parsed || error.kind() == APIError::Kind::decodingError,
            "a body that is not JSON is a decoding error");
    } catch (...) {
        Promise::check(false, "decodeEnvelope throws nothing but APIError");
    }
    if (parsed) {
        decodeRecord<T>(*parsed);
        if (parsed->isObject())
            decodeRecord<T>(parsed->toObject().value(QStringLiteral("data")));
    }
}

// Every string of a JSON value, and every member name with its value, in any depth.
template <typename Visit> void eachMember(const QJsonValue& value, const Visit& visit)
{
    if (value.isArray()) {
        for (const QJsonValue item : value.toArray())
            eachMember(item, visit);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            visit(it.key(), it.value());
            eachMember(it.value(), visit);
        }
    }
}

// Whether the log can write `value` as it is. A lone surrogate is written to the log's UTF-8 as
// "?"; and Qt's object hands out a member name that begins with U+FEFF without it (it keeps parsed
// names as UTF-8, and reading them back drops a leading byte order mark), a name no reply of the
// API has: such a body shows in the log as its value less those.
bool loggedAsIs(const QByteArray& body, const QJsonValue& value)
{
    if (body.contains("\xef\xbb\xbf") || body.toLower().contains("\\ufeff"))
        return false;
    bool valid = !value.isString() || value.toString().isValidUtf16();
    eachMember(value, [&valid](const QString& key, const QJsonValue& member) {
        valid = valid && key.isValidUtf16() && (!member.isString() || member.toString().isValidUtf16());
    });
    return valid;
}

void checkLogged(const QByteArray& body, const std::optional<QJsonValue>& parsed)
{
    // As NetworkClient logs a reply.
    const QVariantMap record { { QStringLiteral("status"), 200 },
        { QStringLiteral("body"),
            parsed ? QVariant::fromValue(*parsed) : QVariant(QStringLiteral("无法解码的响应数据")) } };
    const QString block = Logger::responseBlock(record);
    const QStringList lines = block.split(QLatin1Char('\n'));
    Promise::check(lines.size() == 5 && lines[3].startsWith(QStringLiteral("Body: ")),
        "a reply is logged as one block of five lines");
    const QString text = lines[3].mid(6);
    for (const QChar c : text)
        Promise::check(!ControlEscape::isEscaped(c), "a logged body holds no control characters");
    if (!parsed)
        return;

    const std::optional<QJsonValue> logged = JsonReader::parseFragment(text.toUtf8());
    Promise::check(logged.has_value(), "a logged body reads back as JSON");
    static const QRegularExpression signedQuery(
        QStringLiteral("[?&]x-oss-(?:security-token|signature)=([^&#\\s\"]*)"));
    auto masked = [](const QString& text) {
        for (auto match = signedQuery.globalMatch(text); match.hasNext();) {
            if (match.next().captured(1) != LogRedactor::MASK)
                return false;
        }
        return true;
    };
    eachMember(*logged, [&masked](const QString& key, const QJsonValue& member) {
        Promise::check(!LogRedactor::isSecretMember(key) || member == QJsonValue(LogRedactor::MASK),
            "every secret member of a logged body is masked");
        Promise::check(
            !member.isString() || masked(member.toString()), "every signature in a logged address is masked");
    });
    Promise::check(
        !logged->isString() || masked(logged->toString()), "every signature in a logged address is masked");

    // Less its secrets, the logged body is the body: put the masks into the reply to compare.
    if (loggedAsIs(body, *parsed)) {
        const QString again = Logger::responseBlock(
            { { QStringLiteral("status"), 200 }, { QStringLiteral("body"), QVariant::fromValue(*logged) } });
        Promise::check(again.split(QLatin1Char('\n')).value(3) == lines[3],
            "a logged body reads back as the value logged");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QJsonValue> parsed = JsonReader::parseFragment(body);
    checkFragment(body, parsed);

    decodeReply<ChatResponse>(body, parsed);
    decodeReply<CreateProjectResponse>(body, parsed);
    decodeReply<LoginResponse>(body, parsed);
    decodeReply<ProfileResponse>(body, parsed);
    decodeReply<ProjectListResponse>(body, parsed);
    decodeReply<StsCredentialResponse>(body, parsed);
    decodeReply<bool>(body, parsed);

    checkLogged(body, parsed);
    return 0;
}
