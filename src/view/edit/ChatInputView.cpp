/*
 * Wraps a frameless plain-text editor of fixed height in a painted rounded box and keeps its text
 * in step with EditViewModel's inputText in both directions. Edits flow out through
 * storeEditorText, which writes only a changed value. Changes from the view model flow in through
 * showSessionText, which replaces the editor's text and restores the cursor. A flag set around
 * that replacement stops the textChanged from setPlainText being written back.
 */
#include "view/edit/ChatInputView.h"

#include "draw/Theme.h"
#include "viewmodel/edit/EditViewModel.h"

#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
constexpr int EDITOR_HEIGHT = 55;
constexpr int PADDING = 8;
constexpr qreal INNER_RADIUS = 6;
constexpr qreal OUTER_RADIUS = 8;
constexpr int MIN_WIDTH = 400;
constexpr int MAX_WIDTH = 600;
constexpr int BODY_FONT = 13;
} // namespace

ChatInputView::ChatInputView(EditViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_editor(new QPlainTextEdit(this))
{
    m_editor->setObjectName(QStringLiteral("chatInput"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(Theme::font(BODY_FONT));
    m_editor->setFixedHeight(EDITOR_HEIGHT);
    // The box is white in either appearance, so the text and the caret stay black on it.
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Base, Theme::chatInputBox());
    palette.setColor(QPalette::Text, Qt::black);
    m_editor->setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(PADDING, PADDING, PADDING, PADDING);
    layout->addWidget(m_editor);
    setMinimumWidth(MIN_WIDTH);
    setMaximumWidth(MAX_WIDTH);
    // 71 pixels: the 55-pixel editor plus 8 above and 8 below.
    setFixedHeight(EDITOR_HEIGHT + 2 * PADDING);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Runs before the connections exist, so this first fill sends nothing back to the view model.
    showSessionText();
    connect(m_editor, &QPlainTextEdit::textChanged, this, &ChatInputView::storeEditorText);
    connect(&m_viewModel, &EditViewModel::inputTextChanged, this, &ChatInputView::showSessionText);
}

QSize ChatInputView::sizeHint() const
{
    return QSize(MAX_WIDTH, EDITOR_HEIGHT + 2 * PADDING);
}

void ChatInputView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QPainterPath outer;
    outer.addRoundedRect(box, OUTER_RADIUS, OUTER_RADIUS);
    painter.fillPath(outer, Theme::chatInputRing());
    // The white box has the grey layer's size; the outer radius clips both.
    painter.setClipPath(outer);
    QPainterPath inner;
    inner.addRoundedRect(box, INNER_RADIUS, INNER_RADIUS);
    painter.fillPath(inner, Theme::chatInputBox());
}

void ChatInputView::showSessionText()
{
    const QString text = m_viewModel.inputText();
    // Returns early when the text already matches, as after a change this editor wrote itself; the
    // cursor is then left untouched.
    if (m_editor->toPlainText() == text)
        return;
    QTextCursor cursor = m_editor->textCursor();
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    m_showingSessionText = true;
    m_editor->setPlainText(text);
    m_showingSessionText = false;
    // Keep the cursor (and a selection) where it was, clipped to the new text.
    const int end = int(m_editor->document()->characterCount()) - 1;
    cursor = m_editor->textCursor();
    // Anchor first, then position with KeepAnchor, so a selection survives: anchor 10 and position
    // 3 over a 5-character text become anchor 5 and position 3.
    cursor.setPosition(qBound(0, anchor, end));
    cursor.setPosition(qBound(0, position, end), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
}

void ChatInputView::storeEditorText()
{
    // True only while showSessionText replaces the text, so that replacement is not written back
    // to the view model.
    if (m_showingSessionText)
        return;
    const QString text = m_editor->toPlainText();
    // Comparing first skips setInputText when nothing changed.
    if (m_viewModel.inputText() != text)
        m_viewModel.setInputText(text);
}
