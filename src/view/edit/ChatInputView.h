#pragma once

#include <QWidget>

class EditViewModel;
class QPlainTextEdit;

// The multi-line chat input: a plain-text editor on a white, rounded box, bound both ways to the
// editing session's input text. Every edit writes the session's text at once; a change of the
// session's text (emptied after a submission) shows in the editor with the cursor kept where it
// was, as far as the new text reaches. Return inserts a line break and sends nothing.
class ChatInputView : public QWidget {
    Q_OBJECT
public:
    // `viewModel` is not owned and must outlive the view.
    explicit ChatInputView(EditViewModel& viewModel, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    // As wide as it may be (600); a narrower column gets at least 400.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSessionText();
    void storeEditorText();

    EditViewModel& m_viewModel;
    QPlainTextEdit* m_editor;
    bool m_showingSessionText = false;
};
