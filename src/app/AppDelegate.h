#pragma once

#include <QObject>

// Gives the first window its size once the application has finished launching. Windows made
// later keep the sizes their content asks for.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);

    // Content 1200 x 800, minimum 1200 x 800, no maximum, for the first window the application
    // made; nothing when there is none.
    void applicationDidFinishLaunching();
};
