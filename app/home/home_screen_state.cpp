// The home screen's life cycle: the cached first view, the load, the poll and the resume, the work after each
// load, moving ready meetings to this computer, and the report of a recording cut short in the last run.
#include "app/backend/preference_keys.h"
#include "app/home/home_screen_state.h"

#include "app/backend/account_files.h"
#include "app/backend/api.h"
#include "app/backend/local_store.h"
#include "app/backend/meeting_record.h"
#include "app/backend/push.h"
#include "app/common/output_languages.h"
#include "app/home/home_drafts.h"
#include "app/home/home_imports.h"
#include "app/home/home_router.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/reminders/notifier.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/iso_time.h"
#include "platform/json_read.h"
#include "platform/link_intake.h"
#include "platform/preferences.h"

#include <QCoroFuture>
#include <QFile>
#include <QGuiApplication>
#include <QPromise>
#include <QScopeGuard>
#include <QThreadPool>

#include <cmath>

namespace mr = meeting_record;

namespace {

// The longest first line of the home cache read as its head (sixty rows take some tens of kilobytes); a longer
// one is not taken, and the whole cache still reads.
constexpr qint64 kHeadLineLimit = 4 * 1024 * 1024;

template <typename T>
QCoro::Task<std::optional<T>> orNone(QCoro::Task<T> task)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QStringList> listDrafts()
{
    co_return HomeDrafts::pendingDrafts();
}

QCoro::Task<> ignoringFailure(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// The stored copy, as read back, holds the meeting that was fetched: the same keys and values, apart from what the
// store adds.
bool holdsSameMeeting(Json stored, Json fetched)
{
    for (Json* m : {&stored, &fetched}) {
        if (!m->is_object())
            return false;
        m->erase("purged");
        m->erase("saved_at");
    }
    return stored == fetched;
}

// One meeting's move: fetch it, keep it on this computer (on disk and read back), then remove the cloud copy and
// note that. Any failing step ends the move; the meeting stays ready on the server and is tried again later.
QCoro::Task<bool> moveMeetingHere(QString id)
{
    try {
        Api& api = Api::instance();
        LocalStore& store = LocalStore::instance();
        const Json full = co_await api.getMeeting(id);
        co_await store.save(full);
        const std::optional<Json> stored = co_await store.read(id);
        // The cloud copy goes only once this computer really holds the meeting.
        if (!stored || !holdsSameMeeting(*stored, full))
            co_return false;
        co_await api.purgeCloud(id);
        co_await store.markPurged(id);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

} // namespace

// ---- HomeScreenState: life cycle ----

HomeScreenState::HomeScreenState(std::unique_ptr<HomeScreenHost> host, QStringList links, HomeHooks hooks,
                                 QObject* parent)
    : QObject(parent), host_(std::move(host)), links_(std::move(links)), hooks_(std::move(hooks)),
      l10n_(app_l10n::shared())
{
    pollTimer.setParent(this);
    // The rows of the first screen write their start times; what that needs in the locale (its clock, its names)
    // is made on a worker thread meanwhile.
    QThreadPool::globalInstance()->start([tag = l10n_->localeTag] { home_list::prepareStartTimes(tag); });
    settled_.start();
    router_ = new HomeRouter(*this, this);
    imports_ = new HomeImports(*this, this);
    drafts_ = new HomeDrafts(*this, *imports_, this);
}

HomeScreenState::~HomeScreenState()
{
    dispose();
}

QCoro::Task<> HomeScreenState::silentLoad()
{
    co_await load(true);
}

void HomeScreenState::initState()
{
    detach(showCachedList());
    pollTimer.setInterval(intervals().homePoll);
    connect(&pollTimer, &QTimer::timeout, this, [this] {
        const bool processing = meetings && std::any_of(meetings->begin(), meetings->end(), [](const Json& m) {
            return mr::text(m, "status") == QLatin1String("processing");
        });
        // Drafts not yet retried in this run wait for a load that reaches the backend: the poll keeps trying,
        // so they go up once the backend answers again without the user having to pull.
        if (processing || draftsAwaitRetry())
            detach(load(true));
    });
    pollTimer.start();

    if (LinkIntake* intake = LinkIntake::current()) {
        linkSubscription = connect(intake, &LinkIntake::linkReceived, this,
                                   [this](const QString& link) { detach(router_->onLink(link)); });
        // The link that started the app came before any the sign-in gate caught: it opens first, with them.
        if (const auto launchLink = intake->takeLaunchLink()) {
            if (links_.isEmpty())
                detach(router_->onLink(*launchLink));
            else
                links_.prepend(*launchLink);
        }
    }
    imports_->listenForSharedFiles();
    QPointer self(this);
    Notifier::onTap = [self](const QString& payload) {
        if (self && self->mounted())
            self->homeRouter().onNotificationTap(payload);
    };
    detach(firstLoad());
}

QCoro::Task<> HomeScreenState::firstLoad()
{
    // The load reads the token from the keyring, which may have to start a session bus first: the stored list
    // reaches the screen before that. So does everything else that can wait for the first frame (a turn of the
    // event loop is not enough: the window paints only once the X server has answered its showing).
    QPointer self(this);
    co_await host_->afterFirstPaint();
    if (self && mounted_)
        detach(afterFirstFrame());
    if (self && mounted_)
        co_await load();
    // A return to the app reloads from now on. The window's first activation is no return: it comes as the app
    // starts, often before the first frame, and a load then would ask the keyring before the stored list is on
    // screen, and fetch what the first load fetches.
    if (self && mounted_)
        lifecycle_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                             &HomeScreenState::didChangeAppLifecycleState);
    if (self)
        co_await untilListBuilt();
    if (self)
        settled_.finish();
}

QCoro::Task<> HomeScreenState::untilSettled()
{
    // A promise that goes unfinished with the screen is finished (cancelled) then: the wait ends either way.
    QFuture<void> settled = settled_.future();
    co_await settled;
}

QCoro::Task<> HomeScreenState::afterFirstFrame()
{
    QPointer self(this);
    if (!links_.isEmpty()) {
        const QStringList links = links_;
        co_await router_->drainQueuedLinks(links);
        if (!self)
            co_return;
    }
    detach(imports_->onSharedFiles());
    detach(Push::initTaps([self](const Json& request) {
        if (self)
            self->homeRouter().routePush(request);
    }));
    detach(router_->routeLaunchPayload());
    detach(imports_->resumePendingImports());
    detach(reportOrphanedRecording());
    router_->initQuickActions();
}

void HomeScreenState::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    mounted_ = false;
    pollTimer.stop();
    disconnect(lifecycle_);
    disconnect(linkSubscription);
}

void HomeScreenState::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive && mounted_)
        detach(load(true));
}

