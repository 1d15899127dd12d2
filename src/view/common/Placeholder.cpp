#include "view/common/Placeholder.h"

#include <QGridLayout>

Placeholder::Placeholder(QWidget* receiver, QWidget* placeholder, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent)
    , m_receiver(receiver)
    , m_placeholder(placeholder)
{
    // Both in one cell: the cell is as large as the larger of the two.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(placeholder, 0, 0, alignment);
    layout->addWidget(receiver, 0, 0);
    placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Hidden, it still holds its room, as a transparent view would.
    QSizePolicy policy = placeholder->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    placeholder->setSizePolicy(policy);
    receiver->raise();
}

void Placeholder::setWhen(bool when)
{
    m_when = when;
    m_placeholder->setVisible(when);
}
