#pragma once

#include "app/common/load_order.h"
#include "app/detail/detail_rules.h"
#include "app/common/recording_args.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <set>
#include <optional>
#include <vector>

class AppLocalizations;

// What a meeting's page starts besides its own work; tests replace them.
struct DetailHooks
{
    // The store's review service: whether a review may be asked for now, and the request. A desktop without
    // a store has none, so by default the review prompt never shows.
    std::function<QCoro::Task<bool>()> reviewAvailable;
    std::function<QCoro::Task<>()> requestReview;
};

// Everything one meeting's page shows and does: it follows the meeting while the backend processes it (a
// reload every poll interval, a redraw every tick) and holds the record, the meeting list of the follow-up
// thread and the talk ratio once it is ready. The page (DetailScreen) draws it; see
// app/common/screen_factory.h for the shape every screen has. Later features (translation, transcript,
// playback, sharing) read and write the fields below and listen to loaded().
class DetailScreenState final : public QObject
{
    Q_OBJECT
public:
    DetailScreenState(QString meetingId, std::optional<Json> focusTask, DetailHooks hooks = {},
                      QObject* parent = nullptr);
    ~DetailScreenState() override;

    const QString meetingId;
    // {"idx": the action item's index, "task": its text}: the page opens at the segment where it was said.
    const std::optional<Json> focusTask;

    // ---- what the page shows ----

    // The full record of the last load applied; none until one succeeded. A loaded page never loses it.
    std::optional<Json> meeting;
    // Why the last load failed while there is no record yet (shown under the spinner); none once one loaded.
    std::optional<QString> loadError;
    // The meeting list, loaded once the meeting is ready: the follow-up thread and the review prompt's count.
    std::optional<std::vector<Json>> allMeetings;
    std::vector<Json> talkRatio;
    QTimer pollTimer;
    QTimer tickTimer;
    // The backend's estimate of the last load and the local time that load completed.
    std::optional<double> etaSeconds;
    std::optional<QDateTime> etaReceivedAt;
    const QDateTime openedAt;
    bool focusApplied = false;
    std::optional<int> focusSegment;
    std::optional<int> playingSegment;
    bool audioUnavailable = false;
    bool pastelSpeakers = false;
    // The translation shown in place of the meeting's own minutes and segment texts, and its language.
    std::optional<QString> translatedLanguage;
    std::optional<Json> translation;
    bool translating = false;
    bool autoLanguageTried = false;
    bool sharing = false;

    // 1 (the transcript) when opened at a task, else 0 (the minutes).
    int initialTab() const { return focusTask ? 1 : 0; }
    bool hasAudio() const;
    bool processing() const;
    bool bookmarked() const;
    // The minutes shown: the translation's while one is shown, else the meeting's own (empty when absent).
    const Json& minutesShown() const;
    // The segments shown, their texts replaced by the translation's where it has them.
    Json segmentsShown() const;
    // Positions in allMeetings of the meeting's follow-up thread, in thread order; empty when it has none.
    std::vector<int> thread() const;
    int threadPosition() const;
    detail_rules::ProcessingView processingView(const AppLocalizations& l10n) const;
    // What the recording of a follow-up is handed: this meeting as parent and the brief of its own minutes.
    RecordingScreenArgs followUpArgs() const;

    // ---- life cycle ----

    // The first load, the preferences, the poll and the tick.
    void start();
    // Fetches the record (and, once ready, the list and the talk ratio). Never fails: a failure keeps what the
    // page had. Of two loads that overlap, the answer of the one started later wins.
    QCoro::Task<> load();
    void dispose();
    bool mounted() const { return mounted_; }
    // A load is waiting for the backend.
    bool loading() const { return inFlight_ > 0; }
    // Loads at once, unless a load already waits (the Retry under a failed first load).
    void retry();

    // ---- actions ----

    // Flips the bookmark at once and back again when the backend refuses it, silently.
    QCoro::Task<> toggleBookmark();
    // The vibe to show in a sheet; none after a message said why not (a failure, or too short to judge).
    QCoro::Task<std::optional<Json>> readVibe();
    // The files the minutes are handed on as.
    enum class MinutesFile
    {
        Pdf,
        Word,
        Markdown,
    };
    // Downloads the meeting as the file with the chosen sections (their `sections` parameter), in the language of
    // the translation on show when the file can be written in it; `sharing` is on meanwhile. Throws
    // ApiException.
    QCoro::Task<QString> downloadForSharing(MinutesFile kind, QString sections);
    // A share link to the meeting that expires after `days` (never without), without names when `redact`;
    // `sharing` is on meanwhile. Throws ApiException.
    QCoro::Task<Json> createShareLink(std::optional<int> days, bool redact);
    // Deletes the recording's audio, which the page asked about first; keeps transcript and minutes.
    QCoro::Task<> deleteRecording();
    // The playback bar could not load the recording: no bar and no deletion from now on.
    void setAudioUnavailable();
    // ---- the transcript: speakers, stars, playback, corrections ----

