/*
 * Keeps one meeting's record, its translation and its companion data, and runs the backend
 * requests that read or change them, announcing results by signals. start() begins the first load
 * and two timers; an accepted record replaces the old one, and once the meeting is ready the
 * meeting list, the talk shares and possibly a translation follow. Requests overlap, so load and
 * translation tickets decide which answers still count, and two version counters tell a view
 * whether what it drew is out of date. The object can be destroyed while a coroutine waits, so
 * code that uses members after a co_await tests a QPointer first.
 */
#include "app/detail/detail_screen_state.h"

#include "app/backend/preference_keys.h"
#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/common/last_time_brief.h"
#include "app/common/output_languages.h"
#include "app/detail/transcript_rules.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "app/common/task_source.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "platform/preferences.h"

#include "app/l10n/gen/app_localizations.h"

#include <QCoroTimer>
#include <QPointer>

#include <algorithm>

namespace {

// Kept in the preferences and not in this object, so a request made from one meeting's page also
// stops the prompt on the others.
const QString kReviewRequested = QStringLiteral("review_requested");

// Gives the index only for a whole JSON number; 2.0 or "2" yields nullopt. An unsigned value above
// INT64_MAX is held at that maximum, because a plain conversion would turn it negative; the
// caller's range check then rejects it.
std::optional<qint64> wholeIndex(const Json& focusTask)
{
    const Json* idx = meeting_record::value(focusTask, "idx");
    if (!idx || !(idx->is_number_integer() || idx->is_number_unsigned()))
        return std::nullopt;
    return idx->is_number_unsigned() ? qint64(std::min<quint64>(idx->get<quint64>(), quint64(INT64_MAX)))
                                     : idx->get<qint64>();
}

// The segment at index of the record's transcript, made a map when it was none; nullptr when there is no such
// segment.
Json* segmentAt(Json& record, int index)
{
    // The pointer returned leads into the record itself, so it holds only until the record or its
    // segment list is changed.
    const auto transcript = record.find("transcript_json");
    if (transcript == record.end() || !transcript->is_object())
        return nullptr;
    const auto segments = transcript->find("segments");
    if (segments == transcript->end() || !segments->is_array() || index < 0 || std::size_t(index) >= segments->size())
        return nullptr;
    Json& segment = (*segments)[std::size_t(index)];
    // Writing a string key into a JSON string or number throws, so such a segment becomes an empty
    // map before the caller sets fields on it.
    if (!segment.is_object())
        segment = Json::object();
    return &segment;
}

// A label named as the backend names it: its name in `speaker_names`, and no longer waiting for confirmation.
void nameSpeaker(Json& record, const QString& label, const QString& name)
{
    const std::string key = label.toStdString();
    // operator[] adds a missing key as null, which the next test turns into an object, so a record
    // without the map and one with a malformed map end up alike.
    Json& names = record["speaker_names"];
    if (!names.is_object())
        names = Json::object();
    names[key] = name.toStdString();
    const auto automatic = record.find("auto_labels");
    // remove() with erase() takes out repeated entries too: ["S1", "S2", "S1"] with the label "S1"
    // leaves ["S2"].
    if (automatic != record.end() && automatic->is_array())
        automatic->erase(std::remove(automatic->begin(), automatic->end(), Json(key)), automatic->end());
}

} // namespace

// The timers just get their names here; no request is made and no timer runs until start().
DetailScreenState::DetailScreenState(QString meetingId, std::optional<Json> focusTask, DetailHooks hooks,
                                     QObject* parent)
    : QObject(parent), meetingId(std::move(meetingId)), focusTask(std::move(focusTask)),
      openedAt(Clock::instance().now()), hooks_(std::move(hooks))
{
    pollTimer.setObjectName(QStringLiteral("detailPoll"));
    tickTimer.setObjectName(QStringLiteral("detailTick"));
}

