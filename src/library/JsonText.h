#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// Writes a value as compact JSON text the way the logs show bodies: keys of every object in
// ascending order, no added blanks, a bare string or number accepted at the top level, "/" inside
// strings written as "\/", and characters beyond ASCII written as they are, but for those
// ControlEscape escapes (the controls C0 and C1, DEL, U+2028 and U+2029, the bidirectional
// controls), written as the other log values show them ("\n", "\u0085", "\u2028", "\u202e"), so a
// server's text can never split a log entry.
class JsonText {
public:
    // Accepts QJsonValue/QJsonObject/QJsonArray, QVariantMap/QVariantHash/QVariantList, strings,
    // booleans, numbers and null. Gives none for anything else, or for a number that is not finite.
    static std::optional<QString> write(const QVariant& value);

    // A quoted, escaped JSON string.
    static QString quote(const QString& text);
};
