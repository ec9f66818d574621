#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// A save that could not be done: the file could not be written or renamed, or its name already belongs to
// another meeting.
class LocalStoreError : public std::runtime_error
{
public:
    explicit LocalStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Meetings kept only on this computer: one JSON file per meeting in the folder of the account signed in now,
// under "local_meetings". No index and no cache; every call goes to the files.
//
// A file holds the meeting as the backend sent it plus `purged` (the cloud copy is gone) and `saved_at` (this
// save, UTC). Files are written to "<name>.json.tmp", flushed to disk and renamed over "<name>.json", so a
// reader sees the old file or the new one, never part of one, and a crash right after a save keeps it.
//
// File names come from `safe(id)`, which cannot tell apart ids that differ only in characters outside
// [A-Za-z0-9_-]. The store never lets one such meeting replace, read as or delete another: a save whose file
// already holds a different meeting fails, and reads and deletes only act on a file that holds the asked id.
class LocalStore
{
public:
    static LocalStore& instance();

    // Answers the folder of the store (before it is created). Replaceable; the default is the account's
    // folder followed by "/local_meetings".
    static std::function<QString()> dirProvider;

    // The id with every character other than an ASCII letter, digit, "_" or "-" replaced by "_".
    static QString safe(const QString& id);

    // Stores the meeting. Throws std::invalid_argument when the meeting has no id (or a non-text or empty one),
    // LocalStoreError when the file cannot be written, or holds another meeting; the earlier file stays.
    QCoro::Task<> save(Json meeting);
    // The stored meeting, or nothing when it is not stored or its file is damaged.
    QCoro::Task<std::optional<Json>> read(QString id);
    // Every stored meeting, newest `started_at` first (those without one last); damaged files are skipped.
    // Never fails.
    QCoro::Task<std::vector<Json>> list();
    // Deletes the stored meeting, if any. Throws LocalStoreError when its file is there but cannot be read or
    // deleted; the meeting then stays stored.
    QCoro::Task<> remove(QString id);
    // Saves the stored meeting again with `purged` true; nothing when it is not stored.
    QCoro::Task<> markPurged(QString id);

    // The path of the meeting's file, and the store's folder (created with any missing parents).
    QCoro::Task<QString> file(QString id);
    QCoro::Task<QString> dir();

private:
    LocalStore() = default;
};
