/*
 * Gives a conversation entry its constructor, which moves each argument into its field, and makes
 * fresh entry ids.
 */
#include "viewmodel/conversation/Message.h"

#include "viewmodel/conversation/AgentManager.h"

#include <QUuid>

Message::Message(QString id, MessageType type, QString content, std::optional<QList<ClipVizItem>> items,
    std::shared_ptr<AgentManager> agentManager, std::optional<QString> videoPath,
    std::optional<double> aspectRatio, std::optional<QList<SublineItem>> sublineItems)
    : m_id(std::move(id))
    , m_type(type)
    , m_content(std::move(content))
    , m_items(std::move(items))
    , m_agentManager(std::move(agentManager))
    , m_videoPath(std::move(videoPath))
    , m_aspectRatio(aspectRatio)
    , m_sublineItems(std::move(sublineItems))
{
}

QString Message::newId()
{
    // WithoutBraces gives the bare hyphenated hex form, and toUpper makes its letters capital.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
