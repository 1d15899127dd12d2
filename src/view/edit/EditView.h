#pragma once

#include <QWidget>

class EditViewModel;
class PlayViewModel;
class PlayerView;
class PresentedFlag;
class ProfileViewModel;
class ProjectViewModel;
class SheetPresenter;
class StillCache;
class TavorinScrollView;
class Toolbox;
class TopNavBar;

// The screen of one open project: the player column on the left; on the right the top bar, the
// conversation with the assistant and the toolbox with the chat input and its buttons. It only
// arranges its parts and wires two actions: the home button closes the project, the profile
// button shows the account sheet. Everything it shows belongs to the shared view models; the
// sheet's flag is the screen's own and goes with it.
class EditView : public QWidget {
    Q_OBJECT
public:
    // None is owned; each must outlive the screen. `stills` gives the conversation's pictures.
    EditView(EditViewModel& editViewModel, ProjectViewModel& projectViewModel, PlayViewModel& playViewModel,
        ProfileViewModel& profileViewModel, StillCache& stills, QWidget* parent = nullptr);
    ~EditView() override;

    PlayerView* playerView() const { return m_playerView; }
    TopNavBar* topNavBar() const { return m_topNavBar; }
    TavorinScrollView* conversation() const { return m_conversation; }
    Toolbox* toolbox() const { return m_toolbox; }
    // Whether the account sheet is shown, and the sheet's window while it is.
    bool isProfileViewPresented() const;
    QWidget* profileSheet() const;

private:
    PresentedFlag* m_isProfileViewPresented;
    PlayerView* m_playerView;
    TopNavBar* m_topNavBar;
    TavorinScrollView* m_conversation;
    Toolbox* m_toolbox;
    SheetPresenter* m_profileSheet;
};
