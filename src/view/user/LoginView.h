#pragma once

#include <QWidget>

// Stand-in for the screen until it is built: a centred label.
class LoginView : public QWidget {
    Q_OBJECT
public:
    explicit LoginView(QWidget* parent = nullptr);
};
