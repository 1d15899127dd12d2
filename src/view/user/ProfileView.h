#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class PresentedFlag;
class ProfileInfoRow;
class ProfileViewModel;
class QLabel;
class QPushButton;
class QStackedLayout;

// The account sheet: on a dark page, a back button and a card with the user's mobile number and
// membership figures, and a sign-out button that asks for confirmation first. A spinner replaces
// the card while the figures load, which they do each time the sheet appears; the back button
// stays, so a load that hangs never holds the user. A load that brought no figures says so on the
// card instead of showing empty ones. The sheet closes itself by lowering the presenter's flag.
class ProfileView : public QWidget {
    Q_OBJECT
public:
    // isPresented: the presenter's flag (not owned; outlives the sheet). Figures and sign-out come
    // from viewModel (not owned; outlives the sheet).
    ProfileView(PresentedFlag& isPresented, ProfileViewModel& viewModel, QWidget* parent = nullptr);

    // Whether the sign-out confirmation is up.
    bool isLoggingOut() const { return m_isLoggingOut; }
    // The confirmation while it is up, else null.
    QMessageBox* confirmation() const { return m_confirmation; }

    QPushButton* backButton() const { return m_backButton; }
    QPushButton* signOutButton() const { return m_signOutButton; }
    // Whether the spinner stands in for the card.
    bool showsSpinner() const;
    // Whether the card says that the figures could not be loaded (in place of the rows).
    bool showsLoadFailure() const;
    // The card's rows in order: user, member type, clip points, monthly points, member date.
    const QList<ProfileInfoRow*>& rows() const { return m_rows; }

    // The value texts of the rows for the given figures.
    static QString pointsText(qint64 pointUsage, qint64 pointAmount);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBackBar();
    QWidget* buildContent();
    QWidget* buildCard();
    void refresh();
    void askToSignOut();
    void setIsLoggingOut(bool loggingOut);

    PresentedFlag& m_isPresented;
    ProfileViewModel& m_viewModel;
    bool m_isLoggingOut = false;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_spinnerPage = nullptr;
    QWidget* m_contentPage = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_signOutButton = nullptr;
    QList<ProfileInfoRow*> m_rows;
    QWidget* m_rowsPanel = nullptr;
    QLabel* m_loadFailure = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
