#pragma once

#include <QWidget>

// The tile that stands first in the project grid for making a new project: a large, thin "+" on
// the tiles' dark square. It reacts to nothing by itself; the grid attaches the create action.
// 196 x 196.
class ProjectCreateCard : public QWidget {
    Q_OBJECT
public:
    explicit ProjectCreateCard(QWidget* parent = nullptr);

    QSize sizeHint() const override { return { SIDE, SIDE }; }

    static constexpr int SIDE = 196;

protected:
    void paintEvent(QPaintEvent* event) override;
};
