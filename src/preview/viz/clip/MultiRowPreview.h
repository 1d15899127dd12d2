#pragma once

#include "service/edit/ClipVizStatus.h"

#include <QWidget>

class ListingBox;
class QPushButton;

// Design-time demo of a tile grid over several rows: 6 to 25 tiles (drawn at
// random once) in cycling states, "批量加载" turning every tile that is not
// loading to loading and each to done after its own random 0.3 to 1.5 s, and
// "批量完成" turning every loading tile done at once.
class MultiRowPreview : public QWidget {
    Q_OBJECT
public:
    explicit MultiRowPreview(QWidget* parent = nullptr);

    const QList<ClipVizStatus>& statuses() const { return m_statuses; }
    ListingBox* grid() const { return m_grid; }
    QPushButton* loadAllButton() const { return m_loadAllButton; }
    QPushButton* finishAllButton() const { return m_finishAllButton; }
    // The grid's height for `count` tiles: five to a row, 48 a row and 16 more.
    static int calculateHeight(qsizetype count);

private:
    void loadAll();
    void finishAll();
    void setStatus(qsizetype index, ClipVizStatus status);

    QList<ClipVizStatus> m_statuses;
    ListingBox* m_grid;
    QPushButton* m_loadAllButton;
    QPushButton* m_finishAllButton;
};
