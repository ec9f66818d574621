#include "app/settings/settings_screen_state.h"

#include "app/backend/preference_keys.h"
#include "app/backend/account_files.h"
#include "app/backend/meeting_record.h"
#include "app/common/output_languages.h"
#include "app/home/home_list.h"
#include "app/settings/export_file.h"
#include "app/settings/font_prefs.h"
#include "app/settings/letterhead.h"
#include "app/settings/settings_rules.h"
#include "app/common/account_end.h"
#include "app/common/app_l10n.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/iso_time.h"
#include "platform/preferences.h"

#include "app/l10n/gen/app_localizations.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace mr = meeting_record;

namespace {

// The account has ended: this screen goes with the others and the gate comes up, also when the user left the
// screen while the backend answered, since the account is gone all the same.
QCoro::Task<> endAccount(std::function<void()> closeAboveHome, std::function<QCoro::Task<>()> signedOut)
{
    if (closeAboveHome)
        closeAboveHome();
    if (signedOut)
        co_await signedOut();
}

} // namespace

SettingsScreenState::SettingsScreenState(SettingsHooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), l10n_(app_l10n::shared())
{
}

SettingsScreenState::~SettingsScreenState() = default;

void SettingsScreenState::initState()
{
    detach(load());
    language = output_languages::preferredLanguage();
    hasSavedProcessingOptions = hooks_.hasSavedProcessingOptions && hooks_.hasSavedProcessingOptions();
    const Preferences& prefs = Preferences::instance();
    speakerPastel = preference_keys::kSpeakerPastel.get(prefs).value_or(true);
    showTasks = preference_keys::kShowTasks.get(prefs).value_or(true);
    meetingReminders = preference_keys::kMeetingReminders.get(prefs).value_or(false);
    if (hooks_.reminderStatus)
        reminderStatus = hooks_.reminderStatus();
    if (hooks_.reminderLead)
        leadMinutes = hooks_.reminderLead();
    notifyChanged();
}

QCoro::Task<> SettingsScreenState::load()
{
    QPointer self(this);
    const quint64 asked = changes_;
    const quint64 ticket = loads_.ask();
    std::optional<Json> profile;
    try {
        profile = co_await Api::instance().getMe();
    } catch (...) {
        // The tiles keep what they showed; the account tile offers sign-in while nothing is loaded.
        co_return;
    }
    if (!self || !mounted_ || !loads_.mayShow(ticket))
        co_return;
    loads_.shown(ticket);
    // A change sent before the load was asked that the backend refuses after this answer leaves the field as
    // this answer has it: what showed before the change may be another account's (one signed in meanwhile).
    for (auto& [key, sends] : sends_) {
        for (FieldSend& send : sends) {
            if (send.change > asked)
                continue;
            if (profile->contains(key))
                send.before = (*profile)[key];
            else
                send.before.reset();
        }
    }
    // The answer was read before the changes made here since the load was asked; they stay as they show.
    for (const auto& [key, at] : changedAt_) {
        if (at <= asked)
            continue;
        if (me && me->contains(key))
            (*profile)[key] = (*me)[key];
        else
            profile->erase(key);
    }
    me = std::move(profile);
    profileLoaded_ = true;
    notifyChanged();
    const std::optional<QString> size = mr::string(*me, "font_size");
    if (size && *size != FontPrefs::size().value()) {
        const QString wanted = *size;
        try {
            co_await FontPrefs::set(wanted);
        } catch (...) {
            // Only this computer's copy of the size was not kept; the profile still has it.
        }
    }
}

void SettingsScreenState::dispose()
{
    mounted_ = false;
}

QString SettingsScreenState::reminderSubtitle() const
{
    return settings_rules::reminderSubtitle(meetingReminders, reminderStatus, *l10n_, Clock::instance().now());
}

QStringList SettingsScreenState::glossary() const
{
    return settings_rules::glossary(me);
}

bool SettingsScreenState::profileFlag(const char* key) const
{
    return me && mr::flag(*me, key);
}

// ---- account ----

QCoro::Task<> SettingsScreenState::signOut()
{
    QPointer self(this);
    // The files of the account that signs out; after the sign-out another account's are the current ones.
    const QString schedule = account_files::notificationSchedule();
    const QString homeCache = account_files::homeCacheFile();
    const auto cancel = hooks_.cancelNotifications;
    const auto closeAboveHome = hooks_.closeAboveHome;
    const auto signedOut = hooks_.signedOut;
    bool failed = false;
    try {
        co_await Api::instance().signOut();
    } catch (...) {
        failed = true;
    }
    if (failed) {
        if (self && mounted_)
            showSnackbar(l10n_->signOutFailed());
        co_return;
    }
    // Its reminders are not for whoever signs in next; its unsent recordings stay in its folder for its return.
    if (cancel)
        cancel(schedule);
    // The next account to sign in on this computer must not see this one's meetings, not even for a moment.
    settings_screen::forgetAccountCaches(homeCache);
    co_await endAccount(closeAboveHome, signedOut);
}

