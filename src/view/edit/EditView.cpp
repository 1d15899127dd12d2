/*
 * Builds the project screen as one row: an expanding spacer, the player column, the right column
 * and another expanding spacer. The right column stacks the top bar, the conversation and the
 * toolbox, with a 10-pixel gap above and below the toolbox, and is at most 632 pixels wide. The
 * flag, created here and parented to the screen, is shared by three parts. The top bar raises it;
 * the SheetPresenter opens a ProfileView dialog while it is true; the ProfileView gets the same
 * flag to lower.
 */
#include "view/edit/EditView.h"

#include "view/common/PresentedFlag.h"
#include "view/common/SheetPresenter.h"
#include "view/common/TopNavBar.h"
#include "view/edit/PlayerView.h"
#include "view/edit/Toolbox.h"
#include "view/user/ProfileView.h"
#include "viewmodel/edit/EditViewModel.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viewmodel/project/ProjectViewModel.h"
#include "viewmodel/user/ProfileViewModel.h"
#include "viz/TavorinScrollView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
constexpr int PLAYER_WIDTH = 600;
constexpr int PLAYER_SPACING = 10;
constexpr int TOOLBOX_HEIGHT = 120;
constexpr int TOOLBOX_MARGIN = 10;
// The right column's width when the window has room: the chat input at its widest with the
// toolbox's padding.
constexpr int RIGHT_COLUMN_WIDTH = 632;
// A spacer's least length.
constexpr int SPACER_MIN = 8;
} // namespace

// Members are initialised in declaration order, so m_isProfileViewPresented exists before
// m_topNavBar's initialiser dereferences it.
EditView::EditView(EditViewModel& editViewModel, ProjectViewModel& projectViewModel,
    PlayViewModel& playViewModel, ProfileViewModel& profileViewModel, StillCache& stills, QWidget* parent)
    : QWidget(parent)
    , m_isProfileViewPresented(new PresentedFlag(this))
    , m_playerView(new PlayerView(playViewModel, this))
    , m_topNavBar(new TopNavBar(
          *m_isProfileViewPresented, [project = &projectViewModel] { project->closeProject(); }, true, this))
    , m_conversation(new TavorinScrollView(&editViewModel, &playViewModel, stills, this))
    , m_toolbox(new Toolbox(editViewModel, this))
{
    m_playerView->setFixedWidth(PLAYER_WIDTH);
    auto* playerColumn = new QVBoxLayout;
    playerColumn->setSpacing(PLAYER_SPACING);
    playerColumn->addWidget(m_playerView);

    // With the two 10-pixel gaps, the toolbox takes 140 pixels of the column's height.
    m_toolbox->setFixedHeight(TOOLBOX_HEIGHT);
    auto* rightColumn = new QWidget(this);
    rightColumn->setObjectName(QStringLiteral("rightColumn"));
    rightColumn->setMaximumWidth(RIGHT_COLUMN_WIDTH);
    auto* right = new QVBoxLayout(rightColumn);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(m_topNavBar);
    // The conversation takes the height the bar and the toolbox leave.
    right->addWidget(m_conversation, 1, Qt::AlignHCenter);
    right->addSpacing(TOOLBOX_MARGIN);
    right->addWidget(m_toolbox);
    right->addSpacing(TOOLBOX_MARGIN);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacerItem(new QSpacerItem(SPACER_MIN, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(playerColumn);
    layout->addWidget(rightColumn, 1);
    layout->addSpacerItem(new QSpacerItem(SPACER_MIN, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    ProfileViewModel* profile = &profileViewModel;
    // The presenter is parented to the screen and checks the flag at once; the flag starts false,
    // so no sheet opens. Each time the flag rises, the factory builds a fresh ProfileView on the
    // same flag, so the sheet can lower it to close itself.
    m_profileSheet = new SheetPresenter(
        *m_isProfileViewPresented, this, [flag = m_isProfileViewPresented, profile]() -> QWidget* {
            return new ProfileView(*flag, *profile);
        });
}

EditView::~EditView() = default;

bool EditView::isProfileViewPresented() const
{
    return m_isProfileViewPresented->value();
}

QWidget* EditView::profileSheet() const
{
    // Null whenever no sheet is open, because the presenter clears its pointer when the dialog
    // finishes or the flag falls.
    return m_profileSheet->dialog();
}
