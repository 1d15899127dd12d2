/*
 * Builds the design-time screen that stacks the one-row and several-rows grid demos in one column,
 * each under a centred headline. The constructor creates both demos and keeps pointers to them for
 * the accessors, and the layout parents every widget to this screen.
 */
#include "preview/viz/clip/ListingBox_Previews.h"

#include "draw/Theme.h"
#include "preview/viz/clip/MultiRowPreview.h"
#include "preview/viz/clip/SingleRowPreview.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int DEFAULT_INSET = 16;
constexpr int HEADLINE_SIZE = 13;

// The label is set to plain text, so a headline is never read as rich text.
QLabel* headline(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(HEADLINE_SIZE, QFont::DemiBold));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}
} // namespace

ListingBox_Previews::ListingBox_Previews(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    column->setContentsMargins(DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET);
    m_singleRow = new SingleRowPreview;
    m_multiRow = new MultiRowPreview;
    column->addWidget(headline(QStringLiteral("Single Row Preview")));
    column->addWidget(m_singleRow);
    column->addWidget(headline(QStringLiteral("Multi Row Preview")));
    column->addWidget(m_multiRow);
}
