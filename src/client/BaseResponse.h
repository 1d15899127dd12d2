#pragma once

#include "client/JsonCodec.h"
#include "library/JsonReader.h"

#include <QString>
#include <optional>

// The reply envelope of every API call: { "requestId": text, "code": text?, "data": T? }.
// Other members are ignored. Decoding is strict: a missing or mistyped requestId, a code that is
// not text, or a data value that does not decode as T fails the whole envelope.
template <typename T> struct BaseResponse {
    QString requestId;
    std::optional<QString> code;
    std::optional<T> data;

    static BaseResponse fromJson(const QJsonValue& value)
    {
        const JsonReader reader(value);
        BaseResponse response;
        response.requestId = reader.string(QStringLiteral("requestId"));
        response.code = reader.optionalString(QStringLiteral("code"));
        const QJsonValue data = reader.json().value(QStringLiteral("data"));
        if (!data.isUndefined() && !data.isNull())
            response.data = JsonCodec<T>::decode(data);
        return response;
    }
};
