#pragma once

#include <QWidget>

class AppOwner;
class ProjectCard;

// Design-time screen "ProjectCard": the tile of the project "proj-001" titled
// "05-17".
class ProjectCardPreview : public QWidget {
    Q_OBJECT
public:
    // Over the view models of `owner` (not owned; it must outlive the screen).
    explicit ProjectCardPreview(AppOwner& owner, QWidget* parent = nullptr);

    ProjectCard* card() const { return m_card; }

private:
    ProjectCard* m_card;
};
