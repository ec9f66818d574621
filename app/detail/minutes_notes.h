#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

#include <vector>

// The minutes' notes grouped by theme. Their shape has changed over the backend's versions, so they are read
// defensively: whatever does not fit is dropped, and reading never fails.
namespace minutes_notes {

struct NotePoint
{
    QString text;       // trimmed, never empty
    QStringList detail; // each trimmed and not empty
};

struct NoteTheme
{
    QString theme;                 // trimmed, never empty
    std::vector<NotePoint> points; // never empty
};

// Themes ([{theme, points: [text | {text, detail: [text]}]}]) in the order they came; empty when nothing fits.
std::vector<NoteTheme> parseNotes(const Json& value);

} // namespace minutes_notes