// std::exchange leaves each optional empty, so the member destructors that run afterwards have no
// large record left to free on this thread.
DetailScreenState::~DetailScreenState()
{
    dispose();
    // A long meeting's record takes longer to free than a frame lasts: the decoding thread that made it frees it.
    if (meeting)
        json::releaseOffThread(std::exchange(meeting, std::nullopt));
    if (translation)
        json::releaseOffThread(std::exchange(translation, std::nullopt));
    if (allMeetings)
        json::releaseOffThread(std::exchange(allMeetings, std::nullopt));
}

// The record's flag alone is not enough: audioUnavailable and audioDeleted_ outlast a reload, so a
// late record that still says "has_audio" does not bring the recording back.
bool DetailScreenState::hasAudio() const
{
    return meeting && meeting_record::flag(*meeting, "has_audio") && !audioUnavailable && !audioDeleted_;
}

// Also false before the first record has come, which is why the poll tests for a missing meeting
// separately.
bool DetailScreenState::processing() const
{
    return meeting && meeting_record::text(*meeting, "status") == QLatin1String("processing");
}

bool DetailScreenState::bookmarked() const
{
    return meeting && meeting_record::flag(*meeting, "bookmarked");
}

// With a translation present its minutes are used without falling back to the meeting's own. The
// empty object is static because a reference is returned; do not hold that reference across a
// change of the meeting or the translation.
const Json& DetailScreenState::minutesShown() const
{
    static const Json empty = Json::object();
    if (translation)
        return meeting_record::map(*translation, "summary_json");
    return meeting ? meeting_record::minutes(*meeting) : empty;
}

// Returns a copy. Under a translation just the text is replaced, so speakers and times still come
// from the meeting's own segments.
Json DetailScreenState::segmentsShown() const
{
    if (!meeting)
        return Json::array();
    const Json& segments = meeting_record::segments(*meeting);
    if (!translation)
        return segments;
    Json shown = Json::array();
    std::size_t index = 0;
    for (const Json& segment : segments) {
        Json copy = segment.is_object() ? segment : Json::object();
        // The index advances for malformed segments as well, keeping positions in step with the
        // translation: if the second of three segments is a bare string, the third is still looked
        // up at index 2.
        copy["text"] = meeting_record::segmentText(segment, index++, *translation).toStdString();
        shown.push_back(std::move(copy));
    }
    return shown;
}

// The numbers are positions in allMeetings, so they lose their meaning when that list is replaced.
// The index is built anew on each call.
std::vector<int> DetailScreenState::thread() const
{
    if (!allMeetings)
        return {};
    return meeting_record::ThreadIndex(*allMeetings).thread(meetingId);
}

// Counts from 1, with 0 for a meeting not found or a list not yet loaded. If thread() gives {7, 2,
// 5} and entry 2 of the list is this meeting, the result is 2. Without a list thread() is empty,
// so the loop does not dereference allMeetings.
int DetailScreenState::threadPosition() const
{
    const std::vector<int> members = thread();
    for (std::size_t i = 0; i < members.size(); ++i)
        if (meeting_record::id((*allMeetings)[std::size_t(members[i])]) == meetingId)
            return int(i) + 1;
    return 0;
}

// The estimate goes in with the time it was received and the present time, so a new call on a tick
// can give a different view without a new load.
detail_rules::ProcessingView DetailScreenState::processingView(const AppLocalizations& l10n) const
{
    static const Json empty = Json::object();
    return detail_rules::processingView(meeting ? *meeting : empty, etaSeconds, etaReceivedAt, openedAt,
                                        Clock::instance().now(), l10n);
}

// Before the record has come just parentId is filled in, so a follow-up can still be linked to
// this meeting.
RecordingScreenArgs DetailScreenState::followUpArgs() const
{
    RecordingScreenArgs args;
    args.parentId = meetingId;
    if (!meeting)
        return args;
    args.parentTitle = meeting_record::optText(*meeting, "title");
    // The brief is of the meeting's own minutes, never of a translation shown.
    args.brief = last_time_brief::lastTimeBrief(meeting_record::value(*meeting, "summary_json"),
                                                meeting_record::map(*meeting, "speaker_names"));
    return args;
}

