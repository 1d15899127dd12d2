#include "view/edit/EditView.h"

#include <QLabel>
#include <QVBoxLayout>

EditView::EditView(QWidget* parent)
    : QWidget(parent)
{
    auto* label = new QLabel(QStringLiteral("编辑"), this);
    label->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label, 0, Qt::AlignCenter);
}
