#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>

class AgentManager;
class QTextLayout;

// The assistant's text in the conversation: what its AgentManager has typed out so far, one row
// per line, growing as the manager types. A line beginning "- " is a bullet row, "  - " an
// indented sub-bullet row, "1. " to "4. " a numbered row; every other line is plain text. All of
// it is drawn as plain text in the 14-point font, rows 8 points apart, inset 12 on every side,
// wrapping to the width the box is given. The entry's own text is kept but not drawn.
class AgentMsgInfoBox : public QWidget {
    Q_OBJECT
public:
    AgentMsgInfoBox(
        const QString& content, std::shared_ptr<AgentManager> agentManager, QWidget* parent = nullptr);
    ~AgentMsgInfoBox() override;

    const QString& content() const { return m_content; }
    const std::shared_ptr<AgentManager>& agentManager() const { return m_agentManager; }

    struct Row {
        enum class Kind { plain, bullet, subBullet, numbered };
        Kind kind = Kind::plain;
        QString glyph; // "•", "◦", or the digit and its full stop; empty for plain text
        QString text;
        int inset = 0; // leading inset of a list row

        bool operator==(const Row& other) const = default;
    };
    // The rows of a typed text: one per line, every newline character (U+000A to U+000D, U+0085,
    // U+2028, U+2029) ending a line.
    static QList<Row> rows(const QString& printed);

    // The height of the box showing `printed` at `width`: what a box of that text measures.
    static int heightFor(const QString& printed, int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Laid;
    // The rows laid out; `kept` ones keep their shaped glyphs for drawing.
    static std::unique_ptr<Laid> layOutRows(const QString& printed, int width, bool kept);
    // The rows laid out for `width`, kept until the text or the width changes.
    const Laid& laidOut(int width) const;

    QString m_content;
    std::shared_ptr<AgentManager> m_agentManager;
    mutable std::unique_ptr<Laid> m_laid;
};
