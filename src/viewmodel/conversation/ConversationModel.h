#pragma once

#include "viewmodel/conversation/Message.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// The editing conversation, oldest message first: the one list of messages, which the session
// changes and its screens show. Messages are keyed by id; an id appears once (a repeated one is
// dropped). Each change names the message it concerns by its id, so a view never works from a
// position that has moved.
class ConversationModel : public QObject {
    Q_OBJECT
public:
    explicit ConversationModel(QObject* parent = nullptr);

    const QList<Message>& messages() const { return m_messages; }
    qsizetype count() const { return m_messages.size(); }
    bool isEmpty() const { return m_messages.isEmpty(); }
    // The message of `id`; none when there is no such message.
    const Message* find(const QString& id) const;
    // Where the message of `id` is; -1 when there is no such message.
    qsizetype indexOf(const QString& id) const { return m_index.value(id, -1); }

    // Replaces the whole list.
    void setMessages(const QList<Message>& messages);
    // A new last message; a message of a known id replaces that one in place instead.
    void append(const Message& message);
    // The message of `message`'s id becomes `message`; nothing when there is no such message.
    void update(const Message& message);
    // No messages.
    void clear();

signals:
    // The whole list was replaced (or emptied).
    void reset();
    // A message was added at the end.
    void appended(const QString& id);
    // The message of `id` was replaced in place.
    void updated(const QString& id);

private:
    QList<Message> m_messages;
    QHash<QString, qsizetype> m_index;
};
