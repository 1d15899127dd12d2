#pragma once

#include <QWidget>

// Stand-in for the screen until it is built: a centred label.
class EditView : public QWidget {
    Q_OBJECT
public:
    explicit EditView(QWidget* parent = nullptr);
};
