#pragma once

#include <QObject>

// A Bool that a screen owns and hands to the views that show or hide one of its sheets: the top
// bar raises it, the sheet lowers it to close itself, and the screen presents the sheet while it
// is true. Every assignment is announced, also when the value stays the same. Used on the main
// thread.
class PresentedFlag : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE set NOTIFY changed)
public:
    explicit PresentedFlag(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    bool value() const { return m_value; }
    void set(bool value)
    {
        m_value = value;
        emit changed(value);
    }

signals:
    void changed(bool value);

private:
    bool m_value = false;
};
