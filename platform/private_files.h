#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringList>

// What the app keeps (recordings, meetings kept on this computer, caches, the notification schedule, the
// settings) is for its user alone: its own folders are 0700 and its files 0600, whatever the umask.
namespace private_files {

// The modes of the app's own files.
inline constexpr QFileDevice::Permissions kFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates the folder when it is missing (each missing parent too, all 0700) and makes it 0700; answers path.
QString privateFolder(const QString& path);
// Makes a folder of the app and everything below it owner only, as an older version may have left them
// readable by everyone: folders 0700, files 0600. Symbolic links and what they point to are left alone; a
// missing folder is nothing to do.
void makePrivateTree(const QString& path);
// Of folders some of which may lie inside others, those inside none of the others, each once and in their
// order: making their trees private makes all of them so, and walks each file once.
QStringList outermostFolders(const QStringList& folders);
// Makes the folders from `path` up to `base` (base itself excluded) 0700: the folders made for the app inside
// a folder it shares with other programs (its organisation's folder in the cache, say). Nothing when path is
// not inside base; symbolic links are left alone.
void closeFoldersBelow(const QString& base, const QString& path);

} // namespace private_files
