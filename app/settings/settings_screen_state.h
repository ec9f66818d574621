#pragma once

#include "app/backend/api.h"
#include "app/common/load_order.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;

// What the settings screen reaches outside itself, each with its real routine as the default. Tests replace
// them to see what was asked.
struct SettingsHooks
{
    // Sets up notifications and asks for the permission; true when they may be shown.
    std::function<QCoro::Task<bool>()> notificationPermission;
    // The reminders before calendar meetings: the calendar permission, switching them on or off, the lead
    // time and the stored outcome of the last planning.
    std::function<QCoro::Task<bool>()> calendarPermission;
    std::function<QCoro::Task<>(bool on)> setRemindersEnabled;
    std::function<QCoro::Task<>(int minutes)> setReminderLead;
    std::function<std::optional<Json>()> reminderStatus;
    std::function<int()> reminderLead;
    // The live root gate shows the sign-in gate.
    std::function<QCoro::Task<>()> signedOut;
    // Everything scheduled in an account's notification schedule is cancelled (it signed out or was deleted).
    std::function<void(const QString& scheduleFile)> cancelNotifications;
    // Whether processing options are remembered for the next recordings, and forgetting them.
    std::function<bool()> hasSavedProcessingOptions;
    std::function<void()> forgetProcessingOptions;

    // The page's: every screen above the first one closes (with their sheets and dialogs).
    std::function<void()> closeAboveHome;
    // The page's: whether to replace the file of that name in the Downloads folder.
    std::function<QCoro::Task<bool>(QString fileName)> confirmReplace;
    // The page's: where to save a file, asked in the system's dialog (the suggested path first); empty when the
    // user cancelled. Fails when there is no dialog.
    std::function<QCoro::Task<QString>(QString title, QString suggestedPath)> chooseSaveFile;
    // The page's: the share sheet with the files; completes when the user is done with it.
    std::function<QCoro::Task<>(QStringList files, QString subject)> shareFiles;

    // The real routines, but for the page's, which the page fills in. Defined with the page.
    static SettingsHooks defaults();
};

// Everything the settings screen shows and does: the profile with its switches and choices, the local switches,
// the reminders, the letterhead, the data export and the account's end. The page (SettingsScreen) draws it and
// follows changed(); see app/common/screen_factory.h for the shape every screen has.
class SettingsScreenState final : public QObject
{
    Q_OBJECT
public:
    SettingsScreenState(SettingsHooks hooks, QObject* parent = nullptr);
    ~SettingsScreenState() override;

    // ---- what the screen shows ----

    // The profile (GET /api/me), changed here before each update is sent; none until a load succeeded.
    std::optional<Json> me;
    QString language = QStringLiteral("English");
    bool speakerPastel = true;
    bool showTasks = true;
    bool meetingReminders = false;
    std::optional<Json> reminderStatus;
    int leadMinutes = 10;
    bool exporting = false;
    bool hasSavedProcessingOptions = false;

    // ---- life cycle ----

    // Starts the profile load and reads the local choices, without waiting for the load.
    void initState();
    // Loads the profile; a failure, or an answer older than the one shown, leaves it as it was. Applies the
    // profile's PDF text size here.
    QCoro::Task<> load();
    // Nothing is applied afterwards (the page is closing).
    void dispose();
    bool mounted() const { return mounted_; }
    // Whether a load's answer is in: `me` may hold only what was changed here before.
    bool profileLoaded() const { return profileLoaded_; }
    std::shared_ptr<const AppLocalizations> l10n() const { return l10n_; }

    // ---- what the tiles read ----

    QString reminderSubtitle() const;
    QStringList glossary() const;
    // The profile's flag (absent: false).
    bool profileFlag(const char* key) const;

    // ---- account ----

    QCoro::Task<> signOut();
    // Deletes the account; the page has asked first.
    QCoro::Task<> deleteAccount();

    // ---- choices and switches ----

    QCoro::Task<> setLanguage(QString language);
    QCoro::Task<> forgetProcessingOptions();
    void setSpeakerPastel(bool on);
    void setShowTasks(bool on);
    QCoro::Task<> setMeetingReminders(bool on);
    QCoro::Task<> setLeadMinutes(int minutes);
    // "Email me the minutes": the profile keeps the opposite, `ready_email_opt_out`.
    void setEmailMinutes(bool on);
    // Throws when this computer cannot remember the size, which then stays as it was and is not sent.
    QCoro::Task<> setFontSize(QString size);
    void setWipeAudio(bool on);
    // Keeping meetings only on this computer; turning it on was confirmed by the page.
    QCoro::Task<> setLocalOnly(bool on);
    // The data export into the Downloads folder, then to the share sheet.
    QCoro::Task<> exportData();

    // ---- the letterhead ----

    // Saves a new company name and/or colour (an empty text clears it); the profile copy changes first.
    QCoro::Task<> saveLetterhead(std::optional<QString> name, std::optional<QString> color);
    // The footer line, sent as it is (also empty).
    void setBrandLine(QString line);
    QCoro::Task<> uploadLogo(QString file);
    QCoro::Task<> removeLogo();
    // The brand colours of a web site; none after a failure (which shows its snackbar) or when it has none.
    QCoro::Task<std::optional<QStringList>> brandColors(QString url);

signals:
    // Something the page shows changed; the page draws itself again from the fields.
    void changed();
    void message(const QString& text);

private:
    void showSnackbar(const QString& text);
    // Sends a profile change without waiting. Once the backend answered, `answered` (when given) hears whether it
    // refused and answers whether the field it put back must show; after a refusal the page says it could not save.
    void sendProfile(Api::ProfileChanges changes, std::function<bool(bool refused)> answered = {});
    // For a change of the profile copy's field about to be made here: notes it (see changedHere) and answers what
    // to call with the backend's answer. Once the field's latest change is refused, the field shows again the
    // newest of its changes the backend may hold (on its way or taken), else what it showed before them or, once a
    // load asked after them has answered, what that load read (absent stays absent), and `putBackHere` of the
    // first change refused after it undoes what that change did besides.
    std::function<bool(bool refused)> answeredField(const char* key, std::function<void()> putBackHere = {});
    // The profile copy's field was changed here: a load asked before now keeps it. Answers the change's number.
    quint64 changedHere(const std::string& key);
    void notifyChanged();

    SettingsHooks hooks_;
    // The fields changed here, each with the number of its last change (counted by changes_): a load's answer
    // was read before these changes when it was asked before them.
    std::map<std::string, quint64> changedAt_;
    // A field's changes sent while an earlier one still waited for its answer, in the order they were made.
    struct FieldSend
    {
        quint64 change = 0;
        std::optional<Json> before; // the field as it showed before the change
        std::function<void()> putBackHere;
        bool answered = false;
        bool refused = false;
    };
    std::map<std::string, std::vector<FieldSend>> sends_;
    quint64 changes_ = 0;
    // The moves of the reminders switch, counted: a move made while an earlier one still waits decides.
    quint64 reminderMoves_ = 0;
    // A load asked before the one shown (before signing in from the account tile, say) answers an older profile.
    LoadOrder loads_;
    std::shared_ptr<const AppLocalizations> l10n_;
    bool mounted_ = true;
    bool profileLoaded_ = false;
};

namespace settings_screen {

// The local copies of the account that must not outlive its sign-out on this computer: the home screen's cached
// list (the account's file, `homeCache`).
void forgetAccountCaches(const QString& homeCache);

} // namespace settings_screen