// Call it once: a second call would connect both timeouts again, and each would then fire its
// handler twice.
void DetailScreenState::start()
{
    detach(load());
    pastelSpeakers = preference_keys::kSpeakerPastel.get().value_or(true);
    contentChanged();

    // The poll keeps running after the meeting is ready but then asks for nothing. This way a
    // failed first load is repeated, and polling resumes by itself if a later record says
    // "processing" again.
    pollTimer.setInterval(intervals().detailPoll);
    connect(&pollTimer, &QTimer::timeout, this, [this] {
        // A load that still waits answers first; a second one beside it would only race it.
        if ((!meeting || processing()) && !loading())
            detach(load());
    });
    pollTimer.start();
    // Passing time changes no data, so it has a signal of its own instead of changed().
    tickTimer.setInterval(intervals().detailTick);
    connect(&tickTimer, &QTimer::timeout, this, [this] {
        if (processing() && mounted_)
            emit ticked();
    });
    tickTimer.start();
}

void DetailScreenState::retry()
{
    if (!loading())
        detach(load());
}

// May run before the destructor and then again from it. load() and translate() test mounted_ after
// their wait, so an answer that comes between this call and destruction is not applied. start()
// does not set mounted_ again, so a disposed state cannot be restarted.
void DetailScreenState::dispose()
{
    mounted_ = false;
    pollTimer.stop();
    tickTimer.stop();
}

// Runs its search once, on the first record that is ready. The flag is set before the search, so a
// task that is not found is not searched for again at later loads, which could move the reader's
// place.
void DetailScreenState::applyFocus(const Json& record)
{
    if (focusApplied || !focusTask || meeting_record::text(record, "status") != QLatin1String("ready"))
        return;
    focusApplied = true;
    const Json& items = meeting_record::list(meeting_record::minutes(record), "action_items");
    std::optional<QString> source;
    // An index outside the list leaves the source empty and the search relies on the task's text:
    // with two action items, idx 2 fails 2 < 2.
    if (const std::optional<qint64> idx = wholeIndex(*focusTask); idx && *idx >= 0 && *idx < qint64(items.size()))
        source = meeting_record::string(items[std::size_t(*idx)], "source");
    const std::optional<QString> task = meeting_record::optText(*focusTask, "task");
    focusSegment = task_source::findTaskSegment(meeting_record::segments(record), source, task);
}

