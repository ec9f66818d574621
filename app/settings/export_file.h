#pragma once

#include <QString>

// Where the data export is kept: the user's Downloads folder, under the name the server gave the archive.
namespace export_file {

// The user's Downloads folder (XDG_DOWNLOAD_DIR, else ~/Downloads).
QString downloadsFolder();
// Puts another folder in its place (tests); empty brings the real one back.
void setDownloadsOverride(const QString& folder);

// The name the archive is kept under: the server's name reduced to one file name that lands in the folder
// itself (no folder parts, no control characters, no leading dots, so never a hidden file such as a shell's
// start-up file when Downloads is the home folder); "tessaline-export.zip" when nothing usable is left.
QString fileName(const QString& serverName);

// The path in the folder for that name.
QString target(const QString& folder, const QString& serverName);

// Copies the archive to the target. Without `replace` an existing file there is never touched and the answer is
// false; with it the file is replaced in one step (the old one stays whole until the new one is complete).
// Throws std::runtime_error when the copy cannot be written.
bool keep(const QString& archive, const QString& target, bool replace);

} // namespace export_file
