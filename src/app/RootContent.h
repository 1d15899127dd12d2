#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class AppState;
class ProjectViewModel;
class QVBoxLayout;
class StillCache;
class ViewModeRegister;

// The window's content: a spinner until the start-up check has run, then the sign-in screen,
// the editing screen or the project list, chosen again whenever a flag changes. Each screen is
// made anew when it is chosen and asks for at least 1080 x 800.
class RootContent : public QWidget {
    Q_OBJECT
public:
    // The screens show `viewModels`, with the pictures of `stills`; none of them nor the state is
    // owned, all must outlive this widget. The open project is the view models' one.
    RootContent(
        AppState& appState, ViewModeRegister& viewModels, StillCache& stills, QWidget* parent = nullptr);

    QWidget* currentScreen() const { return m_screen; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Screen { spinner, login, edit, projectList };

    Screen chosenScreen() const;
    void showChosenScreen();

    AppState& m_appState;
    ViewModeRegister& m_viewModels;
    StillCache& m_stills;
    ProjectViewModel& m_projectState;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_screen;
    std::optional<Screen> m_shown;
    bool m_started = false;
};
