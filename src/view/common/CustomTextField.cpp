/*
 * Builds a one-line entry from three parts: a fixed-width icon label, a frameless line edit, and a
 * grey hint label stacked behind the line edit in a Placeholder. The widget paints its own rounded
 * dark surface, so the line edit's background is made transparent to let that surface show
 * through. Each text change from the line edit first toggles the hint and then re-emits
 * textChanged, so listeners see the hint already updated.
 */
#include "view/common/CustomTextField.h"

#include "draw/Shadow.h"
#include "draw/Theme.h"
#include "view/common/Placeholder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace {
// The icon's column is 2 pixels wider than the 14-pixel icon, which is centred in it.
constexpr int ICON_SLOT = 16;
constexpr int ICON_SIZE = 14;
constexpr qreal FONT_SIZE = 14;
constexpr qreal RADIUS = 8;
} // namespace

CustomTextField::CustomTextField(const QString& placeholder, const QString& icon, QWidget* parent)
    : QWidget(parent)
    , m_entry(new QLineEdit)
    , m_icon(new QLabel)
{
    m_icon->setFixedWidth(ICON_SLOT);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setPixmap(Theme::icon(icon, Theme::darkTextSecondary(), QSize(ICON_SIZE, ICON_SIZE)));

    m_entry->setFrame(false);
    m_entry->setFont(Theme::font(FONT_SIZE));
    // Turns off the macOS focus ring, which would otherwise draw around the line edit inside the
    // rounded box.
    m_entry->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette entryPalette = m_entry->palette();
    entryPalette.setColor(QPalette::Base, Qt::transparent);
    entryPalette.setColor(QPalette::Text, Theme::darkText());
    entryPalette.setColor(QPalette::Highlight, Theme::action());
    entryPalette.setColor(QPalette::HighlightedText, Theme::darkText());
    m_entry->setPalette(entryPalette);
    // With Base transparent and no auto-fill, the line edit paints nothing behind its text, so the
    // surface from paintEvent shows through.
    m_entry->setAutoFillBackground(false);
    m_entry->setTextMargins(0, 0, 0, 0);

    auto* hint = new QLabel(placeholder);
    hint->setTextFormat(Qt::PlainText);
    hint->setFont(Theme::font(FONT_SIZE));
    QPalette hintPalette = hint->palette();
    QColor hintColor = Theme::darkTextSecondary();
    hintColor.setAlphaF(0.8);
    hintPalette.setColor(QPalette::WindowText, hintColor);
    hint->setPalette(hintPalette);
    // The line edit keeps a small inner margin before its text: start the hint where the text starts.
    hint->setContentsMargins(2, 0, 0, 0);

    // The Placeholder takes both the line edit and the hint as children; its flag starts true,
    // which matches the empty entry.
    m_placeholder = new Placeholder(m_entry, hint);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(m_icon);
    layout->addWidget(m_placeholder, 1);

    connect(m_entry, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_placeholder->setWhen(text.isEmpty());
        emit textChanged(text);
    });
    Shadow::apply(this, QColor(0, 0, 0, 51), 10, QPointF(0, 0));
}

QString CustomTextField::text() const
{
    return m_entry->text();
}

void CustomTextField::setText(const QString& text)
{
    // Goes through the line edit, so a change made here reaches the textChanged connection, which
    // updates the hint and re-emits the signal.
    m_entry->setText(text);
}

void CustomTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), RADIUS, RADIUS);
    // fillPath draws no outline, so the box stays borderless.
    painter.fillPath(box, Theme::darkSurface());
}
