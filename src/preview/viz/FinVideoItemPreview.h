#pragma once

#include <QList>
#include <QWidget>

class FinVideoItem;

// Design-time screen of the finished-video card: two cards over the two sample
// movies, both at the aspect ratio 0.8. A click on a card plays its movie in
// the shared player.
class FinVideoItemPreview : public QWidget {
    Q_OBJECT
public:
    explicit FinVideoItemPreview(QWidget* parent = nullptr);

    const QList<FinVideoItem*>& cards() const { return m_cards; }

private:
    QList<FinVideoItem*> m_cards;
};
