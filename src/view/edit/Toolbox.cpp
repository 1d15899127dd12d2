#include "view/edit/Toolbox.h"

#include "draw/Theme.h"
#include "service/edit/MediaType.h"
#include "view/edit/ChatInputView.h"
#include "viewmodel/edit/EditViewModel.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
constexpr int SPACING = 10;
constexpr int BUTTON_HEIGHT = 24;
constexpr int ICON = 16;
constexpr int BUTTON_FONT = 13;
// The box is 120 high: the chat input (71), the spacing (10) and the buttons (24) leave 15 for
// the padding above and below.
constexpr int VERTICAL_PADDING = 7;
constexpr int HORIZONTAL_PADDING = 16;

QString anyCasePattern(const QString& extension)
{
    QString pattern = QStringLiteral("*.");
    for (const QChar c : extension)
        pattern += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper()) : QString(c);
    return pattern;
}
} // namespace

Toolbox::Toolbox(EditViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_chooseFiles(&Toolbox::chooseWithDialog)
    , m_chatInput(new ChatInputView(viewModel, this))
    , m_addMedia(new QPushButton(QStringLiteral("添加素材"), this))
    , m_submit(new QPushButton(QStringLiteral("提交粗剪"), this))
{
    for (QPushButton* button : { m_addMedia, m_submit }) {
        button->setFont(Theme::font(BUTTON_FONT));
        button->setFixedHeight(BUTTON_HEIGHT);
        button->setIconSize(QSize(ICON, ICON));
        button->setAutoDefault(false);
    }
    m_addMedia->setObjectName(QStringLiteral("addMedia"));
    m_submit->setObjectName(QStringLiteral("submit"));
    showIcons();

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(m_addMedia);
    buttons->addWidget(m_submit);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(HORIZONTAL_PADDING, VERTICAL_PADDING, HORIZONTAL_PADDING, VERTICAL_PADDING);
    layout->setSpacing(SPACING);
    layout->addWidget(m_chatInput, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);

    connect(m_addMedia, &QPushButton::clicked, this, &Toolbox::openPicker);
    connect(m_submit, &QPushButton::clicked, &m_viewModel, [this] { m_viewModel.submitText(); });
    connect(&m_viewModel, &EditViewModel::inputTextChanged, this, &Toolbox::showSubmitEnabled);
    showSubmitEnabled();
}

void Toolbox::setChooseFiles(ChooseFiles chooseFiles)
{
    m_chooseFiles = std::move(chooseFiles);
}

QString Toolbox::mediaNameFilter()
{
    QStringList patterns;
    for (const MediaType type : { MediaType::image, MediaType::video }) {
        for (const QString& extension : mediaExtensions(type))
            patterns << anyCasePattern(extension);
    }
    return QStringLiteral("图片和视频 (%1)").arg(patterns.join(QLatin1Char(' ')));
}

void Toolbox::chooseWithDialog(QWidget* parent, Chosen chosen)
{
    // A child of the toolbox: it goes when the screen goes, and a late answer finds nobody.
    auto* dialog = new QFileDialog(parent, QStringLiteral("添加素材"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilter(mediaNameFilter());
    // Special files (named pipes, sockets, devices) under a media name are listed too: the dialog
    // hands on only names its list shows, and the session tells the user what such a path is.
    dialog->setFilter(dialog->filter() | QDir::System);
    // Where camera files usually are; the home folder where neither folder exists.
    for (const auto location :
        { QStandardPaths::MoviesLocation, QStandardPaths::PicturesLocation, QStandardPaths::HomeLocation }) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (QFileInfo(folder).isDir()) {
            dialog->setDirectory(folder);
            break;
        }
    }
    QObject::connect(
        dialog, &QFileDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
            chosen(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>());
        });
    dialog->open();
}

void Toolbox::openPicker()
{
    if (m_isPickerPresented)
        return;
    m_isPickerPresented = true;
    QPointer<Toolbox> self(this);
    // A cancelled chooser answers with no files, and starts nothing.
    Chosen chosen = [self](const QList<QUrl>& urls) {
        if (!self)
            return;
        self->m_isPickerPresented = false;
        if (!urls.isEmpty())
            self->m_viewModel.addMediaItems(urls);
    };
    m_chooseFiles(this, std::move(chosen));
}

void Toolbox::showSubmitEnabled()
{
    // No trimming: a text of blanks only is a text.
    m_submit->setEnabled(!m_viewModel.inputText().isEmpty());
}

void Toolbox::showIcons()
{
    const QColor tint = palette().color(QPalette::ButtonText);
    m_addMedia->setIcon(Theme::icon(QStringLiteral("edit_photo"), tint, QSize(ICON, ICON)));
    m_submit->setIcon(Theme::icon(QStringLiteral("edit_paperplane"), tint, QSize(ICON, ICON)));
}

void Toolbox::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showIcons();
}
