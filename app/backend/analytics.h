#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QString>

// The analytics service. Analytics is switched off on this system: nothing leaves the computer; the only
// trace is the note, in the preferences, that a first recording was uploaded.
namespace Analytics {

// Whether analytics is enabled: never.
QCoro::Task<bool> ensure();
// Logs an event when analytics is enabled; otherwise returns at once. Never fails.
QCoro::Task<> log(QString event, Json parameters = Json::object());
// Called after every successful recording upload, without waiting. Sets `analytics_first_recording_sent`
// the first time.
QCoro::Task<> recordingUploaded();

} // namespace Analytics
