#pragma once

#include <QWidget>

class ProjectCreateCard;

// Design-time screen "ProjectCreateCard": the tile that stands for a new
// project.
class ProjectCreateCardPreview : public QWidget {
    Q_OBJECT
public:
    explicit ProjectCreateCardPreview(QWidget* parent = nullptr);

    ProjectCreateCard* card() const { return m_card; }

private:
    ProjectCreateCard* m_card;
};
