/*
 * Names every preview widget and pairs it with the size it is shown at and a function that builds
 * it. entries() builds this list once. find() looks an entry up by its name, and its maker then
 * creates a new widget on each call, passing the AppOwner to the previews that take one.
 */
#include "preview/PreviewCatalog.h"

#include "preview/view/common/TopNavBarPreview.h"
#include "preview/view/edit/EditView_Previews.h"
#include "preview/view/project/ProjectCardListPreview.h"
#include "preview/view/project/ProjectCardPreview.h"
#include "preview/view/project/ProjectCreateCardPreview.h"
#include "preview/view/project/ProjectListViewPreview.h"
#include "preview/view/user/LoginViewPreview.h"
#include "preview/view/user/ProfileViewPreview.h"
#include "preview/viz/AgentMsgInfoBoxPreview.h"
#include "preview/viz/AgentStatusBoxPreview.h"
#include "preview/viz/FinVideoItemPreview.h"
#include "preview/viz/RequestBoxPreview.h"
#include "preview/viz/SublineItem_Previews.h"
#include "preview/viz/TavorinScrollViewPreview.h"
#include "preview/viz/VIZ_DEMO.h"
#include "preview/viz/clip/ClipVizItemPreview.h"
#include "preview/viz/clip/ListingBox_Previews.h"
#include "preview/viz/clip/MultiRowPreview.h"
#include "preview/viz/clip/SingleRowPreview.h"

#include <type_traits>

namespace {
// The conversation's fixed frame, and the smallest size of the app's screens.
constexpr QSize CONVERSATION { 576, 800 };
constexpr QSize SCREEN { 1080, 800 };
// Two rows of five project tiles with their inset and the scroll indicator.
constexpr QSize CARD_GRID { 1100, 480 };

// The branch is chosen at compile time. A preview that can be constructed from AppOwner& gets the
// owner, and every other preview is default-constructed.
template <typename Preview> std::function<QWidget*(AppOwner&)> maker()
{
    // The owner goes unused in the default-constructed branch, hence the attribute.
    return []([[maybe_unused]] AppOwner& owner) -> QWidget* {
        if constexpr (std::is_constructible_v<Preview, AppOwner&>)
            return new Preview(owner);
        else
            return new Preview;
    };
}
} // namespace

const QList<PreviewCatalog::Entry>& PreviewCatalog::entries()
{
    // A function-local static, built on the first call and kept for the whole program. An entry
    // written with {} leaves its size as a default QSize, which is invalid (-1 × -1), rather than
    // one of the fixed sizes above.
    static const QList<Entry> all {
        { QStringLiteral("RequestBox"), {}, maker<RequestBoxPreview>() },
        { QStringLiteral("AgentMsgInfoBoxPreview"), CONVERSATION, maker<AgentMsgInfoBoxPreview>() },
        { QStringLiteral("AgentStatusBoxPreview"), CONVERSATION, maker<AgentStatusBoxPreview>() },
        { QStringLiteral("ClipVizItemPreview"), {}, maker<ClipVizItemPreview>() },
        { QStringLiteral("ListingBox_Previews"), {}, maker<ListingBox_Previews>() },
        { QStringLiteral("SingleRowPreview"), {}, maker<SingleRowPreview>() },
        { QStringLiteral("MultiRowPreview"), {}, maker<MultiRowPreview>() },
        { QStringLiteral("FinVideoItem"), {}, maker<FinVideoItemPreview>() },
        { QStringLiteral("SublineItem_Previews"), {}, maker<SublineItem_Previews>() },
        { QStringLiteral("TavorinScrollViewPreview"), CONVERSATION, maker<TavorinScrollViewPreview>() },
        { QStringLiteral("VIZ_DEMO"), CONVERSATION, maker<VIZ_DEMO>() },
        { QStringLiteral("TopNavBar"), {}, maker<TopNavBarPreview>() },
        { QStringLiteral("EditView_Previews"), SCREEN, maker<EditView_Previews>() },
        { QStringLiteral("LoginView"), SCREEN, maker<LoginViewPreview>() },
        { QStringLiteral("ProjectListView"), SCREEN, maker<ProjectListViewPreview>() },
        { QStringLiteral("ProjectCard"), {}, maker<ProjectCardPreview>() },
        { QStringLiteral("ProjectCreateCard"), {}, maker<ProjectCreateCardPreview>() },
        { QStringLiteral("ProjectCardList"), CARD_GRID, maker<ProjectCardListPreview>() },
        { QStringLiteral("ProfileView"), {}, maker<ProfileViewPreview>() },
    };
    // The list lives as long as the program, so the pointers that find() returns into it stay
    // valid.
    return all;
}

const PreviewCatalog::Entry* PreviewCatalog::find(const QString& name)
{
    // A linear, case-sensitive match on the exact name. The first entry with that name wins, so a
    // later entry with the same name would never be found.
    for (const Entry& entry : entries()) {
        if (entry.name == name)
            return &entry;
    }
    // No entry has this name.
    return nullptr;
}
