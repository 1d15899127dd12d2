/*
 * Builds the sign-in card and keeps it in step with the view model. The build helpers create the
 * widgets and keep them in members, and the view model's change signals drive the update methods
 * and syncAlert. Clicks go back to the view model as sendSmsCode, loginBySmsCode or showError, or
 * they open the policy page. The alert is a window-modal message box held in a guarded pointer: it
 * is opened or closed to match the view model's flag, and it lowers that flag when dismissed.
 */
#include "view/user/LoginView.h"

#include "draw/PlainLabel.h"
#include "draw/RoundedPanel.h"
#include "draw/Shadow.h"
#include "draw/Theme.h"
#include "library/ProcessSettings.h"
#include "view/common/CheckboxToggleStyle.h"
#include "view/common/CustomTextField.h"
#include "viewmodel/user/LoginViewModel.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Width of the form column. The card adds 24 on each side (336 in all), and the version line and
// the agreement row take exactly this width.
constexpr int FORM_WIDTH = 288;
constexpr qreal AGREEMENT_FONT = 12;
// The agreement row's texts shrink this far before they are cut short.
constexpr qreal AGREEMENT_MIN_SCALE = 0.8;

// Makes a flat, borderless, padding-free button in the action colour, so it reads as linked text;
// buildAgreementRow later rescales its font.
QPushButton* linkButton(const QString& text)
{
    auto* link = new QPushButton(text);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(Theme::font(AGREEMENT_FONT, QFont::Medium));
    link->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0; }")
            .arg(Theme::action().name()));
    return link;
}

// Takes the colour by value and returns the copy with its alpha set, leaving the caller's colour
// unchanged.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}
} // namespace

LoginView::LoginView(LoginViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, Theme::darkBackground());
    setPalette(page);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(buildCard(), 0, Qt::AlignHCenter);

    auto* version = new PlainLabel(QStringLiteral(ZELOX_VERSION), Theme::font(8), Theme::darkTextSecondary());
    version->setAlignment(Qt::AlignCenter);
    version->setFixedWidth(FORM_WIDTH);
    version->setContentsMargins(0, 2, 0, 8);
    column->addWidget(version, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(&m_viewModel, &LoginViewModel::countdownChanged, this, &LoginView::updateCodeButton);
    connect(&m_viewModel, &LoginViewModel::isLoadingChanged, this, &LoginView::updateSignInButton);
    connect(&m_viewModel, &LoginViewModel::showAlertChanged, this, &LoginView::syncAlert);
    // A new alert text goes into a box that is already open; with none open, syncAlert reads the
    // text when it creates one.
    connect(&m_viewModel, &LoginViewModel::alertMessageChanged, this, [this] {
        if (m_alert)
            m_alert->setText(m_viewModel.alertMessage());
    });
    // Signals report only changes, so these calls give both buttons their first state.
    updateCodeButton();
    updateSignInButton();
}

QWidget* LoginView::buildCard()
{
    auto* card = new RoundedPanel(Theme::darkSurface(), 12);
    // Margins of 24 and 40 leave the content 288 by 576 inside a fixed 336 by 656 card.
    card->setFixedSize(FORM_WIDTH + 2 * 24, 576 + 2 * 40);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(24, 40, 24, 40);
    stack->setSpacing(20);
    stack->addStretch(1);

    auto* title
        = new PlainLabel(QStringLiteral("ZELO.STUDIO"), Theme::font(28, QFont::Bold), Theme::darkText());
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(0, 2, 0, 0);
    stack->addWidget(title);
    auto* subtitle
        = new PlainLabel(QStringLiteral("你的智能剪辑助手"), Theme::font(16), Theme::darkTextSecondary());
    subtitle->setAlignment(Qt::AlignCenter);
    stack->addWidget(subtitle);

    auto* form = new QVBoxLayout;
    form->setSpacing(16);
    m_mobileField = new CustomTextField(QStringLiteral("手机号"), QStringLiteral("phone.fill"));
    m_mobileField->setFixedHeight(40);
    form->addWidget(m_mobileField);
    form->addWidget(buildCodeRow());
    form->addWidget(buildAgreementRow(), 0, Qt::AlignHCenter);

    m_signInButton = new QPushButton(QStringLiteral("登录"));
    m_signInButton->setCursor(Qt::PointingHandCursor);
    m_signInButton->setFixedHeight(44);
    m_signInButton->setFont(Theme::font(16, QFont::Medium));
    // No look of its own while disabled.
    m_signInButton->setStyleSheet(
        QStringLiteral("QPushButton, QPushButton:disabled { color: white; border: none; border-radius: 8px;"
                       " background: %1; }")
            .arg(Theme::styleSheetGradient(Theme::actionGradient())));
    Shadow::apply(m_signInButton, withAlpha(Theme::action(), 0.3), 8, QPointF(0, 4));
    connect(m_signInButton, &QPushButton::clicked, this, &LoginView::signIn);
    auto* signInBox = new QVBoxLayout;
    signInBox->setContentsMargins(0, 12, 0, 12);
    signInBox->addWidget(m_signInButton);
    form->addLayout(signInBox);

    stack->addLayout(form);
    stack->addStretch(1);
    Shadow::apply(card, withAlpha(Qt::black, 0.1), 20, QPointF(0, 10));
    return card;
}