QCoro::Task<> SettingsScreenState::deleteAccount()
{
    QPointer self(this);
    const QString schedule = account_files::notificationSchedule();
    const QString homeCache = account_files::homeCacheFile();
    const auto cancel = hooks_.cancelNotifications;
    const auto closeAboveHome = hooks_.closeAboveHome;
    const auto signedOut = hooks_.signedOut;
    bool failed = false;
    try {
        // Nothing of the account fires once the backend has deleted it.
        const auto accepted = [cancel, schedule](const QString&) {
            if (cancel)
                cancel(schedule);
        };
        co_await Api::instance().deleteAccount(accepted);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        if (self && mounted_)
            showSnackbar(l10n_->deleteFailedTryAgain());
        co_return;
    }
    settings_screen::forgetAccountCaches(homeCache);
    if (self && mounted_)
        showSnackbar(l10n_->accountDeleted());
    co_await endAccount(closeAboveHome, signedOut);
}

// ---- choices and switches ----

QCoro::Task<> SettingsScreenState::setLanguage(QString chosen)
{
    language = chosen;
    notifyChanged();
    preference_keys::kPreferredLanguage.set(chosen);
    Preferences::instance().sync();
    sendProfile({.preferredLanguage = chosen});
    co_return;
}

QCoro::Task<> SettingsScreenState::forgetProcessingOptions()
{
    if (hooks_.forgetProcessingOptions)
        hooks_.forgetProcessingOptions();
    hasSavedProcessingOptions = false;
    notifyChanged();
    co_return;
}

void SettingsScreenState::setSpeakerPastel(bool on)
{
    speakerPastel = on;
    notifyChanged();
    preference_keys::kSpeakerPastel.set(on);
    Preferences::instance().sync();
}

void SettingsScreenState::setShowTasks(bool on)
{
    showTasks = on;
    notifyChanged();
    preference_keys::kShowTasks.set(on);
    Preferences::instance().sync();
}

QCoro::Task<> SettingsScreenState::setMeetingReminders(bool on)
{
    QPointer self(this);
    const quint64 move = ++reminderMoves_;
    if (on) {
        bool notify = false;
        bool calendar = false;
        if (hooks_.notificationPermission)
            notify = co_await hooks_.notificationPermission();
        if (hooks_.calendarPermission)
            calendar = co_await hooks_.calendarPermission();
        // The switch moved again while the permissions were asked: that later move decides.
        if (!self || move != reminderMoves_)
            co_return;
        if (!notify || !calendar)
            showSnackbar(l10n_->settingsNeedsCalendarAccess());
        if (!calendar) {
            // The switch the user moved goes back.
            notifyChanged();
            co_return;
        }
    }
    meetingReminders = on;
    notifyChanged();
    if (hooks_.setRemindersEnabled)
        co_await hooks_.setRemindersEnabled(on);
    if (!self || !mounted_ || move != reminderMoves_)
        co_return;
    reminderStatus = on && hooks_.reminderStatus ? hooks_.reminderStatus() : std::nullopt;
    notifyChanged();
}

QCoro::Task<> SettingsScreenState::setLeadMinutes(int minutes)
{
    QPointer self(this);
    leadMinutes = minutes;
    notifyChanged();
    if (hooks_.setReminderLead)
        co_await hooks_.setReminderLead(minutes);
    if (!self || !mounted_)
        co_return;
    if (hooks_.reminderStatus)
        reminderStatus = hooks_.reminderStatus();
    notifyChanged();
}

void SettingsScreenState::setEmailMinutes(bool on)
{
    if (!me)
        me = Json::object();
    std::function<bool(bool)> answered = answeredField("ready_email_opt_out");
    (*me)["ready_email_opt_out"] = !on;
    notifyChanged();
    sendProfile({.readyEmailOptOut = !on}, std::move(answered));
}

QCoro::Task<> SettingsScreenState::setFontSize(QString size)
{
    QPointer self(this);
    const QString sizeBefore = FontPrefs::size().value();
    std::exception_ptr unstored;
    try {
        co_await FontPrefs::set(size);
    } catch (...) {
        unstored = std::current_exception();
    }
    if (unstored) {
        // A size this computer did not remember is not the size: it goes back here, and in what the next write
        // of the preferences would store, whether or not that write works now.
        try {
            co_await FontPrefs::set(sizeBefore);
        } catch (...) {
        }
        std::rethrow_exception(unstored);
    }
    if (!self || !mounted_)
        co_return;
    if (!me)
        me = Json::object();
    // The size put back follows the field put back, which a load answered meanwhile may have set.
    std::function<bool(bool)> answered = answeredField("font_size", [this, sizeBefore] {
        const std::optional<QString> shown = me ? mr::string(*me, "font_size") : std::nullopt;
        detach(FontPrefs::set(shown.value_or(sizeBefore)));
    });
    (*me)["font_size"] = size.toStdString();
    notifyChanged();
    sendProfile({.fontSize = size}, std::move(answered));
}

