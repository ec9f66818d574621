#pragma once

#include "platform/preferences.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>

// A stored preference: its name and the kind of its value, so that every file that reads or writes it agrees
// on both. Reads and writes go to the store in use unless another is named; writes still need a sync().
template <typename T>
class PreferenceKey final
{
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, qint64> || std::is_same_v<T, QString> ||
                  std::is_same_v<T, QStringList>);

public:
    explicit PreferenceKey(const char* name) : name_(QString::fromLatin1(name)) {}

    const QString& name() const { return name_; }

    // None when absent or stored as another kind.
    std::optional<T> get(const Preferences& prefs = Preferences::instance()) const
    {
        if constexpr (std::is_same_v<T, bool>)
            return prefs.getBool(name_);
        else if constexpr (std::is_same_v<T, qint64>)
            return prefs.getInt(name_);
        else if constexpr (std::is_same_v<T, QString>)
            return prefs.getString(name_);
        else
            return prefs.getStringList(name_);
    }

    void set(const T& value, Preferences& prefs = Preferences::instance()) const
    {
        if constexpr (std::is_same_v<T, bool>)
            prefs.setBool(name_, value);
        else if constexpr (std::is_same_v<T, qint64>)
            prefs.setInt(name_, value);
        else if constexpr (std::is_same_v<T, QString>)
            prefs.setString(name_, value);
        else
            prefs.setStringList(name_, value);
    }

    void remove(Preferences& prefs = Preferences::instance()) const { prefs.remove(name_); }
    bool isStored(const Preferences& prefs = Preferences::instance()) const { return prefs.contains(name_); }

private:
    QString name_;
};

// The preferences that more than one part of the app reads or writes. A preference only one file uses keeps
// its key in that file.
namespace preference_keys {

// Who is signed in on this computer; the account's own preferences live in its folder.
inline const PreferenceKey<QString> kUserId{"user_id"};
// Someone has been signed in on this computer: start-up shows the stored home list before deciding.
inline const PreferenceKey<bool> kSignedInBefore{"signed_in_before"};

// The language the minutes are written in, a name of the output-language list.
inline const PreferenceKey<QString> kPreferredLanguage{"preferred_language"};
// Speakers in pastel colours on the transcript.
inline const PreferenceKey<bool> kSpeakerPastel{"speaker_pastel"};
// The tasks card on the home screen.
inline const PreferenceKey<bool> kShowTasks{"show_tasks"};
// Reminders of calendar meetings, and what the reminders keep between runs.
inline const PreferenceKey<bool> kMeetingReminders{"meeting_reminders"};
inline const PreferenceKey<QStringList> kMeetingReminderKeys{"meeting_reminder_keys"};
inline const PreferenceKey<QString> kMeetingReminderStatus{"meeting_reminder_status"};
// The home screen's tip cards: how many were skipped, and whether the sign-in nudge was dismissed.
inline const PreferenceKey<qint64> kTipSkip{"tip_skip"};
inline const PreferenceKey<bool> kSignInNudgeDismissed{"signin_nudge_dismissed"};

// The account's own (kept in its folder; see AccountPreferences).
// Since when the account keeps its meetings on this computer only (an ISO time).
inline const PreferenceKey<QString> kLocalOnlySince{"local_only_since"};
// Files shared into the app that are still to be imported.
inline const PreferenceKey<QStringList> kPendingImportPaths{"pending_import_paths"};
// The team the last recording went to.
inline const PreferenceKey<QString> kRecordTeamId{"record_team_id"};
// The remembered processing options (see processing_options).
inline const PreferenceKey<bool> kProcessingOptionsRemembered{"proc_opts_remember"};
inline const PreferenceKey<QString> kProcessingTier{"proc_opts_tier"};
inline const PreferenceKey<QString> kProcessingLanguage{"proc_opts_language"};

} // namespace preference_keys
