#pragma once

#include <QString>
#include <QWidget>

class CaptionLine;
class LeftVideoFace;
class QRandomGenerator;
class RightBar;
class StillCache;

// A finished rough cut in the conversation: a one-line caption picked at random (once per card)
// and under it a box of the movie's first frame beside its facts (length, size, date). Clicking
// the box asks for the movie to be played; the caption is not part of the click area.
class FinVideoItem : public QWidget {
    Q_OBJECT
public:
    // `stills` (not owned, outliving the card) gives the first frame and reads the facts.
    // `captionRandom` (not owned) draws the caption; by default Qt's global generator. Design-time
    // screens pass their own, seedable one.
    FinVideoItem(const QString& videoPath, double aspectRatio, StillCache& stills, QWidget* parent = nullptr,
        QRandomGenerator* captionRandom = nullptr);

    const QString& videoPath() const { return m_videoPath; }
    double aspectRatio() const { return m_aspectRatio; }
    QString caption() const;
    // Shows `caption` instead of the one drawn (a card made again for the same message).
    void setCaption(const QString& caption);
    LeftVideoFace* leftVideoFace() const { return m_left; }
    RightBar* rightBar() const { return m_right; }
    // The clickable box, in this widget's coordinates.
    QRect boxGeometry() const;

    // The six captions a card picks from.
    static const QStringList& messages();
    // One of them, drawn with `random` (none: Qt's global generator).
    static QString drawCaption(QRandomGenerator* random = nullptr);
    // The width of the picture side for an aspect ratio: 160 for none above 0 (NaN included),
    // 100 below 1, 220 from 1 up.
    static int leftBarWidth(double aspectRatio);
    static constexpr int rightBarWidth = 80;
    static constexpr int boxHeight = 160; // the box, both sides alike
    // The height of the caption's line when it shows `caption`.
    static int captionHeight(const QString& caption);
    // The card's height with `caption` over its box.
    static int heightFor(const QString& caption);

signals:
    // The box was clicked: play the movie at `path`.
    void playRequested(const QString& path);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_videoPath;
    double m_aspectRatio;
    CaptionLine* m_caption;
    QWidget* m_box;
    LeftVideoFace* m_left;
    RightBar* m_right;
    bool m_pressed = false;
};