void SettingsScreenState::setWipeAudio(bool on)
{
    if (!me)
        me = Json::object();
    std::function<bool(bool)> answered = answeredField("wipe_audio_after_processing");
    (*me)["wipe_audio_after_processing"] = on;
    notifyChanged();
    sendProfile({.wipeAudioAfterProcessing = on}, std::move(answered));
}

QCoro::Task<> SettingsScreenState::setLocalOnly(bool on)
{
    if (on) {
        preference_keys::kLocalOnlySince.set(iso_time::format(Clock::instance().now()));
        Preferences::instance().sync();
    }
    if (!mounted_)
        co_return;
    if (!me)
        me = Json::object();
    std::function<bool(bool)> answered = answeredField("local_only_meetings");
    (*me)["local_only_meetings"] = on;
    notifyChanged();
    sendProfile({.localOnlyMeetings = on}, std::move(answered));
}

QCoro::Task<> SettingsScreenState::exportData()
{
    if (exporting)
        co_return;
    QPointer self(this);
    // The archive is offered for sharing also when the screen has closed meanwhile.
    const auto share = hooks_.shareFiles;
    exporting = true;
    notifyChanged();
    std::optional<QString> failure;
    QString shared;
    QString archive;
    try {
        archive = co_await Api::instance().downloadExport();
    } catch (...) {
        failure = api::friendlyError(std::current_exception());
    }
    if (!archive.isEmpty()) {
        // The backend hands out one export an hour: the archive in hand is never dropped. Where Downloads
        // cannot take it, the user chooses where it goes; meanwhile it stays in the app's own folder.
        shared = archive;
        const QString target = export_file::target(export_file::downloadsFolder(), QFileInfo(archive).fileName());
        bool kept = false;
        bool writable = true;
        try {
            kept = export_file::keep(archive, target, false);
            if (!kept && self && hooks_.confirmReplace) {
                const QString name = QFileInfo(target).fileName();
                const bool replace = co_await hooks_.confirmReplace(name);
                if (replace)
                    kept = export_file::keep(archive, target, true);
            }
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Tessaline] the data export could not be kept in Downloads:" << e.what();
            writable = false;
        }
        QString keptAt = kept ? target : QString();
        if (!writable && self && mounted_) {
            showSnackbar(l10n_->exportSaveElsewhere());
            const QString title = api::systemText(&AppLocalizations::myDataSubject);
            const QString suggested = QDir(QDir::homePath()).filePath(QFileInfo(target).fileName());
            QString chosen;
            try {
                if (hooks_.chooseSaveFile)
                    chosen = co_await hooks_.chooseSaveFile(title, suggested);
            } catch (const std::exception& e) {
                qWarning().noquote() << "[Tessaline] no dialog to save the data export:" << e.what();
            }
            if (!chosen.isEmpty()) {
                try {
                    if (export_file::keep(archive, chosen, true))
                        keptAt = chosen;
                } catch (const std::exception& e) {
                    qWarning().noquote() << "[Tessaline] the data export could not be saved there:" << e.what();
                    if (self && mounted_)
                        showSnackbar(l10n_->exportSaveElsewhere());
                }
            }
        }
        if (!keptAt.isEmpty()) {
            shared = keptAt;
            QFile::remove(archive);
        }
    }
    if (!failure && !shared.isEmpty()) {
        // Kept in Downloads (or, when the user would not replace a file there, still in the app's own folder),
        // and offered for sharing.
        const QString subject = api::systemText(&AppLocalizations::myDataSubject);
        const QStringList files{shared};
        if (share)
            co_await share(files, subject);
    }
    if (!self || !mounted_)
        co_return;
    if (failure)
        showSnackbar(*failure);
    exporting = false;
    notifyChanged();
}

// ---- the letterhead ----

QCoro::Task<> SettingsScreenState::saveLetterhead(std::optional<QString> name, std::optional<QString> color)
{
    QPointer self(this);
    if (!me)
        me = Json::object();
    if (name)
        changedHere("brand_name");
    if (color)
        changedHere("brand_color");
    letterhead::applyNameAndColor(*me, name, color);
    notifyChanged();
    bool failed = false;
    try {
        const Api::ProfileChanges changes{.brandName = name, .brandColor = color};
        co_await Api::instance().updateMe(changes);
    } catch (...) {
        failed = true;
    }
    // The copy keeps the new values; the next load brings back what the backend holds.
    if (failed && self)
        showSnackbar(api::systemText(&AppLocalizations::couldNotSaveTryAgain));
}

