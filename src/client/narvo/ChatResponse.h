#pragma once

#include <QJsonValue>
#include <QString>

// The planning service's reply to every request: its answer text, whether it finished, and
// the token counts. Every member is required when decoding.
struct ChatResponse {
    struct Usage {
        qint64 promptTokens = 0;
        qint64 completionTokens = 0;
        qint64 totalTokens = 0;

        static Usage fromJson(const QJsonValue& value);
        QJsonValue toJson() const;
    };

    QString content;
    bool finish = false;
    Usage usage;

    static ChatResponse fromJson(const QJsonValue& value);
    QJsonValue toJson() const;
};
