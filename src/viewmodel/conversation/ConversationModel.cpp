/*
 * Keeps the messages in a list and a hash from id to position; the positions stay right because
 * messages are only appended, replaced in place or all cleared, never removed or moved one at a
 * time.
 */
#include "viewmodel/conversation/ConversationModel.h"

ConversationModel::ConversationModel(QObject* parent)
    : QObject(parent)
{
}

const Message* ConversationModel::find(const QString& id) const
{
    const auto found = m_index.constFind(id);
    // The pointer goes into m_messages; a later change to the model may invalidate it.
    return found == m_index.constEnd() ? nullptr : &m_messages[*found];
}

void ConversationModel::setMessages(const QList<Message>& messages)
{
    m_messages.clear();
    m_index.clear();
    m_messages.reserve(messages.size());
    for (const Message& message : messages) {
        // Only the first message of a repeated id is kept.
        if (m_index.contains(message.id()))
            continue;
        m_index.insert(message.id(), m_messages.size());
        m_messages.append(message);
    }
    emit reset();
}

void ConversationModel::append(const Message& message)
{
    if (m_index.contains(message.id())) {
        update(message);
        return;
    }
    m_index.insert(message.id(), m_messages.size());
    m_messages.append(message);
    emit appended(message.id());
}

void ConversationModel::update(const Message& message)
{
    const auto found = m_index.constFind(message.id());
    if (found == m_index.constEnd())
        return;
    m_messages[*found] = message;
    emit updated(message.id());
}

void ConversationModel::clear()
{
    // An empty model emits no reset.
    if (m_messages.isEmpty())
        return;
    m_messages.clear();
    m_index.clear();
    emit reset();
}
