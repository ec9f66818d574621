#pragma once

#include "app/common/load_order.h"
#include "app/home/home_host.h"
#include "app/home/home_list.h"
#include "app/recording/recording_journal.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;
class HomeDrafts;
class HomeImports;
class HomeRouter;

// What the home screen starts besides its own work, each with its real routine as the default. Tests replace
// them to see what was asked.
struct HomeHooks
{
    // The planners of notifications and prompts, started after every load and never awaited.
    std::function<QCoro::Task<>(int count)> nudgesSync;
    std::function<QCoro::Task<>()> calendarRemindersSync;
    // The page's (shown over it; the page fills in those left empty): the promotion of the recording widget,
    std::function<QCoro::Task<>(int count)> widgetPromo;
    // the privacy note, shown once per installation,
    std::function<QCoro::Task<>()> privacyNoteOnce;
    // the sign-in sheet with a reason, which answers whether the user signed in,
    std::function<QCoro::Task<bool>(QString reason)> signInSheet;
    // and the question in which language the minutes are written, with the current choice, which answers the
    // language chosen, or none when the question was dismissed.
    std::function<QCoro::Task<std::optional<QString>>(QString current)> languageQuestion;
    // The recording the last run left running, mixed from what its capture left behind; none when there was none.
    std::function<QCoro::Task<std::optional<OrphanedRecording>>()> takeOrphanedRecording;

    // The real routines, but for the page's, which the page fills in.
    static HomeHooks defaults();
};

// Everything the home screen shows and does: the cached first view, the load, the poll, the list with its
// threads, filters and selection, folders, the prompts at the top of the list, and the screens it opens.
// The page (HomeScreen) draws it and follows changed(); see app/common/screen_factory.h for the shape every
// screen has.
class HomeScreenState final : public QObject, public HomeHost
{
    Q_OBJECT
public:
    // `host`: the page's side, over which the screens are pushed and the sheets shown.
    // `links`: the links that arrived while the sign-in gate showed, in arrival order.
    HomeScreenState(std::unique_ptr<HomeScreenHost> host, QStringList links, HomeHooks hooks, QObject* parent = nullptr);
    ~HomeScreenState() override;

    // Completes once the first load after the start has ended (its list, or its failure, is on screen) and no list
    // is being built: work that nothing on screen waits for starts then, not while the window is busy getting
    // there. Completes at once later on, and when the screen goes first.
    QCoro::Task<> untilSettled();

    // ---- what the screen shows (every load replaces these) ----

    // The server's meeting list of the last applied load or of the cache; none until one of them is applied.
    // Meeting maps are changed in place only by the optimistic folder edits.
    std::shared_ptr<std::vector<Json>> meetings;
    // When the last load was applied; the base of the rows' live estimates.
    std::optional<QDateTime> loadedAt;
    std::vector<Json> localMeetings;
    bool localOnly = false;
    QSet<QString> movingIds;
    QStringList drafts;
    std::vector<Json> folders;
    QHash<QString, QString> teamNames;
    std::optional<QString> folderFilter;
    bool starredOnly = false;
    bool sharedOnly = false;
    bool showTasks = true;
    bool signInNudge = false;
    std::optional<Json> tip;
    std::vector<Json> tips;
    qint64 tipIndex = 0;
    std::optional<QString> loadError;
    QTimer pollTimer;
    QMetaObject::Connection linkSubscription;
    // The selected meeting ids in the order they were selected; selection mode while not empty.
    QStringList selected;
    bool exporting = false;

    // ---- life cycle ----

    // Wires the screen: the cached first view, the first load (and after it the life-cycle observer), the poll,
    // and the work that waits for the first frame.
    void initState();
    // Fetches and applies everything. Completes when done, also after a failure, which it handles itself.
    QCoro::Task<> load(bool silent = false);
    // Shows the cached lists while nothing is loaded.
    QCoro::Task<> showCachedList();
    // Starts writing the cache and returns at once.
    void writeHomeCache(std::shared_ptr<const std::vector<Json>> meetings, std::vector<Json> folders);
    static QString homeCacheFile();
    // Moves ready meetings to this computer (the user keeps meetings only here).
    QCoro::Task<> moveReadyMeetingsToPhone(std::shared_ptr<const std::vector<Json>> meetings);
    QCoro::Task<> reportOrphanedRecording();
    // A return to the app (it is active again) reloads silently; followed from the end of the first load on.
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    // Stops the poll and the observers; nothing is applied afterwards.
    void dispose();
    // Whether the screen is still shown.
    bool mounted() const { return mounted_; }
    // Shows this list of drafts when it differs from the one shown.
    void showDrafts(const QStringList& listed);
    // Some draft has not had its automatic retry in this run and is not uploading.
    bool draftsAwaitRetry() const;

    // ---- the list ----

    // The merged list (server meetings and meetings kept on this computer) as last built from the fields: a
    // long list is built on a worker thread after each change (see listChanged) and shows as it was until then.
    // Empty until a list is built.
    const home_list::MergedList& mergedList() const;
    // Whether a list has been built since the meetings were first set.
    bool listBuilt() const { return bool(built_); }
    // The meeting rows of the built list for the filters as they are now.
    const std::vector<home_list::MeetingRow>& meetingRows();
    // Builds the list again from `meetings` and `localMeetings`: at once for a short list, on a worker thread for a
    // long one (then changed() follows when it is applied). Every change of those fields calls it.
    void listChanged();
    // Lists of at least this many meetings are built on a worker thread (tests lower it).
    static inline std::size_t buildOffThreadFrom = 5000;
    home_list::Filters filters() const;
    std::optional<QString> rowEta(const Json& meeting) const;
    std::optional<QString> folderName(const QString& id) const;
    // Selects or unselects a meeting. Within selection mode only that row and the count change (rowChanged);
    // entering or leaving it changes the whole screen (changed).
    void toggleSelect(const QString& id);
    bool selecting() const { return !selected.isEmpty(); }
    void clearSelection();
    QCoro::Task<> exportSelected();
    // Deletes the selected meetings; the page has asked first.
    QCoro::Task<> deleteSelected();
    // A tap on a meeting row: select, retry a failed meeting, or open it.
    QCoro::Task<> openMeeting(Json meeting);
    QCoro::Task<> openLocalMeeting(Json meeting);
    QCoro::Task<> retryFailed(QString id);
    // Pushes a screen (made by the screen factory) over home; a silent load follows when it closes and `reload`
    // is set. The page's side deletes it unshown once home has gone.
    QCoro::Task<> pushScreen(toolkit::Page* page, bool reload);

