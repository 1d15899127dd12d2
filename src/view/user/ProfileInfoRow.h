#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// One row of the account card: a grey caption ending at a common line (84 wide) and a white value
// starting after it (180 wide), both 36 high and shown verbatim. The row takes its font from its
// surroundings.
class ProfileInfoRow : public QWidget {
    Q_OBJECT
public:
    ProfileInfoRow(const QString& label, const QString& value, QWidget* parent = nullptr);

    // The value changes with the view model's figures.
    void setValue(const QString& value);

    QLabel* labelText() const { return m_label; }
    QLabel* valueText() const { return m_value; }

private:
    QLabel* m_label;
    QLabel* m_value;
};
