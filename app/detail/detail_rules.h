#pragma once

#include "platform/json.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

class AppLocalizations;

// The rules behind what a meeting's page writes, without widgets: the processing view's headline, estimate
// and progress, the minutes' labels and lines.
namespace detail_rules {

// ---- processing view ----

// A recording's length as an adjective: "45-minute", "1 h 30 min", "2-hour".
QString lengthLabel(qint64 minutes, const AppLocalizations& l10n);

// Progress with the server's estimate counted down: elapsed / (elapsed + at least 1 s to go), at most 0.95;
// 0 before anything elapsed.
double estimatedProgress(double elapsedSec, double liveEtaSec);

struct ProcessingView
{
    QString headline;
    QString body;
    // None: queued overnight, an indeterminate bar.
    std::optional<double> progress;
    // "Ready in ..." when the server gave an estimate.
    std::optional<QString> eta;
    // Whole minutes the backend has worked on it, when it said when it started.
    qint64 workingMinutes = 0;
};

// What the processing view shows for a meeting at `now`: `etaSeconds` came with the load that completed at
// `etaReceivedAt`; `openedAt` is when the page opened, the start when the record gives none.
ProcessingView processingView(const Json& meeting, std::optional<double> etaSeconds,
                              std::optional<QDateTime> etaReceivedAt, const QDateTime& openedAt, const QDateTime& now,
                              const AppLocalizations& l10n);

// ---- minutes ----

// The label of a minutes template id, or none for ids without one.
std::optional<QString> templateLabel(const QString& templateId, const AppLocalizations& l10n);
// The label of the kind of conversation, or none.
std::optional<QString> kindLabel(const QString& kind, const AppLocalizations& l10n);

// The line of facts under the thread link: start, length, kind, detected template, joined by "  ·  "; the
// empty text when the start is not known (then not even the length shows).
QString metaLine(const Json& meeting, const Json& minutes, const AppLocalizations& l10n);

// A speaker label's display name: its `speaker_names` entry, else the label itself.
QString displayName(const Json& meeting, const QString& label);

// An earlier meeting's action item: "task — status", and " · note" when there is a note.
QString previousItemLine(const Json& item);

// An action item's subtitle: its owner's display name (or "Unassigned"), and "  ·  due …" when it has a due date.
QString actionSubtitle(const Json& item, const Json& meeting, const AppLocalizations& l10n);

// The figures of a talk share: "  42% · 1m".
QString talkShareFigures(const Json& share);

// The start time of a thread's row, "EEE d MMM, h:mm a"; empty when it does not parse.
QString threadRowTime(const Json& item, const AppLocalizations& l10n);

} // namespace detail_rules

namespace detail_rules {

// A speaker label's colour, chosen by the digits in it, so a speaker keeps its colour on every screen.
QColor speakerColor(const QString& label);

} // namespace detail_rules
