#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where an account's files live on this computer. Everything the app keeps for an account (unsent recordings,
// meetings kept on this computer, the cached home list, the notification schedule, the account's own
// preferences) lies in one private folder of that account, named after its user id, so that one account never
// sees, lists or uploads another's and deleting an account removes all of it at once.
//
// The account is the one whose user id the preferences hold (`user_id`): signing in or out changes it, and with
// it every path below. While no account is known yet, the shared places of a one-account computer serve.
namespace account_files {

// The user id of the account signed in now; none while this computer knows no account.
std::optional<QString> currentAccount();

// The folder of an account below the app's data folder ("accounts/<user id>"); created, owner only. A user id
// is text from the backend: one that is not a plain name is stored under a name derived from it.
QString folderOf(const QString& userId);
// The folder name an account's user id maps to.
QString folderName(const QString& userId);
// The folder that holds every account's folder.
QString accountsRoot();

// The places of the current account's files (folders created where named so).
QString recordingsFolder();    // unsent recordings; not created
QString localMeetingsFolder(); // meetings kept on this computer; not created
QString homeCacheFile();
QString notificationSchedule();

// At each start: moves what an earlier version kept for its one account into that account's folder, then
// finishes removals of deleted accounts that an earlier run could not complete. Nothing is lost when the
// process ends half-way: each file is moved whole (renamed, or copied, flushed and renamed before the old
// one goes), and the next start goes on where this one ended.
void openAtStart();
// Moves the files of the shared places into the account's folder (see openAtStart).
void adoptSharedFiles(const QString& userId);

// After the backend deleted an account: its folder goes. The removal is remembered first, so a removal that
// fails (or a process that ends meanwhile) is done at the next start; failures are logged, never shown.
// Answers whether the folder is gone now.
bool removeAccount(const QString& userId);
// The removals still to be done.
QStringList pendingRemovals();
// Does the remembered removals; answers whether none is left.
bool finishPendingRemovals();

} // namespace account_files