    // ---- folders ----

    void setFolderFilter(const std::optional<QString>& folderId);
    void setStarredOnly(bool on);
    void setSharedOnly(bool on);
    void showAll();
    // Creates a folder and shows it.
    QCoro::Task<> createFolder(QString name);
    QCoro::Task<> renameFolder(QString id, QString name);
    QCoro::Task<> deleteFolder(QString id);
    QCoro::Task<> acceptFolderSuggestion(QString meetingId);
    QCoro::Task<> dismissFolderSuggestion(QString meetingId);
    // Moves the selected meetings into the folder, or out of every folder when none.
    QCoro::Task<> moveSelectedTo(std::optional<QString> folderId);

    // ---- prompts ----

    QCoro::Task<> askLanguageOnce(QString currentLanguage);
    std::optional<Json> tipAt(qint64 index) const;
    void nextTip();
    void dismissSignInNudge();
    QCoro::Task<> signInFromNudge();

    // ---- screens, routes, drafts and imports ----

    HomeRouter& homeRouter() const { return *router_; }
    HomeImports& homeImports() const { return *imports_; }
    HomeDrafts& homeDrafts() const { return *drafts_; }

    // What the routes, imports and drafts borrow from the home screen.
    bool homeShown() const override { return mounted_ && host_->shown(); }
    HomeScreenHost& screen() const override { return *host_; }
    std::shared_ptr<const AppLocalizations> l10n() const override { return l10n_; }
    QCoro::Task<> silentLoad() override;
    void showMessage(const QString& text, int durationMs = 4000) override;
    void hideMessage() override;

    const HomeHooks& hooks() const { return hooks_; }
    // The links caught while the sign-in gate showed, after the one that started the app when there were any.
    const QStringList& links() const { return links_; }

signals:
    // Something the page shows changed; the page draws itself again from the fields.
    void changed();
    // A list built on a worker thread was applied (changed() came with it).
    void listApplied();
    // Only this meeting's row (and the selection count) changed.
    void rowChanged(const QString& meetingId);
    // A load's results were applied to the screen.
    void loadApplied();
    // A load ended, applied or not.
    void loadFinished(bool silent, bool succeeded);
    // A snackbar over home, and taking away the one shown now.
    void message(const QString& text, int durationMs);
    void messageHidden();

private:
    QCoro::Task<> firstRunQuestions(bool profileFetched, bool hasPreferredLanguage, bool bothEmpty);
    QCoro::Task<> privacyNote();
    QCoro::Task<> afterFirstFrame();
    QCoro::Task<> firstLoad();
    void startPlanners(int meetingCount, int draftCount);
    QCoro::Task<> promoteWidgetWhenSettled(int meetingCount);
    void notifyChanged();
    QCoro::Task<> buildListOffThread(quint64 generation);
    // Completes once no list is being built, read from the cache or written to it: meeting maps are changed in
    // place only then.
    QCoro::Task<> untilListBuilt();
    // The meeting of the list with the id, once no list is being built; null when the list has none or the state
    // went meanwhile.
    QCoro::Task<Json*> listedMeeting(QString meetingId);

    std::unique_ptr<HomeScreenHost> host_;
    QStringList links_;
    HomeHooks hooks_;
    bool mounted_ = true;
    bool disposed_ = false;
    QMetaObject::Connection lifecycle_;
    std::shared_ptr<const AppLocalizations> l10n_;
    HomeRouter* router_;
    HomeImports* imports_;
    HomeDrafts* drafts_;
    // The list is built once per change of its inputs, not once per redraw; the rows of other filters once per
    // change of the filters.
    std::shared_ptr<const home_list::BuiltList> built_;
    std::optional<home_list::Filters> rowsFilters_;
    std::vector<home_list::MeetingRow> filteredRows_;
    quint64 listGeneration_ = 0;
    LoadOrder loads_;
    QFuture<void> building_;
    QFuture<void> writing_;
    QFuture<void> reading_;
    QPromise<void> settled_;
    // The meetings are the cache's head (its first screen of rows) while the whole cache is decoded.
    bool showingHead_ = false;
    // A suggested folder taken, or a suggestion dismissed.
    struct FolderEdit
    {
        QString meetingId;
        // The folder taken; none when the suggestion was dismissed.
        std::optional<QString> folderId;
    };
    ChangesAhead<FolderEdit> folderEdits_;
    // Puts the folder edits a list loaded with this ticket may not hold into it.
    void keepFolderEdits(std::vector<Json>& list, quint64 ticket);
    static void applyFolderEdit(Json& meeting, const FolderEdit& edit);
    // Folders made here, which the folder lists of loads asked before the backend made them do not hold.
    ChangesAhead<Json> createdFolders_;
    // Puts the folders made here that a folder list loaded with this ticket may not hold into it.
    void keepCreatedFolders(std::vector<Json>& list, quint64 ticket);
};