// Asks for the record, drops it if it is late, merges in what is known here, and then starts what
// depends on it. A failure is caught here, so callers awaiting this see no exception.
QCoro::Task<> DetailScreenState::load()
{
    QPointer self(this);
    // Taken before the request goes out, so tickets follow the order in which loads were started
    // and not the order of their answers.
    const quint64 ticket = loads_.ask();
    // A counter and not a flag, because renameSpeaker(), confirmSpeaker() and fixSegment() start a
    // load even while another is waiting.
    ++inFlight_;
    std::optional<Json> record;
    std::optional<QString> failure;
    try {
        record = co_await Api::instance().getMeeting(meetingId);
    } catch (...) {
        // The page keeps what it had; the poll tries again.
        failure = api::friendlyError(std::current_exception());
    }
    if (!self) {
        // The page closed while its record came.
        if (record)
            json::releaseOffThread(std::exchange(record, std::nullopt));
        co_return;
    }
    --inFlight_;
    // Before the first record the user would see only a spinner: the failure is said under it.
    if (failure && !meeting && mounted_ && loads_.mayShow(ticket)) {
        loadError = failure;
        emit changed();
    }
    // An answer to a load started before the one already applied is older than what shows: a late
    // "processing" must never take back a "ready".
    if (!record || !mounted_ || !loads_.mayShow(ticket)) {
        if (record)
            json::releaseOffThread(std::exchange(record, std::nullopt));
        co_return;
    }
    // Marked even when the record turns out to be unchanged, so answers to earlier loads are
    // refused from here on.
    loads_.shown(ticket);
    loadError.reset();
    // Done before changed() is emitted, so listeners already find focusSegment set.
    applyFocus(*record);
    etaSeconds = meeting_record::optNumber(*record, "eta_seconds");
    // Set and cleared together with the estimate, so a new estimate is not counted from an old
    // arrival time.
    etaReceivedAt = etaSeconds ? std::optional(Clock::instance().now()) : std::nullopt;
    // The record may have been read before the backend took a bookmark change, so the value shown
    // here is kept. If the change settled when ticket 4 was the last asked, ticket 4 keeps the
    // local value and ticket 5 brings its own. This must precede the comparison below, or an
    // outdated bookmark would count as new content.
    if (meeting && record->is_object() && (bookmarksSaving_ > 0 || ticket <= bookmarkSettledAt_))
        (*record)["bookmarked"] = bookmarked();
    // The same record again (a reload that changed nothing) leaves what is drawn from it as it is.
    if (meeting && *meeting == *record) {
        json::releaseOffThread(std::exchange(record, std::nullopt));
    } else {
        std::optional<Json> before = std::exchange(meeting, std::move(record));
        if (before)
            json::releaseOffThread(std::move(before));
        ++contentVersion_;
    }
    // Emitted for an unchanged record too, since the estimate or the load error may have changed;
    // contentVersion_ tells listeners whether the content did.
    emit changed();
    emit loaded();
    co_await loadCompanions();
    // Detached, so that fixSegment(), which awaits load(), does not wait for a translation as
    // well.
    if (self && mounted_)
        detach(autoApplyLanguage());
}

// Fetches the meeting list, then the talk shares, and just for a ready meeting. Loads can overlap,
// so a flag set before each wait keeps a second request from starting; it is cleared on failure
// too, which lets the next load try again.
QCoro::Task<> DetailScreenState::loadCompanions()
{
    QPointer self(this);
    if (!meeting || meeting_record::text(*meeting, "status") != QLatin1String("ready"))
        co_return;
    if (!allMeetings && !listRequested_) {
        listRequested_ = true;
        std::optional<std::vector<Json>> list;
        try {
            list = co_await Api::instance().listMeetings();
        } catch (...) {
        }
        if (!self)
            co_return;
        listRequested_ = false;
        if (list && mounted_) {
            allMeetings = std::move(*list);
            companionsChanged();
        }
        if (list)
            detach(reviewPrompt());
    }
    // An empty answer leaves talkRatio empty, so it is asked for again at the next load.
    if (talkRatio.empty() && !insightsRunning_ && mounted_) {
        insightsRunning_ = true;
        std::optional<std::vector<Json>> shares;
        try {
            shares = co_await Api::instance().getInsights(meetingId);
        } catch (...) {
            // Tried again at the next load.
        }
        if (!self)
            co_return;
        insightsRunning_ = false;
        if (shares && mounted_) {
            talkRatio = std::move(*shares);
            companionsChanged();
        }
    }
}

// Asks for a store review if both hooks exist, none was requested before and the list holds at
// least one ready meeting. The conditions that can change are tested again after the waits.
QCoro::Task<> DetailScreenState::reviewPrompt()
{
    QPointer self(this);
    int ready = 0;
    if (allMeetings)
        for (const Json& item : *allMeetings)
            ready += meeting_record::text(item, "status") == QLatin1String("ready") ? 1 : 0;
    if (!hooks_.reviewAvailable || !hooks_.requestReview
        || Preferences::instance().getBool(kReviewRequested).value_or(false) || ready < 1)
        co_return;
    const auto delay = intervals().reviewDelay;
    co_await QCoro::sleepFor(delay);
    if (!self || !mounted_)
        co_return;
    try {
        QCoro::Task<bool> asking = hooks_.reviewAvailable();
        const bool can = co_await std::move(asking);
        // The hooks are the page's: a page closed while the store answered asks nothing more. Another page may
        // have asked meanwhile.
        if (!can || !self || !mounted_ || Preferences::instance().getBool(kReviewRequested).value_or(false))
            co_return;
        // Stored before the request is made, so a request that fails or is cut short still counts
        // and is not repeated.
        Preferences::instance().setBool(kReviewRequested, true);
        QCoro::Task<> request = hooks_.requestReview();
        co_await std::move(request);
    } catch (...) {
        // A prompt that cannot be shown is simply not shown.
    }
}

