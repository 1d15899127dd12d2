/*
 * Shows one screen at a time in a margin-free layout, picking it from the start-up flags and from
 * whether a project is open. A change of any of these three flags calls showChosenScreen, which
 * rebuilds the screen only when the choice differs from the one last shown. The session's sign-in
 * and sign-out signals feed the logged-in flag. The start-up check starts on the first show event,
 * so the spinner is already up when it runs.
 */
#include "app/RootContent.h"

#include "app/AppState.h"
#include "client/SessionManager.h"
#include "view/common/ProgressView.h"
#include "view/edit/EditView.h"
#include "view/project/ProjectListView.h"
#include "view/user/LoginView.h"
#include "viewmodel/ViewModeRegister.h"
#include "viewmodel/project/ProjectViewModel.h"

#include <QVBoxLayout>

RootContent::RootContent(
    AppState& appState, ViewModeRegister& viewModels, StillCache& stills, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_viewModels(viewModels)
    , m_stills(stills)
    , m_projectState(viewModels.projectViewModel())
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The flags are announced even when unchanged, so it is the comparison in showChosenScreen
    // that keeps repeats from rebuilding the screen.
    connect(&m_appState, &AppState::isInitializedChanged, this, &RootContent::showChosenScreen);
    connect(&m_appState, &AppState::isLoggedInChanged, this, &RootContent::showChosenScreen);
    connect(&m_projectState, &ProjectViewModel::isProjectOpenChanged, this, &RootContent::showChosenScreen);
    // Sign-in and sign-out only flip the flag; the open project stays as it is.
    connect(&m_appState.session(), &SessionManager::userDidLogin, this,
        [this] { m_appState.setIsLoggedIn(true); });
    connect(&m_appState.session(), &SessionManager::userDidLogout, this,
        [this] { m_appState.setIsLoggedIn(false); });
    // isInitialized is still false before the start-up check, so this first call shows the
    // spinner.
    showChosenScreen();
}

void RootContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times; m_started limits the check to the first show.
    if (!m_started) {
        m_started = true;
        // Runs on by itself; it never throws and guards its state object.
        m_appState.initialize();
    }
}

RootContent::Screen RootContent::chosenScreen() const
{
    // The order decides: until the check has run nothing else counts, and an open project shows
    // only while signed in.
    if (!m_appState.isInitialized())
        return Screen::spinner;
    if (!m_appState.isLoggedIn())
        return Screen::login;
    return m_projectState.isProjectOpen() ? Screen::edit : Screen::projectList;
}

void RootContent::showChosenScreen()
{
    const Screen screen = chosenScreen();
    // m_shown starts empty, so the first call always builds a screen.
    if (m_shown == screen)
        return;
    m_shown = screen;
    if (m_screen) {
        // The old screen may be the one whose action led here: let it finish first.
        m_layout->removeWidget(m_screen);
        m_screen->hide();
        m_screen->deleteLater();
    }
    switch (screen) {
    case Screen::spinner:
        m_screen = new ProgressView;
        break;
    case Screen::login:
        m_screen = new LoginView(m_viewModels.loginViewModel());
        break;
    case Screen::edit:
        m_screen = new EditView(m_viewModels.editViewModel(), m_projectState, m_viewModels.playViewModel(),
            m_viewModels.profileViewModel(), m_stills);
        break;
    case Screen::projectList:
        m_screen = new ProjectListView(
            m_viewModels.projectListViewModel(), m_projectState, m_viewModels.profileViewModel());
        break;
    }
    // Every kind of screen gets the same minimum size.
    m_screen->setMinimumSize(1080, 800);
    m_layout->addWidget(m_screen);
}
