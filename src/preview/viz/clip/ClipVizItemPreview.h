#pragma once

#include "service/edit/ClipVizStatus.h"

#include <QWidget>

class ClipVizItemView;
class QPushButton;

// Design-time screen of the media tile: a waiting video tile and a waiting
// image tile, then a video tile driven by the buttons "加载" and "完成"
// (loadingStatus, starting at loading) and an image tile driven by "又一次"
// (doneStatus, starting at staticI), on a light grey ground.
class ClipVizItemPreview : public QWidget {
    Q_OBJECT
public:
    explicit ClipVizItemPreview(QWidget* parent = nullptr);

    ClipVizStatus doneStatus() const { return m_doneStatus; }
    ClipVizStatus loadingStatus() const { return m_loadingStatus; }
    // The four tiles, top to bottom.
    ClipVizItemView* tile(int index) const;
    QPushButton* loadButton() const { return m_loadButton; }
    QPushButton* doneButton() const { return m_doneButton; }
    QPushButton* againButton() const { return m_againButton; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setLoadingStatus(ClipVizStatus status);
    void setDoneStatus(ClipVizStatus status);

    ClipVizStatus m_doneStatus = ClipVizStatus::staticI;
    ClipVizStatus m_loadingStatus = ClipVizStatus::loading;
    QList<ClipVizItemView*> m_tiles;
    QPushButton* m_loadButton;
    QPushButton* m_doneButton;
    QPushButton* m_againButton;
};
