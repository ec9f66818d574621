// The home list's actions: opening rows, retrying failed meetings, selection with its export and delete.
#include "app/home/home_screen_state.h"

#include "app/backend/api.h"
#include "app/backend/local_store.h"
#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/screen_factory.h"
#include "platform/async.h"

namespace mr = meeting_record;

home_list::Filters HomeScreenState::filters() const
{
    return {folderFilter, starredOnly, sharedOnly};
}

std::optional<QString> HomeScreenState::rowEta(const Json& meeting) const
{
    return home_list::rowEta(meeting, loadedAt, *l10n_);
}

std::optional<QString> HomeScreenState::folderName(const QString& id) const
{
    return home_list::folderName(folders, id);
}

// Compares selection mode before and after the change to choose the signal. With one id selected,
// tapping it again empties the list, so the whole screen is redrawn; going from two ids to one
// keeps the mode and redraws only that row.
void HomeScreenState::toggleSelect(const QString& id)
{
    const bool wasSelecting = selecting();
    if (selected.contains(id))
        selected.removeAll(id);
    else
        selected.append(id);
    if (wasSelecting == selecting() && mounted_)
        emit rowChanged(id);
    else
        notifyChanged();
}

void HomeScreenState::clearSelection()
{
    selected.clear();
    notifyChanged();
}

QCoro::Task<> HomeScreenState::pushScreen(toolkit::Page* page, bool reload)
{
    // The state can be deleted while the pushed screen is open, so members are touched after the
    // wait only once this pointer is checked.
    QPointer self(this);
    co_await host_->push(page);
    if (self && reload && mounted_)
        co_await load(true);
}

QCoro::Task<> HomeScreenState::openMeeting(Json meeting)
{
    const QString id = mr::id(meeting);
    // Selection mode comes first: a tap on a failed meeting then selects it and does not retry it.
    if (selecting()) {
        toggleSelect(id);
        co_return;
    }
    if (mr::text(meeting, "status") == QLatin1String("error")) {
        co_await retryFailed(id);
        co_return;
    }
    toolkit::Page* detail = screens().detail(id);
    co_await pushScreen(detail, true);
}

QCoro::Task<> HomeScreenState::retryFailed(QString id)
{
    QPointer self(this);
    try {
        co_await Api::instance().retryMeeting(id);
    } catch (...) {
        if (self)
            showMessage(l10n()->couldNotRetry());
    }
    // Reloads after a refused retry too, so the row shows the status the backend has.
    if (self)
        co_await load(true);
}

QCoro::Task<> HomeScreenState::openLocalMeeting(Json meeting)
{
    QPointer self(this);
    if (!homeShown())
        co_return;
    toolkit::Page* page = screens().localDetail(std::move(meeting));
    co_await host_->push(page);
    if (!self)
        co_return;
    // Only the meetings kept on this computer are read again; no server load is started here.
    std::vector<Json> locals = co_await LocalStore::instance().list();
    if (!self || !mounted_)
        co_return;
    localMeetings = std::move(locals);
    listChanged();
    notifyChanged();
}

QCoro::Task<> HomeScreenState::exportSelected()
{
    // One export at a time: a second call returns while the flag is set.
    if (exporting)
        co_return;
    QPointer self(this);
    // A copy, since the selection can change during the download.
    const QStringList ids = selected;
    exporting = true;
    notifyChanged();
    try {
        QString file;
        try {
            file = co_await Api::instance().downloadPdfZip(ids);
        } catch (const ApiException&) {
            // Passed on unchanged, so the outer handler shows this exception's own message.
            throw;
        } catch (const std::exception& e) {
            // The archive came but this computer could not keep it (a full disk): the user hears of it as of
            // an archive the backend could not make, and the selection stays for another try.
            qWarning().noquote() << "[Tessaline] the archive of PDFs could not be kept:" << e.what();
            throw ApiException(api::systemText(&AppLocalizations::couldNotPreparePdfs));
        }
        if (!self || !mounted_)
            co_return;
        // What the user selected while the archive was made stays selected; the meetings it holds leave.
        for (const QString& id : ids)
            selected.removeAll(id);
        notifyChanged();
        const QStringList files(file);
        // Counts the copied ids, because the exported ones have just left the selection.
        const QString subject = l10n()->pdfZipSubject(int(ids.size()));
        co_await host_->shareFiles(files, subject);
    } catch (const ApiException& e) {
        if (self)
            showMessage(e.message);
    } catch (...) {
        if (self) {
            // The rethrow below skips the reset at the end, so the flag is cleared here as well.
            exporting = false;
            notifyChanged();
        }
        throw;
    }
    if (self) {
        exporting = false;
        notifyChanged();
    }
}

QCoro::Task<> HomeScreenState::deleteSelected()
{
    QPointer self(this);
    // Copied before clearSelection() empties the list the loop needs.
    const QStringList ids = selected;
    clearSelection();
    for (const QString& id : ids) {
        try {
            co_await Api::instance().deleteMeeting(id);
        } catch (...) {
            // What could not be deleted shows again after the reload.
        }
        // Checked after each request: if the state goes during the second of five, the other three
        // are not sent.
        if (!self)
            co_return;
    }
    co_await load(true);
}
