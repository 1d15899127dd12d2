#pragma once

#include <QWidget>

class ProjectCard;

// Design-time screen "ProjectCard": the tile of the project "proj-001" titled
// "05-17".
class ProjectCardPreview : public QWidget {
    Q_OBJECT
public:
    explicit ProjectCardPreview(QWidget* parent = nullptr);

    ProjectCard* card() const { return m_card; }

private:
    ProjectCard* m_card;
};