QString HomeScreenState::homeCacheFile()
{
    return account_files::homeCacheFile();
}

QCoro::Task<> HomeScreenState::showCachedList()
{
    QPointer self(this);
    const QString path = homeCacheFile();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        co_return;
    // Meeting maps are changed in place only once the whole cache has been applied (see untilListBuilt).
    auto reading = std::make_shared<QPromise<void>>();
    reading_ = reading->future();
    reading->start();
    const auto finish = qScopeGuard([reading] { reading->finish(); });
    // A short list is in the screen's first frame. Of a long one, the first screen of rows (the cache's first
    // line) is; the whole file is read and decoded on a worker thread once that frame is up, and a load that is
    // applied before it wins.
    const bool longList = file.size() >= json::kOffThreadBytes;
    QByteArray bytes;
    std::optional<home_list::CachedHead> head;
    if (longList)
        head = home_list::decodeHomeHead(file.readLine(kHeadLineLimit));
    else
        bytes = file.readAll();
    file.close();
    if (head && !meetings) {
        meetings = std::make_shared<std::vector<Json>>(std::move(head->meetings));
        folders = std::move(head->folders);
        showingHead_ = true;
        ++listGeneration_;
        built_ = std::make_shared<const home_list::BuiltList>(meetings, head->threadSizes);
        rowsFilters_.reset();
        notifyChanged();
    }
    if (showingHead_) {
        // The head fills the screen: the rest waits for the first frame, which decoding megabytes beside it
        // would slow (the decoding thread's fresh pages are the window's process's too).
        co_await host_->afterFirstPaint();
        if (!self)
            co_return;
    }
    auto decoding = longList ? home_list::readHomeCacheOffThread(path) : home_list::decodeHomeCacheOffThread(bytes);
    auto cached = co_await std::move(decoding);
    if (!self)
        co_return;
    const bool apply = mounted_ && cached && (!meetings || showingHead_);
    showingHead_ = false;
    if (!apply)
        co_return;
    meetings = std::make_shared<std::vector<Json>>(std::move(cached->meetings));
    folders = std::move(cached->folders);
    listChanged();
    notifyChanged();
}