void SettingsScreenState::setBrandLine(QString line)
{
    if (!mounted_)
        return;
    if (!me)
        me = Json::object();
    std::function<bool(bool)> answered = answeredField("brand_line");
    (*me)["brand_line"] = line.toStdString();
    notifyChanged();
    sendProfile({.brandLine = line}, std::move(answered));
}

QCoro::Task<> SettingsScreenState::uploadLogo(QString file)
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        co_await Api::instance().uploadBrandLogo(file);
    } catch (...) {
        failure = api::friendlyError(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        showSnackbar(*failure);
        co_return;
    }
    if (!me)
        me = Json::object();
    changedHere("brand_logo");
    (*me)["brand_logo"] = true;
    notifyChanged();
}

QCoro::Task<> SettingsScreenState::removeLogo()
{
    QPointer self(this);
    bool failed = false;
    try {
        co_await Api::instance().deleteBrandLogo();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        showSnackbar(api::systemText(&AppLocalizations::couldNotRemoveTryAgain));
        co_return;
    }
    if (!me)
        me = Json::object();
    changedHere("brand_logo");
    (*me)["brand_logo"] = false;
    notifyChanged();
}

QCoro::Task<std::optional<QStringList>> SettingsScreenState::brandColors(QString url)
{
    QPointer self(this);
    std::optional<QString> failure;
    QStringList colors;
    try {
        colors = co_await Api::instance().brandSiteColors(url);
    } catch (...) {
        failure = api::friendlyError(std::current_exception());
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        showSnackbar(*failure);
        co_return std::nullopt;
    }
    if (colors.isEmpty()) {
        showSnackbar(api::systemText(&AppLocalizations::noBrandColorsFound));
        co_return std::nullopt;
    }
    co_return colors;
}

// ----

void SettingsScreenState::sendProfile(Api::ProfileChanges changes, std::function<bool(bool refused)> answered)
{
    auto send = [](QPointer<SettingsScreenState> self, Api::ProfileChanges c,
                   std::function<bool(bool)> answered) -> QCoro::Task<> {
        bool refused = false;
        try {
            co_await Api::instance().updateMe(c);
        } catch (...) {
            refused = true;
        }
        if (!answered || !self || !self->mounted_)
            co_return;
        // A switch that stayed on its new value would look saved until Settings opened again.
        if (answered(refused))
            self->notifyChanged();
        if (refused)
            self->showSnackbar(api::systemText(&AppLocalizations::couldNotSaveTryAgain));
    };
    detach(send(QPointer(this), std::move(changes), std::move(answered)));
}

std::function<bool(bool refused)> SettingsScreenState::answeredField(const char* key, std::function<void()> putBackHere)
{
    std::optional<Json> before;
    if (me && me->contains(key))
        before = (*me)[key];
    const quint64 change = changedHere(key);
    sends_[key].push_back({change, std::move(before), std::move(putBackHere)});
    return [this, key = std::string(key), change](bool refused) {
        std::vector<FieldSend>& sends = sends_[key];
        const auto mine = std::find_if(sends.begin(), sends.end(), [change](const FieldSend& s) { return s.change == change; });
        if (mine == sends.end())
            return false;
        mine->answered = true;
        mine->refused = refused;
        bool putBack = false;
        // The answers may come in any order: a refusal of an earlier change leaves a later one showing, and what
        // shows before a refused change may be an earlier change that was refused too.
        if (refused && sends.back().refused) {
            auto first = sends.end();
            while (first != sends.begin() && std::prev(first)->refused)
                --first;
            if (!me)
                me = Json::object();
            if (first->before)
                (*me)[key] = *first->before;
            else
                me->erase(key);
            if (first->putBackHere)
                first->putBackHere();
            // A load's answer holds the field as the backend has it, but for a change that may still stand.
            if (first == sends.begin())
                changedAt_.erase(key);
            else
                changedAt_[key] = std::prev(first)->change;
            putBack = true;
        }
        if (std::all_of(sends.begin(), sends.end(), [](const FieldSend& s) { return s.answered; }))
            sends_.erase(key);
        return putBack;
    };
}

quint64 SettingsScreenState::changedHere(const std::string& key)
{
    changedAt_[key] = ++changes_;
    return changes_;
}

void SettingsScreenState::showSnackbar(const QString& text)
{
    if (mounted_)
        emit message(text);
}

void SettingsScreenState::notifyChanged()
{
    if (mounted_)
        emit changed();
}

namespace settings_screen {

void forgetAccountCaches(const QString& homeCache)
{
    // A write the last load asked for must not bring it back.
    home_list::waitForHomeCacheWrites();
    QFile::remove(homeCache);
}

} // namespace settings_screen
