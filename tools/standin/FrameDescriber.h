#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A short Chinese description of a picture computed from its pixels: its orientation, how bright it
// is, its dominant colour and how vivid that colour is. Different frames get different texts, and
// the same frame always the same one. Safe to use from any thread.
class FrameDescriber {
public:
    // None when the bytes are not a picture Qt can decode.
    static std::optional<QString> describe(const QByteArray& imageBytes);
};