void DetailScreenState::setSharing(bool on)
{
    sharing = on;
    emit changed();
}

// Awaits work while the sharing flag is on. Preparations can overlap, so they are counted: with
// two running, the first to finish brings preparing_ from 2 to 1 and the flag stays on. The result
// goes to the caller even if the page has closed.
template <typename T>
QCoro::Task<T> DetailScreenState::whileSharing(QCoro::Task<T> work)
{
    QPointer self(this);
    ++preparing_;
    setSharing(true);
    std::optional<T> done;
    std::exception_ptr failure;
    try {
        done = co_await std::move(work);
    } catch (...) {
        // Held and thrown again below, so that the sharing flag is released before the caller sees
        // the failure.
        failure = std::current_exception();
    }
    if (self && --self->preparing_ == 0)
        self->setSharing(false);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*done);
}

// Writes the file in the translation's language when one is shown. An absent lang asks for the
// meeting's own language, and a failed download is thrown on to the caller.
QCoro::Task<QString> DetailScreenState::downloadForSharing(MinutesFile kind, QString sections)
{
    std::optional<QString> lang;
    // A PDF is only written in the languages its fonts cover; it stays in the meeting's own language otherwise.
    if (translation && translatedLanguage
        && (kind != MinutesFile::Pdf || output_languages::isPdfSafe(translatedLanguage)))
        lang = translatedLanguage->toLower();
    const QString title = meeting ? meeting_record::text(*meeting, "title") : QString();
    const QString fileTitle = title.isEmpty() ? QStringLiteral("meeting") : title;
    Api& api = Api::instance();
    QCoro::Task<QString> fetching = kind == MinutesFile::Pdf    ? api.downloadPdf(meetingId, fileTitle, lang, sections)
                                    : kind == MinutesFile::Word ? api.downloadDocx(meetingId, fileTitle, lang, sections)
                                                                : api.downloadMd(meetingId, fileTitle, lang, sections);
    QCoro::Task<QString> prepared = whileSharing(std::move(fetching));
    const QString file = co_await std::move(prepared);
    co_return file;
}

// Holds the sharing flag like a download does, and likewise leaves a failure to the caller.
QCoro::Task<Json> DetailScreenState::createShareLink(std::optional<int> days, bool redact)
{
    QCoro::Task<Json> creating = Api::instance().createShareLink(meetingId, days, redact);
    QCoro::Task<Json> prepared = whileSharing(std::move(creating));
    const Json link = co_await std::move(prepared);
    co_return link;
}

