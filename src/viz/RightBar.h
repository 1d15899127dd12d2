#pragma once

#include "draw/CardClip.h"

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <optional>

class StillCache;

// The facts side of a finished-video card, 80 points wide: the movie's length ("mm:ss"), its size
// in MB with one decimal, and the day the file was made ("yyyy-MM-dd") at the bottom. Size and
// date are read when it is shown; the length is read from the movie off the main thread and arrives
// later. Facts that cannot be read keep "00:00", "0" and no date, after a printed line.
class RightBar : public QWidget {
    Q_OBJECT
public:
    // The length is read on the pool of `stills` (not owned), which must outlive the side.
    RightBar(const QString& videoPath, StillCache& stills, QWidget* parent = nullptr);

    const QString& videoPath() const { return m_videoPath; }
    const QString& duration() const { return m_duration; }
    const QString& fileSize() const { return m_fileSize; }
    const QString& creationDate() const { return m_creationDate; }

    // Reads the file facts again: size and date at once, the length later.
    void loadVideoInfo();
    // The rounded outline of the card's box, in this side's coordinates, which clips the drawing.
    void setClipShape(const QRectF& box, qreal radius);

    // "mm:ss" of whole seconds (minutes not capped); none when `seconds` is not a finite number
    // that fits a 64-bit count.
    static std::optional<QString> durationText(double seconds);
    // Bytes as MB (1,048,576 bytes) with one decimal.
    static QString sizeText(qint64 bytes);
    // The local day of `date`, "yyyy-MM-dd".
    static QString dateText(const QDateTime& date);

signals:
    // Any of the three texts changed.
    void factsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_videoPath;
    StillCache& m_stills;
    QString m_duration = QStringLiteral("00:00");
    QString m_fileSize = QStringLiteral("0");
    QString m_creationDate;
    CardClip m_clip;
};
