#include "view/user/LoginView.h"

#include <QLabel>
#include <QVBoxLayout>

LoginView::LoginView(QWidget* parent)
    : QWidget(parent)
{
    auto* label = new QLabel(QStringLiteral("登录"), this);
    label->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label, 0, Qt::AlignCenter);
}
