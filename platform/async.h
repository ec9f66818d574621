#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class QObject;

// Work that nobody awaits. A task handed to detach() runs to its end; when it fails, the failure goes to
// the uncaught-error hook instead of vanishing. No task is ever silently dropped.
void detach(QCoro::Task<> task);

// Receives the failures of detached tasks: a readable message and the exception itself.
using UncaughtErrorHook = std::function<void(const QString& message, std::exception_ptr error)>;
// Installs the hook; the previous one is replaced. Without a hook, failures are logged with qWarning.
void setUncaughtErrorHook(UncaughtErrorHook hook);
// Hands one failure to the hook (or the log). Safe to call from a catch block.
void reportUncaughtError(std::exception_ptr error);
// The text of an exception: what() for standard exceptions, a fixed text otherwise.
QString describeException(std::exception_ptr error);

// Runs `then` on `context`'s thread once the event loop has handled what waits for it now, the window's paints
// among them, on a pass of the loop of its own; nothing when `context` has gone by then. A queued call would run
// in the same pass as the events queued before it, and make one long turn of the window with them.
void afterWaitingEvents(QObject* context, std::function<void()> then);
