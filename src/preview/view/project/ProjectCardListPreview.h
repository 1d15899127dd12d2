#pragma once

#include <QWidget>

class AppOwner;
class ProjectCardList;
class QScrollArea;

// Design-time screen of the plain project grid: seven projects, "proj-001" to
// "proj-007" titled "05-17" to "05-23", with the default inset, in a vertical
// scroll view that shows its indicator.
class ProjectCardListPreview : public QWidget {
    Q_OBJECT
public:
    // Over the view models of `owner` (not owned; it must outlive the screen).
    explicit ProjectCardListPreview(AppOwner& owner, QWidget* parent = nullptr);

    ProjectCardList* list() const { return m_list; }
    QScrollArea* scrollArea() const { return m_scrollArea; }

private:
    ProjectCardList* m_list;
    QScrollArea* m_scrollArea;
};
