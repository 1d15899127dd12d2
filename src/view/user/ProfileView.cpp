/*
 * Lays out the account sheet and mirrors the profile view model. The constructor stacks a spinner
 * page and a content page under a fixed back bar. Every change signal of the view model calls
 * refresh, which picks the page, swaps the rows for the failure text and rewrites the row values.
 * showEvent asks for a new load on each appearance. askToSignOut runs a window-modal confirmation;
 * only its destructive button calls logout and lowers the presenter's flag, which the back button
 * also lowers.
 */
#include "view/user/ProfileView.h"

#include "draw/PlainLabel.h"
#include "draw/RoundedPanel.h"
#include "draw/Shadow.h"
#include "draw/Theme.h"
#include "library/Util.h"
#include "view/common/PresentedFlag.h"
#include "view/common/ProgressView.h"
#include "view/user/ProfileInfoRow.h"
#include "viewmodel/user/ProfileViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

ProfileView::ProfileView(PresentedFlag& isPresented, ProfileViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_isPresented(isPresented)
    , m_viewModel(viewModel)
{
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, Theme::darkBackground());
    setPalette(page);
    // Of the 780 height, the back bar takes 44, leaving 736 for the fixed 680-high card.
    setMinimumSize(420, 780);

    m_spinnerPage = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(m_spinnerPage);
    auto* spinner = new ProgressView;
    QPalette spinnerPalette = spinner->palette();
    spinnerPalette.setColor(QPalette::WindowText, Theme::darkTextSecondary());
    spinner->setPalette(spinnerPalette);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_contentPage = buildContent();

    // The back bar stands above whatever the page shows, loading or not.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBackBar());
    auto* pages = new QWidget;
    m_pages = new QStackedLayout(pages);
    // Both pages share the space under the back bar; refresh picks which one shows.
    m_pages->addWidget(m_spinnerPage);
    m_pages->addWidget(m_contentPage);
    column->addWidget(pages, 1);

    // Each of these signals calls the same refresh, which rewrites everything; the direct call
    // after the loop sets the first state.
    for (const auto signal : { &ProfileViewModel::isLoadingChanged, &ProfileViewModel::loadFailedChanged,
             &ProfileViewModel::mobileChanged, &ProfileViewModel::memberTypeChanged,
             &ProfileViewModel::pointUsageChanged, &ProfileViewModel::pointAmountChanged,
             &ProfileViewModel::endTimeChanged })
        connect(&m_viewModel, signal, this, &ProfileView::refresh);
    refresh();
}

// Builds a 44-high bar with the back button 16 from the leading edge and a stretch after it.
QWidget* ProfileView::buildBackBar()
{
    // The back bar: the button at the leading edge, 44 high.
    m_backButton = new QPushButton;
    m_backButton->setFlat(true);
    m_backButton->setCursor(Qt::PointingHandCursor);
    m_backButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    auto* backLabel = new QHBoxLayout(m_backButton);
    backLabel->setContentsMargins(0, 0, 0, 0);
    backLabel->setSpacing(4);
    auto* chevron = new QLabel;
    chevron->setPixmap(
        Theme::icon(QStringLiteral("chevron.left"), Theme::darkTextSecondary(), QSize(14, 14)));
    backLabel->addWidget(chevron);
    auto* back = new PlainLabel(QStringLiteral("返回"), Theme::font(16), Theme::darkTextSecondary());
    // Under the button's style sheet a palette colour would not hold.
    back->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::darkTextSecondary().name()));
    backLabel->addWidget(back);
    // The chevron and the label pass mouse events through, so a click anywhere on them reaches the
    // button.
    for (QWidget* child : m_backButton->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The button is sized to its inner layout's hint, so only the chevron and the text are
    // clickable.
    m_backButton->setFixedSize(backLabel->sizeHint());
    connect(m_backButton, &QPushButton::clicked, this, [this] { m_isPresented.set(false); });

    auto* backBar = new QHBoxLayout;
    backBar->setContentsMargins(16, 0, 0, 0);
    backBar->addWidget(m_backButton);
    backBar->addStretch(1);
    auto* backBarBox = new QWidget;
    backBarBox->setFixedHeight(44);
    backBarBox->setLayout(backBar);
    return backBarBox;
}

