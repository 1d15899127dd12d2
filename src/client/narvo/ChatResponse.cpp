/*
 * Converts the planning service's reply and its token counts between JSON and these structs, field
 * by field, under the same keys in both directions.
 */
#include "client/narvo/ChatResponse.h"

#include "library/JsonReader.h"

#include <QJsonObject>

ChatResponse::Usage ChatResponse::Usage::fromJson(const QJsonValue& value)
{
    const JsonReader reader(value, QStringLiteral("usage"));
    return Usage { reader.int64(QStringLiteral("promptTokens")),
        reader.int64(QStringLiteral("completionTokens")), reader.int64(QStringLiteral("totalTokens")) };
}

QJsonValue ChatResponse::Usage::toJson() const
{
    return QJsonObject { { QStringLiteral("promptTokens"), promptTokens },
        { QStringLiteral("completionTokens"), completionTokens },
        { QStringLiteral("totalTokens"), totalTokens } };
}

ChatResponse ChatResponse::fromJson(const QJsonValue& value)
{
    const JsonReader reader(value);
    ChatResponse response;
    response.content = reader.string(QStringLiteral("content"));
    response.finish = reader.boolean(QStringLiteral("finish"));
    // The nested object is unwrapped back to a plain JSON value so Usage::fromJson can read it
    // with its own reader.
    response.usage = Usage::fromJson(reader.object(QStringLiteral("usage")).json());
    return response;
}

QJsonValue ChatResponse::toJson() const
{
    // Writes the same keys fromJson reads, so a response survives a round trip.
    return QJsonObject { { QStringLiteral("content"), content }, { QStringLiteral("finish"), finish },
        { QStringLiteral("usage"), usage.toJson() } };
}
