#pragma once

#include "backend/task_routes.h"

#include <QString>
#include <QStringList>

namespace testbackend {

// The documents of a meeting (PDF, Word, Markdown) with the chosen sections and language, share links with
// their expiry, the minutes e-mailed to the participants with an address and a follow-up draft. Each refuses
// what a real backend refuses: an unknown meeting, one still processing, an unknown section, a lifetime other
// than none, 7 or 30 days, an e-mail nobody can receive.
void installShareRoutes(TestBackend& backend, BackendState& state, AccountGuard authed, AccountGuard downloadAuthed);

// The lines a document of the meeting shows for the chosen sections (all but the transcript when empty).
QStringList documentLines(const Json& record, const QStringList& sections, const QString& language);

} // namespace testbackend