QWidget* ProfileView::buildContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(buildCard(), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return content;
}

QWidget* ProfileView::buildCard()
{
    auto* card = new RoundedPanel(Theme::darkSurface(), 12);
    card->setFixedSize(368, 680);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(24, 40, 24, 40);
    stack->setSpacing(20);
    stack->addStretch(1);

    // The avatar: a person on a grey disc.
    auto* avatar = new RoundedPanel(Theme::avatarDisc(), 45);
    // A 45 radius on a 90 by 90 panel makes the disc a full circle.
    avatar->setFixedSize(90, 90);
    auto* person = new QLabel;
    person->setPixmap(Theme::icon(QStringLiteral("person.fill"), Theme::darkTextSecondary(), QSize(66, 66)));
    auto* personBox = new QVBoxLayout(avatar);
    personBox->setContentsMargins(0, 0, 0, 0);
    personBox->addWidget(person, 0, Qt::AlignCenter);
    auto* avatarBox = new QVBoxLayout;
    avatarBox->setContentsMargins(0, 20, 0, 0);
    avatarBox->addWidget(avatar, 0, Qt::AlignHCenter);
    stack->addLayout(avatarBox);

    auto* title = new PlainLabel(QStringLiteral("我的信息"), Theme::font(24, QFont::Bold), Theme::darkText());
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(0, 2, 0, 0);
    stack->addWidget(title);

    // The rows panel: the card's colour, set off by its shadow alone.
    auto* panel = new RoundedPanel(Theme::darkSurface(), 12);
    panel->setFont(Theme::font(16));
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(24, 20, 24, 20);
    rows->setSpacing(16);
    // refresh addresses the rows by their place here: 0 user, 1 member type, 2 points, 4 date.
    for (const QString& caption : { QStringLiteral("用户"), QStringLiteral("会员类型"),
             QStringLiteral("剪辑点数"), QStringLiteral("月卡点数"), QStringLiteral("会员日期") }) {
        auto* row = new ProfileInfoRow(caption, QString());
        m_rows.append(row);
        rows->addWidget(row, 0, Qt::AlignHCenter);
    }
    // Row 3 gets this fixed text once, and refresh never rewrites it.
    m_rows[3]->setValue(QStringLiteral("300/300"));
    // Alpha 51 of 255 is 0.2, the same shadow that the login screen's rows use; the card's 26
    // below is about 0.1.
    Shadow::apply(panel, QColor(0, 0, 0, 51), 10, QPointF(0, 5));
    stack->addWidget(panel);
    m_rowsPanel = panel;

    // In place of the rows when the figures could not be loaded.
    m_loadFailure = new PlainLabel(
        QStringLiteral("账户信息加载失败，请稍后重试"), Theme::font(16), Theme::darkTextSecondary());
    m_loadFailure->setAlignment(Qt::AlignCenter);
    m_loadFailure->setWordWrap(true);
    // Hidden until refresh finds a failed load.
    m_loadFailure->hide();
    stack->addWidget(m_loadFailure);

    m_signOutButton = new QPushButton(QStringLiteral("退出登录"));
    m_signOutButton->setCursor(Qt::PointingHandCursor);
    m_signOutButton->setFixedHeight(44);
    m_signOutButton->setFont(Theme::font(16, QFont::Medium));
    m_signOutButton->setStyleSheet(
        QStringLiteral("QPushButton { color: white; border: none; border-radius: 8px; background: %1; }")
            .arg(Theme::styleSheetGradient(Theme::signOutGradient())));
    QColor glow = Theme::signOutGlow();
    glow.setAlphaF(0.3);
    Shadow::apply(m_signOutButton, glow, 8, QPointF(0, 4));
    connect(m_signOutButton, &QPushButton::clicked, this, &ProfileView::askToSignOut);
    auto* signOutBox = new QVBoxLayout;
    signOutBox->setContentsMargins(0, 12, 0, 12);
    signOutBox->addWidget(m_signOutButton);
    stack->addLayout(signOutBox);

    auto* version = new PlainLabel(QStringLiteral(ZELOX_VERSION), Theme::font(8), Theme::accountFooter());
    version->setAlignment(Qt::AlignCenter);
    version->setContentsMargins(0, 2, 0, 8);
    stack->addWidget(version);

    Shadow::apply(card, QColor(0, 0, 0, 26), 20, QPointF(0, 10));
    return card;
}

