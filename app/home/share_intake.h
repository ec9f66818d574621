#pragma once

#include "engine/encodable_value.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class BinaryMessenger;

// Which of the files handed to the app (shared into it, chosen in the file dialog) can be imported.
namespace share_intake {

// The audio and video types an import accepts, lower case, in the order the file dialog lists them.
const QStringList& importableExtensions();

// Whether a path names an importable file: the part after the last dot of the whole path, in any case, is
// one of the importable extensions. A path without a dot is not importable, nor is one whose only dot lies in
// a folder name.
bool isImportablePath(const QString& path);

// The entries that are texts naming importable files, in their order; every other entry is dropped.
QStringList importableSharedPaths(const EncodableList& shared);

// The file dialog's patterns for the importable types, each in lower and upper case ("*.m4a *.M4A ..."):
// file names on this system are case-sensitive, and a recording named RECORDING.M4A must still show.
QString fileDialogPatterns();

// The channel "tessaline/share" on App's end of the messenger (the engine's when none is given).
inline constexpr const char* kChannel = "tessaline/share";

// Asks the platform for the files shared into the app since the last call ("takeShared") and answers the
// importable ones. None when the call failed: no share-intake service, an error, or an answer that is no list
// (a null answer is an empty list).
QCoro::Task<std::optional<QStringList>> takeShared(BinaryMessenger* messenger = nullptr);

// Answers the platform's calls on the channel: "sharedChanged" answers none and then runs onChanged; any other
// method answers none and does nothing.
void listen(std::function<void()> onChanged, BinaryMessenger* messenger = nullptr);

} // namespace share_intake
