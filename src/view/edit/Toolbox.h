#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>
#include <functional>

class ChatInputView;
class EditViewModel;
class QPushButton;

// The bottom block of the editing screen's right column: the chat input and, below it at the
// trailing edge, "添加素材", which lets the user choose photos and movies and hands them to the
// editing session, and "提交粗剪", which sends the typed wish. The submit button is enabled
// exactly while the session's input text is not empty.
class Toolbox : public QWidget {
    Q_OBJECT
public:
    // Shows a file chooser over `parent` and returns at once; calls `chosen` once, when it
    // closes, with the files the user picked in the chooser's order, or with none when the user
    // cancelled.
    using Chosen = std::function<void(const QList<QUrl>& urls)>;
    using ChooseFiles = std::function<void(QWidget* parent, Chosen chosen)>;

    // `viewModel` is not owned and must outlive the view.
    explicit Toolbox(EditViewModel& viewModel, QWidget* parent = nullptr);

    // Replaces the chooser (the default is chooseWithDialog); tests hand in their own files.
    void setChooseFiles(ChooseFiles chooseFiles);
    // A window-modal file dialog opened without blocking: several existing files at once, of
    // the photo and movie types of mediaNameFilter(), special files under such names included
    // (listed, and taken when typed by name), so that the session can refuse them.
    static void chooseWithDialog(QWidget* parent, Chosen chosen);
    // The dialog's one name filter: the photo and movie extensions of mediaExtensions() (jpg,
    // jpeg and png; every movie name the desktop's MIME database knows: mp4, mov, mts, m2ts, ts,
    // 3gp, mpg, wmv, flv, mxf, …), in any letter case (written as character classes, since some
    // platform dialogs match patterns case-sensitively).
    static QString mediaNameFilter();

    ChatInputView* chatInput() const { return m_chatInput; }
    QPushButton* addMediaButton() const { return m_addMedia; }
    QPushButton* submitButton() const { return m_submit; }
    // Whether the file chooser is open.
    bool isPickerPresented() const { return m_isPickerPresented; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void openPicker();
    void showSubmitEnabled();
    void showIcons();

    EditViewModel& m_viewModel;
    ChooseFiles m_chooseFiles;
    ChatInputView* m_chatInput;
    QPushButton* m_addMedia;
    QPushButton* m_submit;
    bool m_isPickerPresented = false;
};