// Joins the two figures with a slash, so a usage of 5 and an amount of 100 give "5/100".
QString ProfileView::pointsText(qint64 pointUsage, qint64 pointAmount)
{
    return QString::number(pointUsage) + QLatin1Char('/') + QString::number(pointAmount);
}

bool ProfileView::showsSpinner() const
{
    return m_pages->currentWidget() == m_spinnerPage;
}

// isHidden reports the label's own flag, so the answer holds even while the sheet or the card is
// not on screen.
bool ProfileView::showsLoadFailure() const
{
    return !m_loadFailure->isHidden();
}

void ProfileView::refresh()
{
    // Loading takes precedence: the spinner shows even if the failure flag is also set.
    m_pages->setCurrentWidget(m_viewModel.isLoading() ? m_spinnerPage : m_contentPage);
    const bool failed = m_viewModel.loadFailed();
    // On failure the rows panel and the failure text swap places. The row values below are still
    // written, only hidden.
    m_rowsPanel->setHidden(failed);
    m_loadFailure->setHidden(!failed);
    m_rows[0]->setValue(m_viewModel.mobile());
    m_rows[1]->setValue(m_viewModel.memberType());
    m_rows[2]->setValue(pointsText(m_viewModel.pointUsage(), m_viewModel.pointAmount()));
    m_rows[4]->setValue(Util::formatDate(m_viewModel.endTime()));
}

// A load's result reaches the screen only through the view model's change signals, which call
// refresh.
void ProfileView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once per appearance: a window brought back from minimised is no new appearance.
    if (!event->spontaneous())
        m_viewModel.getProfile();
}

void ProfileView::askToSignOut()
{
    // A second click while a confirmation is up does nothing.
    if (m_confirmation)
        return;
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("确认退出"),
        QStringLiteral("确定要退出登录吗？"), QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    // The box deletes itself on closing, and m_confirmation, a guarded pointer, then reads null.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    QPushButton* signOut = box->addButton(QStringLiteral("退出"), QMessageBox::DestructiveRole);
    // Cancel is both the default and the Escape button, so Enter or Escape never signs out.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    m_confirmation = box;
    // The clicked button is read first. Only the destructive button counts as confirmation, and
    // closing the box any other way does not. The logging-out flag drops whether or not the user
    // confirmed.
    connect(box, &QMessageBox::finished, this, [this, box, signOut] {
        const bool confirmed = box->clickedButton() == signOut;
        if (m_confirmation == box)
            m_confirmation = nullptr;
        setIsLoggingOut(false);
        if (confirmed) {
            // Ends the session for real; the view model announces the sign-out once it is done.
            m_viewModel.logout();
            m_isPresented.set(false);
        }
    });
    // Raised before open, so isLoggingOut is true for exactly as long as the box is up.
    setIsLoggingOut(true);
    // open() returns at once; the choice arrives through finished.
    box->open();
}

void ProfileView::setIsLoggingOut(bool loggingOut)
{
    m_isLoggingOut = loggingOut;
}
