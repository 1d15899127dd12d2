#include "view/project/ProjectListView.h"

#include <QLabel>
#include <QVBoxLayout>

ProjectListView::ProjectListView(QWidget* parent)
    : QWidget(parent)
{
    auto* label = new QLabel(QStringLiteral("项目"), this);
    label->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label, 0, Qt::AlignCenter);
}
