#pragma once

#include <QString>

// The per-user folders of the app. Each routine creates its folder (with missing parents) and answers its path.
namespace folders {

// The user's documents folder (recordings and local meetings live below it).
QString documents();
// The app's own data folder (caches, the notification schedule).
QString appData();
// A private folder, mode 0700, for downloads and other temporary files handed to the share sheet.
// Never the shared /tmp.
QString privateTemp();
// Removes the downloads an earlier run left in the private folder: once the app starts again, no share sheet
// or program it handed them to still waits for them. Only files of the folder itself go; links are removed,
// never followed.
void clearPrivateTemp();

// Test hooks: replace the base folders; an empty text restores the standard one.
void setDocumentsOverride(const QString& path);
void setAppDataOverride(const QString& path);
void setPrivateTempOverride(const QString& path);

} // namespace folders
