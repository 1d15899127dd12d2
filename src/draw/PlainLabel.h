#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

// A label whose text is shown exactly as given, never as markup, in one colour: the form every
// screen uses for user, server and fixed texts alike.
class PlainLabel : public QLabel {
    Q_OBJECT
public:
    PlainLabel(const QString& text, const QColor& color, QWidget* parent = nullptr);
    PlainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    void setTextColor(const QColor& color);
};
