#pragma once

#include <QWidget>

// Lays a placeholder view behind another view and shows it only while a condition holds. The
// placeholder keeps its place and size when hidden, the stack is as large as the larger of the
// two, and the view stays in front, so clicks reach it.
class Placeholder : public QWidget {
    Q_OBJECT
public:
    // Takes both views over as children; alignment places the placeholder (the view fills the stack).
    Placeholder(QWidget* receiver, QWidget* placeholder,
        Qt::Alignment alignment = Qt::AlignLeading | Qt::AlignVCenter, QWidget* parent = nullptr);

    // Whether the placeholder shows; the owner sets it again whenever the condition may change.
    void setWhen(bool when);
    bool when() const { return m_when; }

    QWidget* receiver() const { return m_receiver; }
    QWidget* placeholder() const { return m_placeholder; }

private:
    QWidget* m_receiver;
    QWidget* m_placeholder;
    bool m_when = true;
};
