// The home list's actions: opening rows, retrying failed meetings, selection with its export and delete.
#include "app/home/home_screen.h"

#include "app/backend/api.h"
#include "app/backend/local_store.h"
#include "app/backend/meeting_record.h"
#include "app/detail/detail_screen.h"
#include "app/detail/local_detail_screen.h"
#include "app/l10n/gen/app_localizations.h"
#include "platform/async.h"
#include "platform/share_service.h"
#include "toolkit/layers.h"
#include "toolkit/snackbar.h"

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

void HomeScreenState::toggleSelect(const QString& id)
{
    if (selected.contains(id))
        selected.removeAll(id);
    else
        selected.append(id);
    redraw();
}

void HomeScreenState::clearSelection()
{
    selected.clear();
    redraw();
}

QCoro::Task<> HomeScreenState::pushScreen(toolkit::Page* page, bool reload)
{
    QPointer self(this);
    toolkit::Page* home = homePage();
    toolkit::Navigator* navigator = home ? home->navigator() : nullptr;
    if (!navigator) {
        delete page;
        co_return;
    }
    co_await navigator->push(page);
    if (self && reload)
        co_await load(true);
}

QCoro::Task<> HomeScreenState::openMeeting(Json meeting)
{
    const QString id = mr::id(meeting);
    if (selecting()) {
        toggleSelect(id);
        co_return;
    }
    if (mr::text(meeting, "status") == QLatin1String("error")) {
        co_await retryFailed(id);
        co_return;
    }
    auto* detail = new DetailScreen(id);
    co_await pushScreen(detail, true);
}

QCoro::Task<> HomeScreenState::retryFailed(QString id)
{
    QPointer self(this);
    try {
        co_await Api::instance().retryMeeting(id);
    } catch (...) {
        if (self)
            showSnackbar(l10n()->couldNotRetry());
    }
    if (self)
        co_await load(true);
}

QCoro::Task<> HomeScreenState::openLocalMeeting(Json meeting)
{
    QPointer self(this);
    toolkit::Page* home = homePage();
    toolkit::Navigator* navigator = home ? home->navigator() : nullptr;
    if (!navigator)
        co_return;
    auto* local = new LocalDetailScreen(std::move(meeting));
    co_await navigator->push(local);
    if (!self)
        co_return;
    std::vector<Json> locals = co_await LocalStore::instance().list();
    if (!self || !mounted_)
        co_return;
    localMeetings = std::move(locals);
    listChanged();
    redraw();
}

QCoro::Task<> HomeScreenState::exportSelected()
{
    if (exporting)
        co_return;
    QPointer self(this);
    const QStringList ids = selected;
    exporting = true;
    redraw();
    try {
        const QString file = co_await Api::instance().downloadPdfZip(ids);
        if (!self || !mounted_)
            co_return;
        selected.clear();
        redraw();
        const QStringList files(file);
        const QString subject = l10n()->pdfZipSubject(int(ids.size()));
        co_await ShareService::instance().shareFiles(screen_, files, subject);
    } catch (const ApiException& e) {
        if (self)
            showSnackbar(e.message);
    } catch (...) {
        if (self) {
            exporting = false;
            redraw();
        }
        throw;
    }
    if (self) {
        exporting = false;
        redraw();
    }
}

QCoro::Task<> HomeScreenState::deleteSelected()
{
    QPointer self(this);
    toolkit::AlertSpec spec;
    spec.title = l10n()->deleteMeetingsTitle(int(selected.size()));
    spec.body = l10n()->deleteMeetingsBody();
    spec.actions = {{l10n()->cancel(), false, toolkit::Button::Variant::Text},
                    {l10n()->delete_(), true, toolkit::Button::Variant::Filled}};
    const QVariant answer = co_await toolkit::LayerManager::of(screen_)->alert(spec);
    if (!self || answer.metaType() != QMetaType::fromType<bool>() || !answer.toBool())
        co_return;
    const QStringList ids = selected;
    clearSelection();
    for (const QString& id : ids) {
        try {
            co_await Api::instance().deleteMeeting(id);
        } catch (...) {
            // What could not be deleted shows again after the reload.
        }
        if (!self)
            co_return;
    }
    co_await load(true);
}
