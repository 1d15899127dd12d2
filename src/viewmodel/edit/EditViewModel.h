#pragma once

#include <QObject>

// The editing session of the open project. For now it has nothing to reset: the conversation
// and the media it will hold come with the editing workspace.
class EditViewModel : public QObject {
    Q_OBJECT
public:
    explicit EditViewModel(QObject* parent = nullptr);

    // Drops the session's conversation and current rough cut.
    void reset();
};
