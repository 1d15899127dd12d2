#pragma once

#include <QString>
#include <QWidget>

class Placeholder;
class QLabel;
class QLineEdit;

// A one-line text entry on a dark rounded box with a soft shadow: a leading symbol icon and a grey
// placeholder that shows while the text is empty. It draws no border, bezel or prompt of its own.
// Its height is that of its content plus 16; its width is whatever the caller gives it.
class CustomTextField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    // placeholder: shown verbatim; icon: the name of one of the app's symbol icons.
    CustomTextField(const QString& placeholder, const QString& icon, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    QLineEdit* entry() const { return m_entry; }
    Placeholder* placeholderStack() const { return m_placeholder; }
    QLabel* icon() const { return m_icon; }

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_entry;
    QLabel* m_icon;
    Placeholder* m_placeholder;
};
