/*
 * Lists every preview screen by name, with an optional frame size and a factory that builds a
 * fresh widget of that preview on each call. find looks an entry up by its exact name. The list is
 * built once and lives for the rest of the program, so the pointers that find returns stay valid.
 */
#include "viz/PreviewCatalog.h"

#include "view/edit/EditView_Previews.h"
#include "view/project/ProjectCardListPreview.h"
#include "view/project/ProjectCardPreview.h"
#include "view/project/ProjectCreateCardPreview.h"
#include "view/project/ProjectListViewPreview.h"
#include "view/user/LoginViewPreview.h"
#include "view/user/ProfileViewPreview.h"
#include "viz/AgentMsgInfoBoxPreview.h"
#include "viz/AgentStatusBoxPreview.h"
#include "viz/FinVideoItemPreview.h"
#include "viz/RequestBoxPreview.h"
#include "viz/SublineItem_Previews.h"
#include "viz/TavorinScrollViewPreview.h"
#include "viz/VIZ_DEMO.h"
#include "viz/clip/ClipVizItemPreview.h"
#include "viz/clip/ListingBox_Previews.h"
#include "viz/clip/MultiRowPreview.h"
#include "viz/clip/SingleRowPreview.h"

namespace {
// The conversation's fixed frame, and the smallest size of the app's screens.
constexpr QSize CONVERSATION { 576, 800 };
constexpr QSize SCREEN { 1080, 800 };
// Two rows of five project tiles with their inset and the scroll indicator.
constexpr QSize CARD_GRID { 1100, 480 };

// Turns any default-constructible widget type into a factory. Each call of the returned function
// allocates a new, parentless instance, so whoever calls it decides its owner.
template <typename Preview> std::function<QWidget*()> maker()
{
    return [] { return new Preview; };
}
} // namespace

const QList<PreviewCatalog::Entry>& PreviewCatalog::entries()
{
    // A function-local static: it is built on the first call (C++ runs that initialisation once,
    // even with threads) and returned by reference after that. Entries with {} carry a default
    // QSize, which is invalid (-1 by -1), instead of a frame.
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
        { QStringLiteral("EditView_Previews"), SCREEN, maker<EditView_Previews>() },
        { QStringLiteral("LoginView"), SCREEN, maker<LoginViewPreview>() },
        { QStringLiteral("ProjectListView"), SCREEN, maker<ProjectListViewPreview>() },
        { QStringLiteral("ProjectCard"), {}, maker<ProjectCardPreview>() },
        { QStringLiteral("ProjectCreateCard"), {}, maker<ProjectCreateCardPreview>() },
        { QStringLiteral("ProjectCardList"), CARD_GRID, maker<ProjectCardListPreview>() },
        { QStringLiteral("ProfileView"), {}, maker<ProfileViewPreview>() },
    };
    return all;
}

const PreviewCatalog::Entry* PreviewCatalog::find(const QString& name)
{
    // A linear, case-sensitive comparison over the entries. The names in the list are distinct, so
    // the first match is the only one. An unknown name gives nullptr.
    for (const Entry& entry : entries()) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}
