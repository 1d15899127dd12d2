#pragma once

#include <QWidget>

class AppOwner;
class ProjectListView;

// Design-time screen of the project list exactly as the app builds it, on the shared view
// models (it asks for the list as it appears, as in the app).
class ProjectListViewPreview : public QWidget {
    Q_OBJECT
public:
    // Over the view models of `owner` (not owned; it must outlive the screen).
    explicit ProjectListViewPreview(AppOwner& owner, QWidget* parent = nullptr);

    ProjectListView* view() const { return m_view; }

private:
    ProjectListView* m_view;
};
