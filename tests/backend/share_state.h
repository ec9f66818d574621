#pragma once

#include "platform/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace testbackend {

// What the backend keeps of shared meetings: the links made and the minutes e-mailed. The people and their
// addresses are the people routes' own.
struct ShareState
{
    QList<Json> links;                   // every link made: {meeting_id, redact, expires_in_days, url}
    QHash<QString, QStringList> emailed; // meeting id -> the addresses of the last e-mail
};

} // namespace testbackend
