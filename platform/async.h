#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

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