QWidget* LoginView::buildCodeRow()
{
    auto* row = new RoundedPanel(Theme::darkSurface(), 8);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_codeField = new CustomTextField(QStringLiteral("验证码"), QStringLiteral("message.fill"));
    m_codeField->setFixedHeight(40);
    layout->addWidget(m_codeField, 1);

    m_codeButton = new QPushButton;
    m_codeButton->setCursor(Qt::PointingHandCursor);
    m_codeButton->setFixedSize(92, 32);
    m_codeButton->setFont(Theme::font(14, QFont::Medium));
    // The disabled colour is written with HexArgb so its half alpha survives into the style sheet;
    // plain name() would drop the alpha.
    m_codeButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                               " border-radius: 4px; padding: 0 5px; }"
                                               " QPushButton:disabled { color: %3; }")
                                    .arg(Theme::darkText().name(), Theme::darkSurface().name(),
                                        withAlpha(Theme::darkText(), 0.5).name(QColor::HexArgb)));
    // Sends the number as typed; updateCodeButton disables this button while the view model's
    // countdown runs.
    connect(m_codeButton, &QPushButton::clicked, this, [this] { m_viewModel.sendSmsCode(mobile()); });
    layout->addWidget(m_codeButton);
    Shadow::apply(row, withAlpha(Qt::black, 0.2), 10, QPointF(0, 5));

    auto* padded = new QWidget;
    auto* box = new QVBoxLayout(padded);
    box->setContentsMargins(0, 0, 0, 2);
    box->addWidget(row);
    return padded;
}

