/*
 * Lays out a caption label and a value label side by side, 8 apart and both fixed in size;
 * setValue rewrites only the value text.
 */
#include "view/user/ProfileInfoRow.h"

#include "draw/PlainLabel.h"
#include "draw/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
// The toolkit's standard padding around a value and gap between the columns.
constexpr int STANDARD = 8;
} // namespace

ProfileInfoRow::ProfileInfoRow(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent)
    , m_label(new PlainLabel(label, Theme::darkTextSecondary(), this))
    , m_value(new PlainLabel(value, Theme::darkText(), this))
{
    m_label->setFixedSize(84, 36);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setFixedSize(180, 36);
    m_value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Margins of 8 on each side leave the value 164 by 20 of its 180 by 36 for text.
    m_value->setContentsMargins(STANDARD, STANDARD, STANDARD, STANDARD);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(STANDARD);
    layout->addWidget(m_label);
    layout->addWidget(m_value);
}

void ProfileInfoRow::setValue(const QString& value)
{
    m_value->setText(value);
}
