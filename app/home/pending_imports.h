#pragma once

#include <QStringList>

// The files an import run has not finished yet, kept in the preferences (`pending_import_paths`) so that a
// run cut off by the end of the app is taken up again at the next start. Every write is on disk before the
// call returns. A store that cannot be written fails the call (std::runtime_error).
namespace pending_imports {

// Stores the paths still to import, in import order; an empty list removes the key.
void savePendingImports(const QStringList& paths);

// Takes the stored list: removes the key and answers the paths whose file still exists, in stored order.
QStringList takePendingImports();

} // namespace pending_imports