// Shows the new value at once and saves it afterwards. Quick repeated taps each send their own
// change, and bookmarksSaving_ counts those without an answer.
QCoro::Task<> DetailScreenState::toggleBookmark()
{
    QPointer self(this);
    if (!meeting)
        co_return;
    // Noted only when no change is waiting, since during a run of taps the value shown is one the
    // backend has not yet confirmed.
    if (bookmarksSaving_ == 0)
        bookmarkSaved_ = bookmarked();
    const bool value = !bookmarked();
    (*meeting)["bookmarked"] = value;
    emit changed();
    ++bookmarksSaving_;
    bool failed = false;
    try {
        Api::MeetingChanges changes;
        changes.bookmarked = value;
        co_await Api::instance().patchMeeting(meetingId, changes);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    --bookmarksSaving_;
    // Loads asked for until now may have read the bookmark before the backend took it.
    bookmarkSettledAt_ = loads_.lastAsked();
    // Say the star was off and two taps send on, then off. The first is accepted, so
    // bookmarkSaved_ is true; the second is refused, and once no change is waiting the star shown
    // as off goes back to on.
    if (!failed)
        bookmarkSaved_ = value;
    // Once every change has its answer the star shows what the backend took last; a refused change undone on
    // its own would restore a value an earlier refused change never saved.
    if (bookmarksSaving_ > 0 || !mounted_ || !meeting || bookmarked() == bookmarkSaved_)
        co_return;
    (*meeting)["bookmarked"] = bookmarkSaved_;
    emit changed();
}

// An empty result needs no message from the caller: a failure or a meeting too short has been
// announced here, and a closed page has nobody to tell.
QCoro::Task<std::optional<Json>> DetailScreenState::readVibe()
{
    QPointer self(this);
    std::optional<Json> vibe;
    QString failure;
    try {
        vibe = co_await Api::instance().getVibe(meetingId);
    } catch (...) {
        failure = api::friendlyError(std::current_exception());
    }
    if (!self || !mounted_)
        co_return std::nullopt;
    if (!vibe) {
        emit message(failure);
        co_return std::nullopt;
    }
    if (meeting_record::flag(*vibe, "thin")) {
        emit message(app_l10n::current().vibeTooShort());
        co_return std::nullopt;
    }
    co_return vibe;
}

// Unlike the bookmark, nothing changes here until the backend has agreed, so a refusal leaves
// nothing to undo.
QCoro::Task<> DetailScreenState::deleteRecording()
{
    QPointer self(this);
    bool failed = false;
    try {
        co_await Api::instance().deleteAudio(meetingId);
    } catch (...) {
        failed = true;
    }
    if (!self || !mounted_)
        co_return;
    if (failed) {
        emit message(app_l10n::current().couldNotDeleteRecording());
        co_return;
    }
    if (meeting)
        (*meeting)["has_audio"] = false;
    // A record asked for before the deletion may still arrive with the recording in it.
    audioDeleted_ = true;
    playingSegment.reset();
    emit changed();
    emit message(app_l10n::current().recordingDeletedKept());
}

void DetailScreenState::setAudioUnavailable()
{
    audioUnavailable = true;
    emit changed();
}

void DetailScreenState::dropTranslation()
{
    // A translation still on its way belongs to what is dropped.
    ++translationTicket_;
    // Has to be cleared here, because the translation made outdated by the new ticket returns
    // without touching this flag.
    translating = false;
    translatedLanguage.reset();
    translation.reset();
    contentChanged();
}

// Applies to the record held here a change the backend has already accepted. It emits nothing, so
// the caller must follow it with contentChanged() or dropTranslation() for views to redraw.
void DetailScreenState::changeTaken(const std::function<void(Json& record)>& change)
{
    if (!meeting || !meeting->is_object())
        return;
    // A record asked for before the backend took the change may still arrive with the meeting from before it.
    loads_.shown(loads_.ask());
    // The ticket taken above was marked as shown at once: a load waiting with ticket 3 is refused
    // after the change takes 4, while one started afterwards gets 5 and is accepted.
    change(*meeting);
}

// dropTranslation() also announces the new minutes, so it is needed even when no translation was
// shown.
void DetailScreenState::minutesSaved(const Json& minutes)
{
    if (minutes.is_object())
        changeTaken([&minutes](Json& record) { record["summary_json"] = minutes; });
    // The editor saved what was shown, a translation's minutes too.
    dropTranslation();
}

// Returns true only if this answer was applied. False can mean a failure, a closed page or a newer
// choice, so a caller that reports failures must compare tickets as chooseLanguage() does.
QCoro::Task<bool> DetailScreenState::translate(QString language)
{
    QPointer self(this);
    const quint64 ticket = ++translationTicket_;
    translating = true;
    emit changed();
    std::optional<Json> answer;
    try {
        answer = co_await Api::instance().translateMeeting(meetingId, language);
    } catch (...) {
        // Said by the caller when the user chose the language; silent for the automatic one.
    }
    // An outdated answer leaves translating alone: the flag now belongs to the newer request, or
    // dropTranslation() has already cleared it.
    if (!self || !mounted_ || ticket != translationTicket_)
        co_return false;
    translating = false;
    // The translation shown before, if there was one, stays in place when the new one fails.
    if (!answer) {
        emit changed();
        co_return false;
    }
    translatedLanguage = language;
    translation = std::move(*answer);
    contentChanged();
    co_return true;
}

QCoro::Task<> DetailScreenState::chooseLanguage(QString language)
{
    QPointer self(this);
    Preferences& prefs = Preferences::instance();
    preference_keys::kPreferredLanguage.set(language, prefs);
    prefs.sync();
    // The lambda captures nothing and takes the language by value, because its coroutine goes on
    // after the closure is gone and perhaps after the page has closed.
    detach([](QString chosen) -> QCoro::Task<> {
        try {
            Api::ProfileChanges changes;
            changes.preferredLanguage = chosen;
            co_await Api::instance().updateMe(changes);
        } catch (...) {
            // The device keeps the choice all the same.
        }
    }(language));
    if (language == output_languages::kOriginalLanguage) {
        dropTranslation();
        co_return;
    }
    // This is the number translate() takes before its first wait. If it is 5 and another choice
    // raises the ticket to 6, the failure of 5 goes unmentioned.
    const quint64 ticket = translationTicket_ + 1;
    const bool shown = co_await translate(language);
    // Only the answer to the latest choice may say that it failed.
    if (self && mounted_ && !shown && ticket == translationTicket_)
        emit message(app_l10n::current().translationFailed());
}

// Tried once, at the first load that finds the meeting ready and no translation present. The flag
// is set before the wait, so overlapping loads do not start a second one, and a failure stays
// silent.
QCoro::Task<> DetailScreenState::autoApplyLanguage()
{
    if (autoLanguageTried || translation || !meeting || meeting_record::text(*meeting, "status") != QLatin1String("ready"))
        co_return;
    autoLanguageTried = true;
    const QString preferred = output_languages::preferredLanguage();
    if (preferred == output_languages::kOriginalLanguage)
        co_return;
    const std::optional<QString> written = meeting_record::optText(meeting_record::minutes(*meeting), "language");
    // Letter case is ignored, so "EN" and "en" need no translation. Minutes that do not state
    // their language are translated.
    if (written && written->toLower() == preferred.toLower())
        co_return;
    co_await translate(preferred);
}

// The version goes up before the signal, so a listener comparing it with the one it last drew sees
// the difference.
void DetailScreenState::contentChanged()
{
    ++contentVersion_;
    emit changed();
}

// Counted apart from the content, so the arrival of the meeting list or the talk shares need not
// redraw the minutes.
void DetailScreenState::companionsChanged()
{
    ++companionsVersion_;
    emit changed();
}

QStringList DetailScreenState::speakers() const
{
    return meeting ? transcript_rules::speakers(meeting_record::segments(*meeting)) : QStringList();
}

QSet<QString> DetailScreenState::autoLabels() const
{
    if (!meeting)
        return {};
    const QStringList labels = meeting_record::texts(*meeting, "auto_labels");
    return QSet<QString>(labels.begin(), labels.end());
}

// Marks are matched to the current segments on each call, so ask again after the record changes.
std::set<int> DetailScreenState::markedSegments() const
{
    if (!meeting)
        return {};
    const Json* marks = meeting_record::value(*meeting, "marks");
    return marks ? transcript_rules::markedSegments(*marks, meeting_record::segments(*meeting)) : std::set<int>();
}

// Converts to seconds, 61500 ms becoming 61.5, and signals just when the segment differs from the
// last one. Moving from a segment to none counts as a change. playingChanged() is separate so that
// playback does not cause the redraw that changed() asks for.
void DetailScreenState::onAudioPosition(std::chrono::milliseconds position)
{
    if (!meeting || !mounted_)
        return;
    const std::optional<int> heard =
        transcript_rules::segmentForPosition(meeting_record::segments(*meeting), double(position.count()) / 1000.0);
    if (heard == playingSegment)
        return;
    playingSegment = heard;
    emit playingChanged();
}

// The index is stored before the signal, so a transcript first drawn in response to it can already
// read the target.
void DetailScreenState::jumpToSegment(int index)
{
    focusSegment = index;
    emit jumpRequested(index);
}

void DetailScreenState::seekTo(double seconds)
{
    if (hasAudio())
        emit seekRequested(seconds);
}

// Uses no member after its wait, so it needs no QPointer; callers must test their own before going
// on.
QCoro::Task<bool> DetailScreenState::saveSpeakerName(QString label, QString name)
{
    try {
        Api::MeetingChanges changes;
        changes.speakerNames = Json{{label.toStdString(), name.toStdString()}};
        co_await Api::instance().patchMeeting(meetingId, changes);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

// Once saved, the name is put into the local record so that it shows without waiting for a reload.
// An empty name is ignored.
QCoro::Task<> DetailScreenState::renameSpeaker(QString label, QString name)
{
    QPointer self(this);
    if (name.isEmpty())
        co_return;
    const bool saved = co_await saveSpeakerName(label, name);
    if (!self)
        co_return;
    if (!saved) {
        if (mounted_)
            emit message(app_l10n::current().couldNotSaveName());
        co_return;
    }
    changeTaken([&label, &name](Json& record) { nameSpeaker(record, label, name); });
    contentChanged();
    emit speakersChanged();
    // Must come after changeTaken(): a load started before it would hold an older ticket and its
    // answer would be refused.
    detach(load());
}

QCoro::Task<> DetailScreenState::confirmSpeaker(QString label)
{
    QPointer self(this);
    // Copied before the wait, since a load may replace the record meanwhile; the same copy goes to
    // the backend, the local record and the message.
    const std::optional<QString> name = meeting ? meeting_record::speakerName(*meeting, label) : std::nullopt;
    if (!name || name->isEmpty())
        co_return;
    // Saving the same name again is what confirms it.
    const QString same = *name;
    const bool saved = co_await saveSpeakerName(label, same);
    if (!self)
        co_return;
    if (!saved) {
        if (mounted_)
            emit message(app_l10n::current().couldNotConfirm());
        co_return;
    }
    changeTaken([&label, &same](Json& record) { nameSpeaker(record, label, same); });
    contentChanged();
    if (mounted_)
        emit message(app_l10n::current().speakerConfirmed(same));
    emit speakersChanged();
    detach(load());
}

// Changes the text, the speaker or both; an absent value leaves that field as it is. The local
// record is edited first, then reloaded.
QCoro::Task<> DetailScreenState::fixSegment(int index, std::optional<QString> text, std::optional<QString> speaker)
{
    QPointer self(this);
    QString failure;
    try {
        co_await Api::instance().editSegment(meetingId, index, text, speaker);
    } catch (...) {
        failure = api::friendlyError(std::current_exception());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        if (mounted_)
            emit message(failure);
        co_return;
    }
    changeTaken([index, &text, &speaker](Json& record) {
        // If the record has no segment at that index, the local edit is skipped and the reload
        // below brings the backend's version.
        if (Json* segment = segmentAt(record, index)) {
            if (text)
                (*segment)["text"] = text->toStdString();
            if (speaker)
                (*segment)["speaker"] = speaker->toStdString();
        }
    });
    // The words saved are those shown, a translation's too, and the translation still holds those from before.
    if (text)
        dropTranslation();
    else
        contentChanged();
    // Awaited here, unlike after a rename, so the message follows the reload. It appears even if
    // the reload fails, because the edit itself was saved.
    co_await load();
    if (self && mounted_)
        emit message(app_l10n::current().fixed());
}
