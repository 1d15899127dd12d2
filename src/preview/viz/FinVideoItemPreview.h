#pragma once

#include <QList>
#include <QWidget>

class AppOwner;
class FinVideoItem;

// Design-time screen of the finished-video card: two cards over the two sample
// movies, both at the aspect ratio 0.8. A click on a card plays its movie in
// the owner's player.
class FinVideoItemPreview : public QWidget {
    Q_OBJECT
public:
    // Over the view models and still cache of `owner` (not owned; it must outlive the screen).
    explicit FinVideoItemPreview(AppOwner& owner, QWidget* parent = nullptr);

    const QList<FinVideoItem*>& cards() const { return m_cards; }

private:
    QList<FinVideoItem*> m_cards;
};
