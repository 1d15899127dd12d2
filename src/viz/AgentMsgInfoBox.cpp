/*
 * Shows the AgentManager's printed text as stacked rows, re-laid out whenever that text or the
 * box's width changes. `rows` splits the text at newline characters and sorts each line by its
 * prefix into plain, bullet, sub-bullet or numbered. `layOutRows` then gives each row an optional
 * glyph layout and a wrapped text layout, stacks them top to bottom and totals the height.
 * `laidOut` caches one such result keyed on text and width, so `heightForWidth`, `sizeHint` and
 * `paintEvent` share it. The static `heightFor` measures with a throwaway layout that does not
 * keep shaped glyphs.
 */
#include "viz/AgentMsgInfoBox.h"

#include "draw/Theme.h"
#include "viewmodel/conversation/AgentManager.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Inset on every side, the gap between rows, and the gap between a list glyph and its text.
constexpr int PADDING = 12;
constexpr int ROW_SPACING = 8;
constexpr int GLYPH_GAP = 4;
constexpr qreal FONT_SIZE = 14;

bool isNewline(QChar c)
{
    // LF, VT, FF, CR, NEL, LS and PS each end a line, so "a\r\nb" gives three rows: "a", an empty
    // one, and "b".
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Lays `text` out wrapped to `width` from the top; returns its height. A layout that is `kept` for
// drawing keeps its shaped glyphs, so drawing it does not shape the text again.
qreal layOut(QTextLayout& layout, qreal width, bool kept)
{
    layout.setCacheEnabled(kept);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // Lines are stacked from y = 0, each placed at the sum of the heights above it; the total is
    // the text's height.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Held at 1 at least, so a box narrower than twice the padding (inner width zero or
        // negative) still lays out, wrapping almost every character.
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}
} // namespace

struct AgentMsgInfoBox::Laid {
    QString printed;
    // Together with `printed`, the key that `laidOut` checks before reusing this layout.
    int width = -1;
    struct Line {
        qreal top = 0;
        qreal textLeft = 0;
        qreal glyphLeft = 0;
        std::unique_ptr<QTextLayout> glyph;
        std::unique_ptr<QTextLayout> text;
    };
    std::vector<Line> lines;
    int height = 0;
};

AgentMsgInfoBox::AgentMsgInfoBox(
    const QString& content, std::shared_ptr<AgentManager> agentManager, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_agentManager(std::move(agentManager))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_agentManager) {
        connect(m_agentManager.get(), &AgentManager::printedContentChanged, this, [this] {
            updateGeometry();
            update();
        });
    }
}

AgentMsgInfoBox::~AgentMsgInfoBox() = default;

// An empty text gives one empty plain row, and a text ending in a newline gives a trailing empty
// plain row.
QList<AgentMsgInfoBox::Row> AgentMsgInfoBox::rows(const QString& printed)
{
    QList<Row> result;
    QString line;
    const auto finish = [&result](const QString& text) {
        Row row;
        // "- " is tested before "  - ", which cannot match it, so the order only decides which
        // prefix is stripped.
        if (text.startsWith(QLatin1String("- "))) {
            row = { Row::Kind::bullet, QStringLiteral("•"), text.mid(2), 12 };
        } else if (text.startsWith(QLatin1String("  - "))) {
            row = { Row::Kind::subBullet, QStringLiteral("◦"), text.mid(4), 24 };
        } else if (text.size() >= 3 && text[0] >= QLatin1Char('1') && text[0] <= QLatin1Char('4')
            && text[1] == QLatin1Char('.') && text[2] == QLatin1Char(' ')) {
            row = { Row::Kind::numbered, text.left(2), text.mid(3), 12 };
        } else {
            row = { Row::Kind::plain, {}, text, 0 };
        }
        result.append(row);
    };
    for (const QChar c : printed) {
        if (isNewline(c)) {
            finish(line);
            line.clear();
        } else {
            line.append(c);
        }
    }
    finish(line);
    return result;
}

const AgentMsgInfoBox::Laid& AgentMsgInfoBox::laidOut(int width) const
{
    // Without a manager the text is empty, which still lays out one empty row.
    const QString printed = m_agentManager ? m_agentManager->printedContent() : QString();
    // A fresh, kept layout replaces the cached one whenever the width or the text differs;
    // otherwise the same object is returned.
    if (!m_laid || m_laid->width != width || m_laid->printed != printed)
        m_laid = layOutRows(printed, width, true);
    return *m_laid;
}

int AgentMsgInfoBox::heightFor(const QString& printed, int width)
{
    return layOutRows(printed, width, false)->height;
}

std::unique_ptr<AgentMsgInfoBox::Laid> AgentMsgInfoBox::layOutRows(
    const QString& printed, int width, bool kept)
{
    auto laid = std::make_unique<Laid>();
    laid->printed = printed;
    laid->width = width;
    const QFont font = Theme::font(FONT_SIZE);
    // Text may use the full width less both paddings; this can be negative for a very narrow box.
    const qreal inner = width - 2 * PADDING;
    qreal y = PADDING;
    bool first = true;
    for (const Row& row : rows(printed)) {
        if (!first)
            y += ROW_SPACING;
        first = false;
        Laid::Line line;
        line.top = y;
        qreal textLeft = PADDING;
        qreal glyphHeight = 0;
        if (row.kind != Row::Kind::plain) {
            line.glyph = std::make_unique<QTextLayout>(row.glyph, font);
            glyphHeight = layOut(*line.glyph, inner, kept);
            line.glyphLeft = PADDING + row.inset;
            // The text starts after the glyph's first line plus the gap: a sub-bullet's glyph sits
            // at 12 + 24 = 36, and with a 6-wide glyph its text starts at 46.
            textLeft = line.glyphLeft + line.glyph->lineAt(0).naturalTextWidth() + GLYPH_GAP;
        }
        line.text = std::make_unique<QTextLayout>(row.text, font);
        // The text's right edge stays at width − PADDING, so its wrap width is what remains right
        // of `textLeft`.
        const qreal textHeight = layOut(*line.text, PADDING + inner - textLeft, kept);
        line.textLeft = textLeft;
        // A row is as tall as the taller of its glyph and its text.
        y += std::max(glyphHeight, textHeight);
        laid->lines.push_back(std::move(line));
    }
    // Bottom padding is added before rounding up: one row 17.3 high gives 12 + 17.3 + 12 = 41.3,
    // so 42.
    laid->height = static_cast<int>(std::ceil(y + PADDING));
    return laid;
}

int AgentMsgInfoBox::heightForWidth(int width) const
{
    return laidOut(width).height;
}

QSize AgentMsgInfoBox::sizeHint() const
{
    // Before the widget has a width, 540 is measured instead.
    const int width = this->width() > 0 ? this->width() : 540;
    return { width, heightForWidth(width) };
}

void AgentMsgInfoBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Theme::primary());
    // Laid out at the current width, so painting reuses what `heightForWidth(width())` built.
    const Laid& laid = laidOut(width());
    for (const Laid::Line& line : laid.lines) {
        // Plain rows have no glyph layout, only text.
        if (line.glyph)
            line.glyph->draw(&painter, QPointF(line.glyphLeft, line.top));
        line.text->draw(&painter, QPointF(line.textLeft, line.top));
    }
}
