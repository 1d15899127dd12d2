#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class CustomTextField;
class LoginViewModel;
class QCheckBox;
class QLabel;
class QPushButton;

// The sign-in screen: on a dark page, one centred card with the title, the mobile and SMS-code
// entries, the code button with its countdown, the agreement tick box with its two links, and the
// sign-in button. The screen holds only what is typed and ticked, and checks nothing itself: every
// action goes to the sign-in view model, whose alert texts it shows.
class LoginView : public QWidget {
    Q_OBJECT
public:
    // Over viewModel (not owned; outlives the screen).
    explicit LoginView(LoginViewModel& viewModel, QWidget* parent = nullptr);

    // What is typed and ticked; a new screen starts empty and unticked.
    QString mobile() const;
    QString smsCode() const;
    bool agreedToTerms() const;

    CustomTextField* mobileField() const { return m_mobileField; }
    CustomTextField* codeField() const { return m_codeField; }
    QPushButton* codeButton() const { return m_codeButton; }
    QCheckBox* agreementBox() const { return m_agreementBox; }
    QPushButton* userTermsLink() const { return m_userTermsLink; }
    QPushButton* privacyLink() const { return m_privacyLink; }
    QPushButton* signInButton() const { return m_signInButton; }
    // The alert while it is up, else null.
    QMessageBox* alert() const { return m_alert; }

    // The code button's caption for a countdown value.
    static QString codeButtonText(qint64 countdown);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildCard();
    QWidget* buildCodeRow();
    QWidget* buildAgreementRow();
    void signIn();
    void openPrivacyPolicy();
    void updateCodeButton();
    void updateSignInButton();
    void syncAlert();

    LoginViewModel& m_viewModel;
    CustomTextField* m_mobileField = nullptr;
    CustomTextField* m_codeField = nullptr;
    QPushButton* m_codeButton = nullptr;
    QCheckBox* m_agreementBox = nullptr;
    QPushButton* m_userTermsLink = nullptr;
    QPushButton* m_privacyLink = nullptr;
    QPushButton* m_signInButton = nullptr;
    QPointer<QMessageBox> m_alert;
};
