/*
 * Builds Message values for the conversation tests, one helper for each message type, with ids the
 * test picks. Helpers that build lists number their entries by index, so every row's file name and
 * text differ.
 */
#pragma once

#include "viewmodel/conversation/AgentManager.h"
#include "viewmodel/conversation/Message.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// Messages of every kind for the conversation tests, with readable ids.
namespace ConversationSamples {

inline Message request(const QString& id, const QString& text = QStringLiteral("把节奏剪得更快一点"))
{
    return Message(id, MessageType::request, text);
}

inline QList<ClipVizItem> tiles(int count, ClipVizStatus status = ClipVizStatus::staticV)
{
    QList<ClipVizItem> list;
    // For example, count 2 gives clip0.mp4 and clip1.mp4, both with the same status.
    for (int i = 0; i < count; ++i)
        list.append({ ClipVizType::video, status, QStringLiteral("clip%1.mp4").arg(i) });
    return list;
}

inline Message listing(const QString& id, std::optional<QList<ClipVizItem>> items)
{
    return Message(id, MessageType::listingBox, {}, std::move(items));
}

inline Message agentText(const QString& id, const QString& typed)
{
    // Each message gets its own manager, with the typed text already set as its printed content.
    auto manager = std::make_shared<AgentManager>();
    manager->setPrintedContent(typed);
    return Message(id, MessageType::agentMessage, typed, {}, manager);
}

inline QList<SublineItem> sublines(int count)
{
    QList<SublineItem> rows;
    for (int i = 0; i < count; ++i) {
        // The first field is zero-padded from 1, so count 3 gives 001, 002 and 003; the two flags
        // mark the first and last rows, and with count 1 both are true.
        rows.append({ QString::asprintf("%03d", i + 1), QStringLiteral("/nowhere/clip%1.heic").arg(i),
            QStringLiteral("【主要场景】场景%1").arg(i), i == 0, i == count - 1, false });
    }
    return rows;
}

inline Message agentRows(const QString& id, int count)
{
    return Message(id, MessageType::agentMessage, {}, {}, {}, {}, {}, sublines(count));
}

inline Message finVideo(const QString& id, std::optional<QString> path, std::optional<double> ratio)
{
    return Message(id, MessageType::finVideo, {}, {}, {}, std::move(path), ratio);
}

} // namespace ConversationSamples
