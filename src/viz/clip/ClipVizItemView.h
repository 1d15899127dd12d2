#pragma once

#include "viewmodel/conversation/ClipVizItem.h"

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

// One media tile, 90 × 40 points with corners of radius 4: the file's name in a dark strip along
// the bottom and, in the grey column on the left, a badge for the file's sampling state (the
// kind's letter on a dark-blue disc while waiting, a spinner while loading, a green check mark
// when done, a red "!" when its file could not be sampled). A change of state cross-fades the old badge into
// the new one.
class ClipVizItemView : public QWidget {
    Q_OBJECT
public:
    explicit ClipVizItemView(const ClipVizItem& item, QWidget* parent = nullptr);

    ClipVizType type() const { return m_type; }
    ClipVizStatus status() const { return m_status; }
    const QString& fileName() const { return m_fileName; }

    // Shows the tile's current value; a state other than the one shown cross-fades the badge,
    // the same state again changes nothing.
    void setItem(const ClipVizItem& item);
    // Whether the tile shows in its list's visible part: the spinner turns only while it does
    // and the tile is shown. True until told otherwise.
    void setOnScreen(bool onScreen);
    bool isSpinning() const { return m_spin.isActive(); }
    // Whether a cross-fade is running.
    bool isFading() const { return m_fade.state() == QAbstractAnimation::Running; }
    // The cross-fade's animation (its value is the eased progress, 0 to 1), for stepping it by
    // hand.
    QVariantAnimation& fade() { return m_fade; }

    static constexpr int WIDTH = 90;
    static constexpr int HEIGHT = 40;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paintBadge(QPainter& painter, ClipVizStatus status, qreal opacity) const;
    void paintSpinner(QPainter& painter, QPointF centre, qreal diameter) const;
    void updateSpinner();

    ClipVizType m_type;
    ClipVizStatus m_status;
    QString m_fileName;
    ClipVizStatus m_previous; // the badge fading out
    QVariantAnimation m_fade;
    QTimer m_spin;
    int m_spinStep = 0;
    bool m_onScreen = true;
};
