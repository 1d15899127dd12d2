#pragma once

#include "service/edit/ClipVizStatus.h"

#include <QWidget>

class ListingBox;
class QPushButton;

// Design-time demo of a one-row tile grid: four tiles, one in each state, and
// the buttons "加载" and "完成" that move the third tile between loading and
// done.
class SingleRowPreview : public QWidget {
    Q_OBJECT
public:
    explicit SingleRowPreview(QWidget* parent = nullptr);

    // item1Status ... item4Status.
    const QList<ClipVizStatus>& statuses() const { return m_statuses; }
    ListingBox* grid() const { return m_grid; }
    QPushButton* loadButton() const { return m_loadButton; }
    QPushButton* doneButton() const { return m_doneButton; }

private:
    void setItem3Status(ClipVizStatus status);

    QList<ClipVizStatus> m_statuses;
    ListingBox* m_grid;
    QPushButton* m_loadButton;
    QPushButton* m_doneButton;
};