void HomeScreenState::writeHomeCache(std::shared_ptr<const std::vector<Json>> meetingList,
                                     std::vector<Json> folderList)
{
    // Encoding a long list and the disk's flush take their time: on a worker thread, which reads the list the
    // screen shows. Meeting maps are changed in place only once it is done (see untilListBuilt).
    writing_ = home_list::writeHomeCacheOffThread(homeCacheFile(), std::move(meetingList), std::move(folderList));
}

QCoro::Task<> HomeScreenState::load(bool silent)
{
    QPointer self(this);
    const quint64 ticket = loads_.ask();
    if (!silent) {
        loadError.reset();
        notifyChanged();
    }
    bool succeeded = false;
    try {
        Api& api = Api::instance();
        co_await api.init();
        // The list belongs to the account whose token asks for it. Once another account signed in, or a
        // deletion left none (whose shared place the next start hands to whoever is signed in then), the list is
        // no longer stored.
        const std::optional<QString> account = account_files::currentAccount();

        // Five requests at once; only the meeting list and the drafts are needed for the load to count.
        auto meetingsTask = api.listMeetings();
        auto draftsTask = listDrafts();
        auto foldersTask = orNone(api.listFolders());
        auto profileTask = orNone(api.getMe());
        auto teamsTask = orNone(api.listTeams());

        std::exception_ptr failure;
        std::vector<Json> fresh;
        std::vector<Json> freshTips;
        std::optional<Json> singleTip;
        try {
            fresh = co_await std::move(meetingsTask);
            freshTips = api.tips;
            singleTip = api.tip;
        } catch (...) {
            failure = std::current_exception();
        }
        QStringList freshDrafts;
        try {
            freshDrafts = co_await std::move(draftsTask);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        const std::optional<std::vector<Json>> freshFolders = co_await std::move(foldersTask);
        const std::optional<std::vector<Json>> teams = co_await std::move(teamsTask);
        const std::optional<Json> profile = co_await std::move(profileTask);
        if (!self)
            co_return;
        // Drafts are files on this computer: listed again now (a recording recovered meanwhile is among them)
        // and shown whatever the backend answered.
        try {
            freshDrafts = HomeDrafts::pendingDrafts();
            showDrafts(freshDrafts);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        if (failure)
            std::rethrow_exception(failure);

        std::vector<Json> loadedFolders = freshFolders ? *freshFolders : folders;
        QHash<QString, QString> loadedTeams = teamNames;
        if (teams) {
            loadedTeams.clear();
            for (const Json& team : *teams)
                loadedTeams.insert(mr::text(team, "id"), mr::text(team, "name"));
        }

        std::vector<Json> locals;
        try {
            locals = co_await LocalStore::instance().list();
        } catch (...) {
            locals.clear();
        }
        if (!self)
            co_return;

        const bool bothEmpty = fresh.empty() && freshDrafts.isEmpty();
        const bool hasPreferredLanguage = profile && mr::has(*profile, "preferred_language");
        detach(firstRunQuestions(profile.has_value(), hasPreferredLanguage, bothEmpty));

        Preferences& prefs = Preferences::instance();
        const bool tasksShown = preference_keys::kShowTasks.get(prefs).value_or(true);
        const qint64 tipSkip = preference_keys::kTipSkip.get(prefs).value_or(0);
        const bool nudgeDue = !fresh.empty() && profile && !mr::has(*profile, "auth_provider") &&
                              !preference_keys::kSignInNudgeDismissed.get(prefs).value_or(false);

        auto freshList = std::make_shared<std::vector<Json>>(std::move(fresh));
        const int meetingCount = int(freshList->size());
        const int draftCount = int(freshDrafts.size());
        // Loads overlap (the poll, a return to the app, the reload after a change): one whose answers arrive
        // after those of a load asked later brings an older list, which replaces neither the list on screen nor
        // the stored one.
        const bool newest = loads_.mayShow(ticket);
        if (newest) {
            loads_.shown(ticket);
            keepFolderEdits(*freshList, ticket);
            keepCreatedFolders(loadedFolders, ticket);
        }
        if (newest && mounted_) {
            meetings = freshList;
            showingHead_ = false;
            folders = loadedFolders;
            teamNames = loadedTeams;
            localMeetings = std::move(locals);
            if (profile)
                localOnly = mr::flag(*profile, "local_only_meetings");
            tips = std::move(freshTips);
            tipIndex = tipSkip;
            tip = home_list::tipAt(tips, tipIndex);
            if (!tip)
                tip = singleTip;
            loadedAt = Clock::instance().now();
            showTasks = tasksShown;
            signInNudge = nudgeDue;
            listChanged();
            notifyChanged();
            emit loadApplied();
        }

        if (newest && account_files::currentAccount() == account)
            writeHomeCache(freshList, loadedFolders);
        if (!freshDrafts.isEmpty())
            detach(drafts_->autoRetryDrafts(freshDrafts));
        startPlanners(meetingCount, draftCount);
        if (localOnly)
            detach(moveReadyMeetingsToPhone(freshList));
        succeeded = true;
    } catch (...) {
        if (self && !silent && mounted_) {
            loadError = l10n_->couldNotReachServer();
            notifyChanged();
            // Drafts keep the list on screen in place of the error view: the error is said all the same.
            if (!meetings && !drafts.isEmpty())
                showMessage(*loadError);
        }
    }
    if (self)
        emit loadFinished(silent, succeeded);
}

void HomeScreenState::showDrafts(const QStringList& listed)
{
    if (!mounted_ || listed == drafts)
        return;
    drafts = listed;
    notifyChanged();
}

bool HomeScreenState::draftsAwaitRetry() const
{
    // No automatic retry runs while a recording or an import does: no load is needed for one either.
    if (recordingActive() || imports_->importing())
        return false;
    return std::any_of(drafts.begin(), drafts.end(), [this](const QString& draft) {
        return !drafts_->autoTried().contains(draft) && !drafts_->draftProgress().contains(draft);
    });
}

void HomeScreenState::startPlanners(int meetingCount, int draftCount)
{
    if (hooks_.nudgesSync)
        detach(hooks_.nudgesSync(meetingCount + draftCount));
    if (hooks_.calendarRemindersSync)
        detach(hooks_.calendarRemindersSync());
    if (mounted_ && hooks_.widgetPromo)
        detach(promoteWidgetWhenSettled(meetingCount));
}

QCoro::Task<> HomeScreenState::promoteWidgetWhenSettled(int meetingCount)
{
    // The promotion is counted on disk, which waits for the disk: not while the first answer is being put on
    // screen, but in a turn of its own once the list is built.
    QPointer self(this);
    co_await untilSettled();
    if (self && mounted_ && hooks_.widgetPromo)
        co_await hooks_.widgetPromo(meetingCount);
}

QCoro::Task<> HomeScreenState::firstRunQuestions(bool profileFetched, bool hasPreferredLanguage, bool bothEmpty)
{
    if (profileFetched && !hasPreferredLanguage) {
        const QString language = output_languages::preferredLanguage();
        Api::ProfileChanges changes;
        changes.preferredLanguage = language;
        detach(ignoringFailure(Api::instance().updateMe(changes)));
        QPointer self(this);
        co_await askLanguageOnce(language);
        if (self)
            co_await privacyNote();
        co_return;
    }
    if (bothEmpty || profileFetched)
        co_await privacyNote();
}

QCoro::Task<> HomeScreenState::privacyNote()
{
    if (mounted_ && hooks_.privacyNoteOnce)
        co_await hooks_.privacyNoteOnce();
}

QCoro::Task<> HomeScreenState::moveReadyMeetingsToPhone(std::shared_ptr<const std::vector<Json>> list)
{
    QPointer self(this);
    Preferences& prefs = Preferences::instance();
    const QDateTime now = Clock::instance().now();
    QDateTime cutOff = now;
    if (const auto since = preference_keys::kLocalOnlySince.get(prefs)) {
        if (const auto parsed = iso_time::parse(*since))
            cutOff = *parsed;
    } else {
        preference_keys::kLocalOnlySince.set(iso_time::format(now), prefs);
        prefs.sync();
    }

    bool movedAny = false;
    for (const Json& meeting : *list) {
        const auto id = mr::string(meeting, "id");
        if (!id || mr::text(meeting, "status") != QLatin1String("ready"))
            continue;
        const QString when = mr::optText(meeting, "started_at")
                                 .value_or(mr::optText(meeting, "created_at").value_or(QString()));
        const auto started = iso_time::parse(when);
        if (!started || *started < cutOff)
            continue;
        if (movingIds.contains(*id))
            continue;
        const std::optional<Json> held = co_await LocalStore::instance().read(*id);
        if (!self)
            co_return;
        if ((held && mr::flag(*held, "purged")) || movingIds.contains(*id))
            continue;
        movingIds.insert(*id);
        const bool moved = co_await moveMeetingHere(*id);
        if (!self)
            co_return;
        movingIds.remove(*id);
        movedAny = movedAny || moved;
    }

    if (!movedAny || !mounted_)
        co_return;
    std::vector<Json> locals = co_await LocalStore::instance().list();
    if (!self || !mounted_)
        co_return;
    QSet<QString> purged;
    for (const Json& local : locals) {
        if (mr::flag(local, "purged"))
            purged.insert(mr::id(local));
    }
    localMeetings = std::move(locals);
    if (meetings) {
        auto kept = std::make_shared<std::vector<Json>>();
        kept->reserve(meetings->size());
        for (const Json& m : *meetings) {
            if (!purged.contains(mr::id(m)))
                kept->push_back(m);
        }
        meetings = std::move(kept);
    }
    listChanged();
    notifyChanged();
}

QCoro::Task<> HomeScreenState::reportOrphanedRecording()
{
    QPointer self(this);
    if (!hooks_.takeOrphanedRecording)
        co_return;
    const std::optional<OrphanedRecording> orphan = co_await hooks_.takeOrphanedRecording();
    if (!self)
        co_return;
    // What the recovery mixed is a draft now: listed at once, not at the next load.
    try {
        showDrafts(HomeDrafts::pendingDrafts());
    } catch (...) {
    }
    if (!orphan)
        co_return;
    Json context = {{"platform", "linux"},
                    {"duration_sec", std::llround(orphan->recordedSec())},
                    {"segments", orphan->segments},
                    {"recoverable", orphan->recoverable}};
    const QString kind = QStringLiteral("recording_orphaned");
    const QString message = QStringLiteral("app did not reach a clean stop while recording");
    // The report is not waited for: on a network that hangs, the user would wait for its time-out.
    detach(Api::instance().reportClientEvent(kind, message, std::move(context)));
    if (!self || !mounted_)
        co_return;
    // Tracks whose mix failed are mixed again at the next start: the recording is not lost, only not saved yet.
    const QString note = orphan->recoverable ? l10n_->orphanRecoverable()
                         : orphan->tracksKept ? l10n_->couldNotSaveTryAgain()
                                              : l10n_->orphanLost();
    showMessage(note, 8'000);
}

// ---- what the page follows ----

void HomeScreenState::listChanged()
{
    const quint64 generation = ++listGeneration_;
    const std::size_t size = (meetings ? meetings->size() : 0) + localMeetings.size();
    if (size < buildOffThreadFrom) {
        built_ = std::make_shared<const home_list::BuiltList>(meetings, localMeetings, filters());
        rowsFilters_.reset();
        return;
    }
    detach(buildListOffThread(generation));
}

QCoro::Task<> HomeScreenState::buildListOffThread(quint64 generation)
{
    QPointer self(this);
    using Built = std::shared_ptr<const home_list::BuiltList>;
    struct Job
    {
        QPromise<void> done;
        Built result;
    };
    auto job = std::make_shared<Job>();
    QFuture<void> finished = job->done.future();
    job->done.start();
    building_ = finished;
    // The worker reads its own share of the server list and its own copy of the local meetings; the screen goes
    // on showing the list built before.
    QThreadPool::globalInstance()->start([job, server = std::shared_ptr<const std::vector<Json>>(meetings),
                                          locals = localMeetings, wanted = filters()] {
        try {
            job->result = std::make_shared<const home_list::BuiltList>(server, locals, wanted);
        } catch (...) {
            // Out of memory: the list stays as it was built before.
        }
        job->done.finish();
    });
    co_await finished;
    // A later change started a build of its own, which applies instead.
    if (!self || generation != listGeneration_ || !job->result)
        co_return;
    // The rows on screen point into the list built before: it goes only after the page has taken the new rows.
    Built before = std::exchange(built_, std::move(job->result));
    rowsFilters_.reset();
    notifyChanged();
    emit listApplied();
    // Freeing a long list takes as long as building it: a worker thread does it, once the page holds the new rows.
    if (before && before.use_count() == 1)
        QThreadPool::globalInstance()->start([before = std::move(before)]() mutable { before.reset(); });
}

QCoro::Task<> HomeScreenState::untilListBuilt()
{
    QPointer self(this);
    while (self && (building_.isRunning() || writing_.isRunning() || reading_.isRunning())) {
        QFuture<void> running = building_.isRunning() ? building_ : writing_.isRunning() ? writing_ : reading_;
        co_await running;
    }
}

const home_list::MergedList& HomeScreenState::mergedList() const
{
    static const home_list::MergedList none{std::make_shared<const std::vector<Json>>(), {}, {}};
    return built_ ? built_->merged : none;
}

const std::vector<home_list::MeetingRow>& HomeScreenState::meetingRows()
{
    static const std::vector<home_list::MeetingRow> none;
    if (!built_)
        return none;
    const home_list::Filters now = filters();
    if (now == built_->filters)
        return built_->rows;
    if (rowsFilters_ != now) {
        filteredRows_ = home_list::meetingRows(built_->merged, built_->threads, now);
        rowsFilters_ = now;
    }
    return filteredRows_;
}

void HomeScreenState::notifyChanged()
{
    if (mounted_)
        emit changed();
}

void HomeScreenState::showMessage(const QString& text, int durationMs)
{
    if (mounted_)
        emit message(text, durationMs);
}

void HomeScreenState::hideMessage()
{
    if (mounted_)
        emit messageHidden();
}