    // The distinct speaker labels of the meeting's transcript, in the order they first speak.
    QStringList speakers() const;
    // The labels whose name the backend gave by voice and that wait for the user's yes.
    QSet<QString> autoLabels() const;
    // The segments nearest to the moments marked while recording.
    std::set<int> markedSegments() const;
    // The playback bar's position: moves the highlight when another segment is heard.
    void onAudioPosition(std::chrono::milliseconds position);
    // Shows the segment in the transcript tab (the page switches to it and scrolls there).
    void jumpToSegment(int index);
    // Asks the playback bar to play from a segment's start.
    void seekTo(double seconds);
    // Saves the name for a label everywhere; a failure says so. The name shows as saved once the backend took it,
    // then the meeting loads again.
    QCoro::Task<> renameSpeaker(QString label, QString name);
    // Saves the label's automatic name again, which confirms it; nothing without a name. Shown confirmed once the
    // backend took it, then the meeting loads again.
    QCoro::Task<> confirmSpeaker(QString label);
    // A segment's new text or speaker; after a success it shows as saved, the meeting loads again and "Fixed."
    // shows, and new words take the translation shown away.
    QCoro::Task<> fixSegment(int index, std::optional<QString> text, std::optional<QString> speaker);

    // Back to the meeting's own minutes (after an edit, a term fix or a segment's new words).
    void dropTranslation();
    // The minutes the backend answered a save of the editor with: the meeting's own minutes from now on, over
    // any record asked for before it, also when no reload after the save brings them.
    void minutesSaved(const Json& minutes);

    // ---- languages ----

    // The language chosen in the sheet: stored as the preferred output language (also in the profile), then
    // the meeting shown in it; "original" shows the meeting's own minutes again. A failure says so and keeps
    // what was shown.
    QCoro::Task<> chooseLanguage(QString language);
    // Once per page, after a load of a ready meeting: the meeting in the preferred output language when its
    // minutes are in another one. A failure is silent.
    QCoro::Task<> autoApplyLanguage();
    // What the minutes and the transcript show changed (a translation came or went): they are drawn again.
    // Changes of the bookmark or the audio alone leave them as they are.
    void contentChanged();
    quint64 contentVersion() const { return contentVersion_; }
    // Moves when the meeting list or the talk ratio arrived: only the thread link and who spoke depend on them.
    quint64 companionsVersion() const { return companionsVersion_; }

signals:
    // Something the page shows changed; the page draws itself again from the fields.
    void changed();
    // A second passed while processing: only the processing view's estimate moved.
    void ticked();
    // A load was applied (later features run their own follow-ups, such as the automatic translation).
    void loaded();
    void message(const QString& text);
    // The speakers' names changed: the participants row loads again.
    void speakersChanged();
    // The transcript tab is to show this segment.
    void jumpRequested(int index);
    // The playback bar is to play from here (ignored while it loads or when there is none).
    void seekRequested(double seconds);
    // Another segment is heard (or none).
    void playingChanged();

private:
    QCoro::Task<> loadCompanions();
    QCoro::Task<> reviewPrompt();
    void setSharing(bool on);
    // Runs the preparation with `sharing` on, and off again once it and every other under way ended, also by a
    // failure.
    template <typename T>
    QCoro::Task<T> whileSharing(QCoro::Task<T> work);
    // PATCHes one label's name; answers whether the backend took it.
    QCoro::Task<bool> saveSpeakerName(QString label, QString name);
    // The backend took a change of the meeting: it is made on the record shown, and a record asked for before,
    // which may still answer with the meeting from before the change, no longer shows; one asked for from now on
    // shows what the backend holds then. The caller says what to draw again.
    void changeTaken(const std::function<void(Json& record)>& change);
    void applyFocus(const Json& record);
    void companionsChanged();
    // Asks for the translation; answers whether it was shown. Only the answer to the latest request counts: the
    // user may have chosen another language, gone back to the original or edited the minutes meanwhile.
    QCoro::Task<bool> translate(QString language);

    DetailHooks hooks_;
    bool mounted_ = true;
    int inFlight_ = 0;
    LoadOrder loads_;
    bool listRequested_ = false;
    bool insightsRunning_ = false;
    bool audioDeleted_ = false;
    // The bookmark shown wins over the one in a record asked for before the backend answered its change.
    int bookmarksSaving_ = 0;
    // Documents and links being prepared: the buttons under the minutes start one while another is on its way.
    int preparing_ = 0;
    quint64 bookmarkSettledAt_ = 0;
    // The bookmark the backend has, as far as the page knows, while changes to it wait for their answers.
    bool bookmarkSaved_ = false;
    quint64 contentVersion_ = 0;
    quint64 companionsVersion_ = 0;
    quint64 translationTicket_ = 0;
};
