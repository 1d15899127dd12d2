#pragma once

#include "library/Epoch.h"

#include <QWidget>

class CombinedProjectList;
class PlainLabel;
class PresentedFlag;
class ProfileViewModel;
class ProgressView;
class ProjectListViewModel;
class ProjectViewModel;
class QScrollArea;
class SheetPresenter;
class TopNavBar;

// The project list: the top bar with its profile button, and below it a scrolling grid of the
// signed-in user's projects, led by the create tile. The list loads each time the screen appears,
// and a load still running when the screen is hidden or goes away is cancelled; a spinner lies over
// the grid while the view model is busy, and the tiles stay usable meanwhile. After a failed load
// or creation one line over the grid says so. The profile button opens the account sheet.
class ProjectListView : public QWidget {
    Q_OBJECT
public:
    // Over the given view models (not owned; they outlive the screen).
    ProjectListView(ProjectListViewModel& viewModel, ProjectViewModel& projectViewModel,
        ProfileViewModel& profileViewModel, QWidget* parent = nullptr);
    ~ProjectListView() override;

    PresentedFlag& isProfileViewPresented() const { return *m_isProfileViewPresented; }
    TopNavBar* topNavBar() const { return m_topNavBar; }
    CombinedProjectList* grid() const { return m_grid; }
    QScrollArea* scrollArea() const { return m_scrollArea; }
    ProgressView* spinner() const { return m_spinner; }
    PlainLabel* failureLine() const { return m_failureLine; }
    SheetPresenter* profileSheet() const { return m_profileSheet; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOverlays();
    void showFailure();

    ProjectListViewModel& m_viewModel;
    PresentedFlag* m_isProfileViewPresented;
    TopNavBar* m_topNavBar;
    QScrollArea* m_scrollArea;
    CombinedProjectList* m_grid;
    ProgressView* m_spinner;
    PlainLabel* m_failureLine;
    // Advanced when the screen is hidden: the load of that showing is cancelled.
    Epoch m_showing;
    SheetPresenter* m_profileSheet;
};
