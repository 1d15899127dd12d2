#pragma once

#include <memory>

class AppDelegate;
class AppOwner;
class AppState;
class RootContent;

// The application: its state, the open-project view model shared with every screen, the
// delegate that sizes the first window, and the one main window. Lives while the event loop runs.
class ZeloxApp {
public:
    // Over the services and view models of `owner` (not owned; it must outlive the application).
    explicit ZeloxApp(AppOwner& owner);
    ~ZeloxApp();
    ZeloxApp(const ZeloxApp&) = delete;
    ZeloxApp& operator=(const ZeloxApp&) = delete;

    // Applies the process's settings, makes the Qt application and the owner of everything the app
    // runs on, shows the window and runs the event loop until the application quits (its window
    // closed, or SIGTERM or SIGINT received); then ends the window, then the owner (which quits in
    // order), then the Qt application, and yields 0.
    static int main(int argc, char** argv);

    AppState& appState() const { return *m_appState; }
    RootContent& window() const { return *m_window; }

private:
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<AppDelegate> m_appDelegate;
    std::unique_ptr<RootContent> m_window;
};
