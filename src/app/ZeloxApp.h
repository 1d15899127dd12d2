#pragma once

#include <memory>

class AppDelegate;
class AppState;
class ProjectViewModel;
class RootContent;
class SessionManager;

// The application: its state, the open-project view model shared with every screen, the
// delegate that sizes the first window, and the one main window. Lives while the event loop runs.
class ZeloxApp {
public:
    // session: the store the start-up check reads (not owned); by default the shared one.
    explicit ZeloxApp(SessionManager* session = nullptr);
    ~ZeloxApp();
    ZeloxApp(const ZeloxApp&) = delete;
    ZeloxApp& operator=(const ZeloxApp&) = delete;

    // Makes the Qt application, shows the window and runs the event loop until the application
    // quits; then yields 0.
    static int main(int argc, char** argv);

    AppState& appState() const { return *m_appState; }
    RootContent& window() const { return *m_window; }

private:
    std::unique_ptr<AppState> m_appState;
    ProjectViewModel& m_projectState;
    std::unique_ptr<AppDelegate> m_appDelegate;
    std::unique_ptr<RootContent> m_window;
};
