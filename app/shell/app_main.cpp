#include "app/shell/app_main.h"

#include "app/backend/api.h"
#include "app/backend/local_store.h"
#include "app/recording/drafts.h"

#include "platform/async.h"
#include "platform/folders.h"
#include "platform/private_files.h"
#include "platform/waiting_threads.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>

namespace app_main {

namespace {

QtMessageHandler previousHandler = nullptr;
bool toolkitHookInstalled = false;
// Set while a report is being handed over, so that messages the report itself causes are not reported.
thread_local bool reporting = false;

Json context(const QString& stack)
{
    return Json{{"platform", "linux"}, {"stack", stack.toStdString()}};
}

void report(const QString& kind, const QString& message, const QString& stack)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Qt may report from any thread; the client lives on the UI thread.
    QMetaObject::invokeMethod(app, [kind, message, stack] {
        reporting = true;
        detach(Api::instance().reportClientEvent(kind, message, context(stack)));
        reporting = false;
    }, Qt::QueuedConnection);
}

void toolkitHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& message)
{
    if (previousHandler)
        previousHandler(type, ctx, message);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, ctx, message)));
    if (reporting || (type != QtCriticalMsg && type != QtFatalMsg))
        return;
    QString stack;
    if (ctx.file)
        stack = QStringLiteral("%1:%2 %3").arg(QString::fromUtf8(ctx.file)).arg(ctx.line).arg(QString::fromUtf8(ctx.function ? ctx.function : ""));
    report(QString::fromLatin1(kToolkitErrorKind), message, stack);
}

} // namespace

void makeKeptFilesPrivate()
{
    // Where they are comes from the preferences and the account, read here. The walk visits every file kept,
    // thousands for a user who keeps many meetings on this computer, some 8 µs each: a waiting thread takes it.
    // What the app writes meanwhile it makes private itself.
    const QString data = folders::appData();
    const QStringList trees =
        private_files::outermostFolders({drafts::recordingsFolder(), LocalStore::dirProvider(), data});
    // The organisation's folders above the app's data and cache were made open too.
    const QString sharedData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString sharedCache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    waitingThreads().start([trees, sharedData, data, sharedCache, cache] {
        for (const QString& tree : trees)
            private_files::makePrivateTree(tree);
        private_files::closeFoldersBelow(sharedData, data);
        private_files::closeFoldersBelow(sharedCache, cache);
    });
}

void installToolkitErrorHook()
{
    if (toolkitHookInstalled)
        return;
    toolkitHookInstalled = true;
    previousHandler = qInstallMessageHandler(toolkitHandler);
}

void installUncaughtErrorHook()
{
    setUncaughtErrorHook([](const QString& message, std::exception_ptr) {
        qWarning().noquote() << "[Tessaline] uncaught error:" << message;
        // C++ exceptions carry no stack trace.
        detach(Api::instance().reportClientEvent(QStringLiteral("zone_error"), message, context(QString())));
    });
}

} // namespace app_main
