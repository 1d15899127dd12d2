#pragma once

#include <QWidget>
#include <memory>

class QTextLayout;

// One request of the user in the conversation: a 540-point grey card with a thin header strip
// labelled "请求内容" above the request text, shown plain on at most two lines. The box is 52
// points high for a short one-line text and 66 for a longer or multi-line one. Each time it works
// out its height it writes one diagnostic line to standard output. Automation tools find the box
// by its object name, the request id.
class RequestBox : public QWidget {
    Q_OBJECT
public:
    RequestBox(const QString& reqId, const QString& content, QWidget* parent = nullptr);
    ~RequestBox() override;

    const QString& reqId() const { return m_reqId; }
    const QString& content() const { return m_content; }

    // Whether `content` takes the two-line height: it holds a line feed, or more than 30
    // characters.
    static bool isMultiLine(const QString& content);
    // 52 or 66, without the diagnostic line.
    static qreal heightFor(const QString& content);

    // How the text is drawn in its two lines: at full size, else shrunk to no less than 95 % of
    // it when that makes all of it fit; otherwise at full size with the second line cut short by
    // an ellipsis (`complete` false).
    struct TextFit {
        qreal scale = 1;
        bool complete = true;
    };
    static TextFit fitText(const QString& content);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Works the height out again and writes the diagnostic line.
    qreal totalHeight() const;
    // Lays the text out once; paints draw what was laid out.
    void layOutText();

    QString m_reqId;
    QString m_content;
    qreal m_height;
    TextFit m_fit;
    std::unique_ptr<QTextLayout> m_text;
    // A text cut short: what its second line shows, ellipsis included.
    QString m_secondLine;
};
