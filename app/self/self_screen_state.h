#pragma once

#include "app/common/load_order.h"
#include "app/self/self_notes.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>

#include <memory>
#include <optional>
#include <vector>

class Preferences;
class QTimer;
class ScreenHost;

namespace toolkit {
class Page;
}

// The daily prompt to talk to Self as its three preferences hold it.
struct DailyPrompt
{
    bool on = false;
    int hour = 21;
    int minute = 0;

    QTime time() const { return QTime(hour, minute); }
};

// Everything the notes space shows and does: the notes and their items as the backend sent them, the search,
// the section, the order, the reload every few seconds while a note is being written up, and the changes the
// user makes to items (shown at once, sent, and put right by the next load). See app/common/screen_factory.h
// for the shape every screen has.
class SelfScreenState final : public QObject
{
    Q_OBJECT
public:
    using Kind = self_notes::Kind;

    // `host`: the page's side, over which the meeting and the recording screen are pushed; none where only the
    // daily prompt is changed (the prompt's sheet over Settings).
    explicit SelfScreenState(std::unique_ptr<ScreenHost> host, QObject* parent = nullptr);
    ~SelfScreenState() override;

    // The last answer of the backend; none before the first one.
    const std::optional<Json>& data() const { return data_; }
    // What the body shows when the first load failed; none otherwise.
    const std::optional<QString>& error() const { return error_; }
    const QString& section() const { return section_; }
    bool showCompleted() const { return showCompleted_; }
    const QString& query() const { return query_; }
    ListSort sort() const { return sort_; }
    // The reload timer; none while nothing is being written up.
    QTimer* pollTimer() const { return pollTimer_; }

    void setSection(const QString& section);
    void setShowCompleted(bool show);
    // Trimmed here: the field's spaces never change what is found.
    void setQuery(const QString& text);
    void setSort(ListSort sort);

    // The kind's items that the search finds, pinned first, in the chosen order.
    std::vector<Json> filtered(Kind kind) const;
    // The ideas that share the most words with the idea, taken from every idea (a search hides none of them).
    std::vector<Json> related(const Json& idea) const;

    // What the list shows under the search field, each kind searched once.
    struct Listing
    {
        struct Section
        {
            Kind kind;
            std::vector<Json> rows; // filtered(), less the ticked to-dos while completed ones are hidden
        };
        // The kinds in the chosen section that the search finds any of, in screen order (the to-dos too when
        // every one found is ticked and hidden: their heading shows without rows).
        std::vector<Section> sections;
        // A search that finds nothing in any kind, whatever the section.
        bool nothingMatches = false;
    };
    Listing listing() const;

    // Asks the backend for the notes; a failure before any data is the error text, later ones change nothing.
    QCoro::Task<> load();
    // Starts the reload timer while notes are being written up, stops it when none are.
    void managePoll();

    // The item changes. Each finds its item by kind, note, index and text, changes it at once and sends the
    // change; a failure puts it right (pin, tick) or reloads (edit, delete), with a message where the user
    // must know.
    QCoro::Task<> togglePin(Kind kind, Json item);
    // `text`: what the user wrote; trimmed, and nothing is sent when it is empty or unchanged.
    QCoro::Task<> editItem(Kind kind, Json item, QString text);
    QCoro::Task<> deleteItem(Kind kind, Json item);
    QCoro::Task<> toggleTodo(Json item);
    // A reminder of the item at the local time `when`, under the notification key. A time not after now is
    // refused with a message; so is a computer that may not show notifications.
    QCoro::Task<> remindMe(QString key, QString title, QDateTime when);
    // The meeting page of the note; the notes are loaded again when it closes.
    QCoro::Task<> openNote(QString meetingId);
    // The recording screen for a note to self; the notes are loaded again when it kept a recording.
    QCoro::Task<> record();

    // The daily prompt as stored.
    DailyPrompt dailyPrompt() const;
    // Turns the daily prompt on or off and schedules or cancels it. Turning it on first sets up notifications;
    // a computer that may not show them leaves it off, with a message, and so does a schedule that cannot be
    // written.
    QCoro::Task<> switchDailyPrompt(bool on);
    // The prompt's time of day, stored and scheduled at once (while it is on); a schedule that cannot be written
    // keeps the time before, with a message.
    QCoro::Task<> setDailyPromptTime(QTime time);

    // The daily prompt. reassertDailyPrompt schedules it again when it is on (what opening the space does) and
    // never fails; applyPrompt stores the three preferences and then schedules or cancels it.
    static DailyPrompt readPrompt(Preferences& prefs);
    static QCoro::Task<> reassertDailyPrompt();
    static QCoro::Task<> applyPrompt(Preferences& prefs, bool on, QTime time);

signals:
    void changed();
    void message(const QString& text);
    // The daily prompt's switch or time changed (the prompt's sheet alone shows them).
    void dailyPromptChanged();

private:
    Json* find(Kind kind, const Json& item);
    // Takes the item out of the notes shown, moving its note's later items up one place as the backend does.
    void forget(Kind kind, const Json& item);
    void show(const QString& text) { emit message(text); }
    QCoro::Task<> push(toolkit::Page* page, bool reloadAlways);
    // Stores and schedules the prompt; one the schedule cannot keep is stored back as it was, with a message.
    QCoro::Task<> changePrompt(bool on, QTime time);
    static void storePrompt(Preferences& prefs, bool on, QTime time);
    static QCoro::Task<> schedulePrompt(bool on, QTime time);

    std::unique_ptr<ScreenHost> host_;
    std::optional<Json> data_;
    std::optional<QString> error_;
    QString section_ = self_notes::kAllSection;
    bool showCompleted_ = false;
    QString query_;
    ListSort sort_ = ListSort::newest;
    QTimer* pollTimer_ = nullptr;
    LoadOrder loads_;
    // A to-do ticked or unticked, an item pinned or unpinned, edited or deleted. One list, so that notes read
    // before them take them in the order they were made: a deletion moves the places of the items after it, an
    // edit changes the text an item is found by.
    struct Change
    {
        enum class What
        {
            tick,
            pin,
            edit,
            deletion,
        };
        What what;
        Kind kind;
        Json item;
        bool on = false; // ticked or pinned
        QString text;    // the text edited in
    };
    // Puts the text edited in into the item shown.
    void rewrite(Kind kind, const Json& item, const QString& text);
    ChangesAhead<Change> ahead_;
};
