#pragma once

#include <QWidget>

class AppOwner;
class LoginView;

// Design-time screen of the sign-in screen exactly as the app builds it, on the shared view
// model.
class LoginViewPreview : public QWidget {
    Q_OBJECT
public:
    // Over the view models of `owner` (not owned; it must outlive the screen).
    explicit LoginViewPreview(AppOwner& owner, QWidget* parent = nullptr);

    LoginView* view() const { return m_view; }

private:
    LoginView* m_view;
};