QWidget* LoginView::buildAgreementRow()
{
    auto* row = new RoundedPanel(Theme::darkSurface(), 8);
    row->setFixedSize(FORM_WIDTH, 40);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_agreementBox = new QCheckBox;
    m_agreementBox->setCursor(Qt::PointingHandCursor);
    CheckboxToggleStyle::applyTo(m_agreementBox);
    m_agreementBox->setProperty("scaleEffect", 0.95);
    auto* agreed = new PlainLabel(QStringLiteral("已阅读并同意"), Theme::font(AGREEMENT_FONT),
        withAlpha(Theme::darkTextSecondary(), 0.85));
    m_userTermsLink = linkButton(QStringLiteral("《用户使用协议》"));
    m_privacyLink = linkButton(QStringLiteral("《隐私政策》"));
    connect(m_userTermsLink, &QPushButton::clicked, this, &LoginView::openPrivacyPolicy);
    connect(m_privacyLink, &QPushButton::clicked, this, &LoginView::openPrivacyPolicy);

    // One line always: shrink the texts (down to 0.8) until they fit, then let them be cut short.
    const QList<QWidget*> texts { agreed, m_userTermsLink, m_privacyLink };
    // Sums the tick box's hint, three 6-pixel gaps (one per text) and each caption's advance in
    // its current font. Example: if that comes to 320, scale is 288/320 = 0.9 and each text gets
    // pixel size round(12 × 0.9) = 11. At 400 the ratio 0.72 is raised to 0.8, giving round(9.6) =
    // 10. Anything at or under 288 keeps 1.0 and size 12.
    qreal needed = m_agreementBox->sizeHint().width() + layout->spacing() * texts.size();
    for (QWidget* text : texts) {
        const QString caption = text == agreed ? agreed->text() : static_cast<QPushButton*>(text)->text();
        needed += QFontMetricsF(text->font()).horizontalAdvance(caption);
    }
    const qreal scale = std::clamp(FORM_WIDTH / needed, AGREEMENT_MIN_SCALE, 1.0);
    for (QWidget* text : texts) {
        QFont font = text->font();
        font.setPixelSize(qMax(1, qRound(AGREEMENT_FONT * scale)));
        text->setFont(font);
        // A zero minimum width and the Preferred policy let the layout squeeze a text below its
        // hint when even the 0.8 scale does not fit.
        text->setMinimumWidth(0);
        text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    layout->addStretch(1);
    layout->addWidget(m_agreementBox);
    layout->addWidget(agreed);
    layout->addWidget(m_userTermsLink);
    layout->addWidget(m_privacyLink);
    layout->addStretch(1);
    Shadow::apply(row, withAlpha(Qt::black, 0.2), 10, QPointF(0, 5));
    return row;
}

QString LoginView::mobile() const
{
    return m_mobileField->text();
}

QString LoginView::smsCode() const
{
    return m_codeField->text();
}

bool LoginView::agreedToTerms() const
{
    return m_agreementBox->isChecked();
}

// A positive countdown shows as seconds, so 5 gives "5s"; zero or below gives the request caption.
QString LoginView::codeButtonText(qint64 countdown)
{
    return countdown > 0 ? QString::number(countdown) + QLatin1Char('s') : QStringLiteral("获取验证码");
}

// The button is disabled while the view model is loading, so no second login starts from here
// until the first ends.
void LoginView::signIn()
{
    // The texts go as typed: the view model checks the number, the server the code.
    if (agreedToTerms())
        m_viewModel.loginBySmsCode(mobile(), smsCode());
    else
        m_viewModel.showError(QStringLiteral("请先同意用户协议和隐私政策"));
}

void LoginView::openPrivacyPolicy()
{
    // Both agreement links lead to the one policy page. The browser starts without the media
    // work's memory settings.
    const QUrl policy(m_viewModel.privacyPolicyURL());
    ProcessSettings::launchWithSystemDefaults([&policy] { QDesktopServices::openUrl(policy); });
}

void LoginView::updateCodeButton()
{
    const qint64 countdown = m_viewModel.countdown();
    m_codeButton->setText(codeButtonText(countdown));
    // Enabled only once the countdown is zero or below, so no new code can be requested while it
    // runs.
    m_codeButton->setEnabled(countdown <= 0);
}

void LoginView::updateSignInButton()
{
    m_signInButton->setEnabled(!m_viewModel.isLoading());
}

void LoginView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An alert raised while no screen showed it comes up with the screen.
    if (!event->spontaneous())
        syncAlert();
}

// Brings the box in line with the view model's flag. It opens one when the flag is up and none is
// shown, and closes the open one when the flag is down; otherwise it does nothing.
void LoginView::syncAlert()
{
    if (m_viewModel.showAlert() && !m_alert) {
        // With the screen hidden, no box opens now; showEvent calls back here when the screen next
        // appears.
        if (!isVisible())
            return;
        auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("提示"), m_viewModel.alertMessage(),
            QMessageBox::NoButton, this);
        box->setTextFormat(Qt::PlainText);
        // The box deletes itself once closed, and the guarded pointer m_alert then reads null.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        QPushButton* ok = box->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
        m_alert = box;
        // Clearing m_alert before lowering the flag means that any syncAlert that follows sees no
        // box and no alert, and so does nothing.
        connect(box, &QMessageBox::finished, this, [this, box] {
            if (m_alert == box)
                m_alert = nullptr;
            if (m_viewModel.showAlert())
                m_viewModel.setShowAlert(false);
        });
        // open() shows the window-modal box and returns at once; the result arrives through
        // finished.
        box->open();
    } else if (!m_viewModel.showAlert() && m_alert) {
        // m_alert is cleared before close so the finished handler's identity check fails. The flag
        // there is already down, so that handler sets nothing.
        QMessageBox* box = m_alert;
        m_alert = nullptr;
        box->close();
    }
}
