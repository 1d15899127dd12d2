#pragma once

#include <QWidget>
#include <functional>

class PresentedFlag;
class QToolButton;

// The strip of icon buttons along the top of a screen, pushed to the trailing edge: an optional
// home button and the profile button. It keeps no state: the profile button raises the screen's
// flag (the screen presents the account sheet while it is true) and the home button runs the
// screen's action.
class TopNavBar : public QWidget {
    Q_OBJECT
public:
    // isProfileViewPresented: the screen's flag (not owned; outlives the bar). onHomeButtonTap
    // runs once per press of the home button, which shows only with showHomeButton.
    TopNavBar(PresentedFlag& isProfileViewPresented, std::function<void()> onHomeButtonTap = {},
        bool showHomeButton = true, QWidget* parent = nullptr);

    // Null when the bar has no home button.
    QToolButton* homeButton() const { return m_homeButton; }
    QToolButton* profileButton() const { return m_profileButton; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QToolButton* makeButton(const QString& symbol);
    void tint();

    PresentedFlag& m_isProfileViewPresented;
    std::function<void()> m_onHomeButtonTap;
    QToolButton* m_homeButton = nullptr;
    QToolButton* m_profileButton = nullptr;
};
