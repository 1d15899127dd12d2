#pragma once

#include <QList>
#include <QWidget>

class PresentedFlag;
class TopNavBar;

// Design-time screen "TopNavBar": two bars one above the other, the first with the home button
// and the second without, both over a flag that stays false (the profile button's write is
// undone at once) and with a home action that does nothing.
class TopNavBarPreview : public QWidget {
    Q_OBJECT
public:
    explicit TopNavBarPreview(QWidget* parent = nullptr);

    const QList<TopNavBar*>& bars() const { return m_bars; }
    PresentedFlag& isProfileViewPresented() const { return *m_isProfileViewPresented; }

private:
    PresentedFlag* m_isProfileViewPresented;
    QList<TopNavBar*> m_bars;
};
