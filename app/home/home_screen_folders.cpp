// Folders on the home screen: the filters of the chip row, creating, renaming and deleting folders, the folder a
// meeting is suggested for, and moving a selection.
#include "app/home/home_screen.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/home/home_view.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/shell/icons.h"
#include "toolkit/layers.h"

#include <QVBoxLayout>

namespace mr = meeting_record;

namespace {

Json* meetingWithId(std::vector<Json>* list, const QString& id)
{
    if (!list)
        return nullptr;
    for (Json& m : *list) {
        if (mr::id(m) == id)
            return &m;
    }
    return nullptr;
}

} // namespace

void HomeScreenState::setFolderFilter(const std::optional<QString>& folderId)
{
    folderFilter = folderId;
    redraw();
}

void HomeScreenState::setStarredOnly(bool on)
{
    starredOnly = on;
    redraw();
}

void HomeScreenState::setSharedOnly(bool on)
{
    sharedOnly = on;
    redraw();
}

void HomeScreenState::showAll()
{
    folderFilter.reset();
    starredOnly = false;
    sharedOnly = false;
    redraw();
}

QCoro::Task<std::optional<QString>> HomeScreenState::folderNameDialog(std::optional<QString> title, QString initial)
{
    auto* form = new FolderNameForm(title.value_or(l10n()->newFolderTitle()), initial, *l10n_);
    const QVariant answer = co_await toolkit::LayerManager::of(screen_)->showDialog(form);
    if (answer.metaType() != QMetaType::fromType<QString>())
        co_return std::nullopt;
    co_return answer.toString().trimmed();
}

QCoro::Task<> HomeScreenState::newFolder()
{
    QPointer self(this);
    const std::optional<QString> name = co_await folderNameDialog(std::nullopt);
    if (!self || !name || name->isEmpty())
        co_return;
    try {
        Json folder = co_await Api::instance().createFolder(*name);
        if (!self || !mounted_)
            co_return;
        const QString id = mr::text(folder, "id");
        folders = home_list::withFolder(folders, std::move(folder));
        folderFilter = id;
        redraw();
    } catch (...) {
        if (self)
            showSnackbar(l10n()->couldNotCreateFolder());
    }
}

QCoro::Task<> HomeScreenState::folderMenu(Json folder)
{
    QPointer self(this);
    const QString id = mr::text(folder, "id");
    const QString name = mr::text(folder, "name");

    auto* menu = new QWidget;
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    column->addWidget(new SheetRow(icons::icon(icons::Icon::Edit), l10n()->renameQuoted(name), {},
                                   QStringLiteral("rename")));
    column->addWidget(new SheetRow(icons::icon(icons::Icon::Delete), l10n()->deleteFolder(),
                                   l10n()->deleteFolderSubtitle(), QStringLiteral("delete")));
    const QVariant choice = co_await toolkit::LayerManager::of(screen_)->showSheet(menu);
    if (!self)
        co_return;

    if (choice.toString() == QLatin1String("rename")) {
        const std::optional<QString> title = l10n()->renameFolderTitle();
        const std::optional<QString> newName = co_await folderNameDialog(title, name);
        if (!self || !newName || newName->isEmpty())
            co_return;
        try {
            co_await Api::instance().renameFolder(id, *newName);
        } catch (...) {
            if (self)
                showSnackbar(l10n()->couldNotRenameFolder());
        }
        if (self)
            co_await load(true);
    } else if (choice.toString() == QLatin1String("delete")) {
        try {
            co_await Api::instance().deleteFolder(id);
        } catch (...) {
            if (self)
                showSnackbar(l10n()->couldNotDeleteFolder());
        }
        if (!self)
            co_return;
        if (folderFilter == id) {
            folderFilter.reset();
            redraw();
        }
        co_await load(true);
    }
}

QCoro::Task<> HomeScreenState::acceptFolderSuggestion(QString meetingId)
{
    QPointer self(this);
    Json* meeting = meetingWithId(meetings.get(), meetingId);
    if (!meeting)
        co_return;
    const auto suggested = mr::optText(*meeting, "folder_suggested");
    if (!suggested)
        co_return;
    (*meeting)["folder_id"] = suggested->toStdString();
    (*meeting)["folder_suggested"] = nullptr;
    listChanged();
    redraw();
    bool filed = true;
    try {
        co_await Api::instance().moveMeeting(meetingId, *suggested);
    } catch (...) {
        filed = false;
    }
    if (filed || !self)
        co_return;
    showSnackbar(l10n()->couldNotFileIt());
    co_await load(true);
}

QCoro::Task<> HomeScreenState::dismissFolderSuggestion(QString meetingId)
{
    Json* meeting = meetingWithId(meetings.get(), meetingId);
    if (!meeting)
        co_return;
    (*meeting)["folder_suggested"] = nullptr;
    listChanged();
    redraw();
    try {
        co_await Api::instance().dismissFolderSuggestion(meetingId);
    } catch (...) {
        // The suggestion may come back with a later load; nothing to tell the user.
    }
}

QCoro::Task<> HomeScreenState::moveSelected()
{
    QPointer self(this);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    column->addWidget(new SheetRow(icons::icon(icons::Icon::AllMeetings), l10n()->noFolderAll(), {}, QString()));
    for (const Json& folder : folders)
        column->addWidget(new SheetRow(icons::icon(icons::Icon::Folder), mr::text(folder, "name"), {},
                                       mr::text(folder, "id")));
    const QVariant choice = co_await toolkit::LayerManager::of(screen_)->showSheet(list);
    if (!self || choice.metaType() != QMetaType::fromType<QString>())
        co_return;
    const QString folderId = choice.toString();
    const QStringList ids = selected;
    clearSelection();
    // Named before the await: a temporary inside a co_await's arguments is destroyed twice by g++ 12.
    const std::optional<QString> target = folderId.isEmpty() ? std::nullopt : std::optional(folderId);
    for (const QString& id : ids) {
        try {
            co_await Api::instance().moveMeeting(id, target);
        } catch (...) {
            // The reload shows where each meeting really is.
        }
        if (!self)
            co_return;
    }
    co_await load(true);
}
