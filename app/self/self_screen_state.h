#pragma once

#include "app/self/self_notes.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>

#include <optional>

class Preferences;
class QTimer;
class QWidget;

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
// for the shape every screen has. It lives as long as its page and is the page's child.
class SelfScreenState final : public QObject
{
    Q_OBJECT
public:
    using Kind = self_notes::Kind;

    // `page`: where the state's messages show and over which the meeting and the recording screen are pushed.
    explicit SelfScreenState(QWidget* page);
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

    // The daily prompt. reassertDailyPrompt schedules it again when it is on (what opening the space does) and
    // never fails; applyPrompt stores the three preferences and then schedules or cancels it.
    static DailyPrompt readPrompt(Preferences& prefs);
    static QCoro::Task<> reassertDailyPrompt();
    static QCoro::Task<> applyPrompt(Preferences& prefs, bool on, QTime time);

signals:
    void changed();

private:
    Json* find(Kind kind, const Json& item);
    void show(const QString& message);

    QPointer<QWidget> page_;
    std::optional<Json> data_;
    std::optional<QString> error_;
    QString section_ = self_notes::kAllSection;
    bool showCompleted_ = false;
    QString query_;
    ListSort sort_ = ListSort::newest;
    QTimer* pollTimer_ = nullptr;
};
