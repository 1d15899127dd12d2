#pragma once

#include <QWidget>

class AppOwner;
class PresentedFlag;
class ProfileView;

// Design-time screen of the account sheet over the shared account view model,
// presented by a flag that stays true: its back button and a confirmed sign-out
// lower the flag, which is raised again at once, so the sheet stays.
class ProfileViewPreview : public QWidget {
    Q_OBJECT
public:
    // Over the view models of `owner` (not owned; it must outlive the screen).
    explicit ProfileViewPreview(AppOwner& owner, QWidget* parent = nullptr);

    ProfileView* view() const { return m_view; }
    PresentedFlag& isPresented() const { return *m_isPresented; }

private:
    PresentedFlag* m_isPresented;
    ProfileView* m_view;
};
