#pragma once

#include "viewmodel/conversation/ClipVizItem.h"
#include "viewmodel/conversation/MessageType.h"
#include "viewmodel/conversation/SublineItem.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <memory>
#include <optional>

class AgentManager;

// One entry of the editing conversation. id, type and content are fixed at creation; the optional
// fields say what else the entry carries (see MessageType). Copies share the AgentManager, so a
// status change or typed text made through one copy shows through every other. Entries have no
// equality: two entries are the same row only when their ids are equal.
class Message {
public:
    // An empty request; lists need a default value.
    Message() = default;
    Message(QString id, MessageType type, QString content, std::optional<QList<ClipVizItem>> items = {},
        std::shared_ptr<AgentManager> agentManager = {}, std::optional<QString> videoPath = {},
        std::optional<double> aspectRatio = {}, std::optional<QList<SublineItem>> sublineItems = {});

    // A fresh entry id: a new random UUID in its upper-case 36-character form.
    static QString newId();

    const QString& id() const { return m_id; }
    MessageType type() const { return m_type; }
    const QString& content() const { return m_content; }

    const std::optional<QList<ClipVizItem>>& items() const { return m_items; }
    void setItems(std::optional<QList<ClipVizItem>> items) { m_items = std::move(items); }
    // Null when the entry has no assistant presence.
    const std::shared_ptr<AgentManager>& agentManager() const { return m_agentManager; }
    void setAgentManager(std::shared_ptr<AgentManager> manager) { m_agentManager = std::move(manager); }
    const std::optional<QString>& videoPath() const { return m_videoPath; }
    void setVideoPath(std::optional<QString> path) { m_videoPath = std::move(path); }
    const std::optional<double>& aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(std::optional<double> ratio) { m_aspectRatio = ratio; }
    const std::optional<QList<SublineItem>>& sublineItems() const { return m_sublineItems; }
    void setSublineItems(std::optional<QList<SublineItem>> items) { m_sublineItems = std::move(items); }

private:
    QString m_id;
    MessageType m_type = MessageType::request;
    QString m_content;
    std::optional<QList<ClipVizItem>> m_items;
    std::shared_ptr<AgentManager> m_agentManager;
    std::optional<QString> m_videoPath;
    std::optional<double> m_aspectRatio;
    std::optional<QList<SublineItem>> m_sublineItems;
};
