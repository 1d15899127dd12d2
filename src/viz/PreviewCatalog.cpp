#include "viz/PreviewCatalog.h"

#include "view/edit/EditView_Previews.h"
#include "view/project/ProjectListViewPreview.h"
#include "view/user/LoginViewPreview.h"

namespace {
// The conversation's fixed frame, and the smallest size of the app's screens.
constexpr QSize CONVERSATION { 576, 800 };
constexpr QSize SCREEN { 1080, 800 };

template <typename Preview> std::function<QWidget*()> maker()
{
    return [] { return new Preview; };
}
} // namespace

const QList<PreviewCatalog::Entry>& PreviewCatalog::entries()
{
    static const QList<Entry> all {
        { QStringLiteral("EditView_Previews"), SCREEN, maker<EditView_Previews>() },
        { QStringLiteral("LoginView"), SCREEN, maker<LoginViewPreview>() },
        { QStringLiteral("ProjectListView"), SCREEN, maker<ProjectListViewPreview>() },
    };
    return all;
}

const PreviewCatalog::Entry* PreviewCatalog::find(const QString& name)
{
    for (const Entry& entry : entries()) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}
