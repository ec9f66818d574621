#pragma once

#include <QString>

// The per-user folders of the app. Each routine creates its folder (with missing parents) and answers its path.
namespace folders {

// The user's documents folder (recordings and local meetings live below it).
QString documents();
// The app's own data folder (caches, the notification schedule).
QString appData();
// The folder that holds the folder of each account that used this computer.
QString accounts();
// The name of an account's folder below accounts(): its user id when that is a plain name; anything else (a
// dot, a slash, a very long id) is text from the backend and never becomes part of a path as it is, so such an
// id gets a name derived from it.
QString accountFolderName(const QString& userId);
// A private folder, mode 0700, for downloads and other temporary files handed to the share sheet.
// Never the shared /tmp.
QString privateTemp();
// Removes the downloads an earlier run left in the private folder: once the app starts again, no share sheet
// or program it handed them to still waits for them. Only files of the folder itself go, and the folders named
// with keptFolderPrefix() that hold a download beside another of its name; links are removed, never followed. Nothing goes while another run of the app still runs: this run holds the folder from here on
// until it ends, and a start beside it leaves its files.
void clearPrivateTemp();
// How a folder of the private folder begins whose download the next start clears with the others.
QString keptFolderPrefix();

// Test hooks: replace the base folders; an empty text restores the standard one.
void setDocumentsOverride(const QString& path);
void setAppDataOverride(const QString& path);
void setPrivateTempOverride(const QString& path);

} // namespace folders
