#pragma once

#include "library/JsonReader.h"

#include <QJsonValue>

// How a wire record turns into JSON and back. A record type provides
//   static T fromJson(const QJsonValue&)   (throws DecodingError, strict)
//   QJsonValue toJson() const
// and the few bare payload types are specialised below.
template <typename T> struct JsonCodec {
    static T decode(const QJsonValue& value) { return T::fromJson(value); }
    static QJsonValue encode(const T& value) { return value.toJson(); }
};

template <> struct JsonCodec<bool> {
    static bool decode(const QJsonValue& value) { return JsonReader::toBool(value, QStringLiteral("data")); }
    static QJsonValue encode(bool value) { return value; }
};
