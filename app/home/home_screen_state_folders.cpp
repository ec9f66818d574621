// Folders on the home screen: the filters of the chip row, creating, renaming and deleting folders, the folder a
// meeting is suggested for, and moving a selection.
#include "app/home/home_screen_state.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"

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
    notifyChanged();
}

void HomeScreenState::setStarredOnly(bool on)
{
    starredOnly = on;
    notifyChanged();
}

void HomeScreenState::setSharedOnly(bool on)
{
    sharedOnly = on;
    notifyChanged();
}

void HomeScreenState::showAll()
{
    folderFilter.reset();
    starredOnly = false;
    sharedOnly = false;
    notifyChanged();
}

QCoro::Task<> HomeScreenState::createFolder(QString name)
{
    QPointer self(this);
    if (name.isEmpty())
        co_return;
    try {
        Json folder = co_await Api::instance().createFolder(name);
        if (!self || !mounted_)
            co_return;
        const QString id = mr::text(folder, "id");
        createdFolders_.taken(createdFolders_.sent(folder), loads_);
        folders = home_list::withFolder(folders, std::move(folder));
        folderFilter = id;
        notifyChanged();
    } catch (...) {
        if (self)
            showMessage(l10n()->couldNotCreateFolder());
    }
}

void HomeScreenState::keepCreatedFolders(std::vector<Json>& list, quint64 ticket)
{
    // A load asked for after the backend made the folder lists it; an older one would take its chip away, and the
    // list would stay filtered by a folder no chip shows.
    createdFolders_.keep(ticket, [&list](const Json& folder) {
        if (!home_list::folderName(list, mr::text(folder, "id")))
            list = home_list::withFolder(list, folder);
    });
}

QCoro::Task<> HomeScreenState::renameFolder(QString id, QString name)
{
    QPointer self(this);
    if (name.isEmpty())
        co_return;
    try {
        co_await Api::instance().renameFolder(id, name);
    } catch (...) {
        if (self)
            showMessage(l10n()->couldNotRenameFolder());
    }
    if (self)
        co_await load(true);
}

QCoro::Task<> HomeScreenState::deleteFolder(QString id)
{
    QPointer self(this);
    try {
        co_await Api::instance().deleteFolder(id);
    } catch (...) {
        if (self)
            showMessage(l10n()->couldNotDeleteFolder());
    }
    if (!self)
        co_return;
    if (folderFilter == id) {
        folderFilter.reset();
        notifyChanged();
    }
    co_await load(true);
}

QCoro::Task<Json*> HomeScreenState::listedMeeting(QString meetingId)
{
    QPointer self(this);
    co_await untilListBuilt();
    if (!self)
        co_return nullptr;
    co_return meetingWithId(meetings.get(), meetingId);
}

void HomeScreenState::applyFolderEdit(Json& meeting, const FolderEdit& edit)
{
    if (edit.folderId)
        meeting["folder_id"] = edit.folderId->toStdString();
    meeting["folder_suggested"] = nullptr;
}

void HomeScreenState::keepFolderEdits(std::vector<Json>& list, quint64 ticket)
{
    // A list asked for after the backend took an edit holds it; older lists, and those read while it is on its
    // way, would take it back on screen and in the stored list.
    folderEdits_.keep(ticket, [&list](const FolderEdit& edit) {
        if (Json* meeting = meetingWithId(&list, edit.meetingId))
            applyFolderEdit(*meeting, edit);
    });
}

QCoro::Task<> HomeScreenState::acceptFolderSuggestion(QString meetingId)
{
    QPointer self(this);
    Json* meeting = co_await listedMeeting(meetingId);
    if (!meeting)
        co_return;
    const auto suggested = mr::optText(*meeting, "folder_suggested");
    if (!suggested)
        co_return;
    const FolderEdit taking{meetingId, suggested};
    const quint64 edit = folderEdits_.sent(taking);
    applyFolderEdit(*meeting, taking);
    listChanged();
    notifyChanged();
    bool filed = true;
    try {
        co_await Api::instance().moveMeeting(meetingId, *suggested);
    } catch (...) {
        filed = false;
    }
    if (!self)
        co_return;
    if (filed) {
        folderEdits_.taken(edit, loads_);
        co_return;
    }
    folderEdits_.refused(edit);
    showMessage(l10n()->couldNotFileIt());
    co_await load(true);
}

QCoro::Task<> HomeScreenState::dismissFolderSuggestion(QString meetingId)
{
    QPointer self(this);
    Json* meeting = co_await listedMeeting(meetingId);
    if (!meeting)
        co_return;
    const FolderEdit dismissing{meetingId, std::nullopt};
    const quint64 edit = folderEdits_.sent(dismissing);
    applyFolderEdit(*meeting, dismissing);
    listChanged();
    notifyChanged();
    bool dismissed = true;
    try {
        co_await Api::instance().dismissFolderSuggestion(meetingId);
    } catch (...) {
        // The suggestion may come back with a later load; nothing to tell the user.
        dismissed = false;
    }
    if (!self)
        co_return;
    if (dismissed)
        folderEdits_.taken(edit, loads_);
    else
        folderEdits_.refused(edit);
}

QCoro::Task<> HomeScreenState::moveSelectedTo(std::optional<QString> folderId)
{
    QPointer self(this);
    const QStringList ids = selected;
    clearSelection();
    for (const QString& id : ids) {
        try {
            co_await Api::instance().moveMeeting(id, folderId);
        } catch (...) {
            // The reload shows where each meeting really is.
        }
        if (!self)
            co_return;
    }
    co_await load(true);
}
