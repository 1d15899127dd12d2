#pragma once

#include <QList>
#include <QWidget>

class AppOwner;
class SublineItemView;

// Design-time screen of the per-clip log row: a run of three rows (a video, the
// photo, another video) as first, middle and last row, their descriptions shown
// without the bracketed labels.
class SublineItem_Previews : public QWidget {
    Q_OBJECT
public:
    // Over the still cache of `owner` (not owned; it must outlive the screen).
    explicit SublineItem_Previews(AppOwner& owner, QWidget* parent = nullptr);

    const QList<SublineItemView*>& rows() const { return m_rows; }

private:
    QList<SublineItemView*> m_rows;
};
