#include "platform/share_service.h"

#include "platform/file_dialog.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <QWidget>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

namespace {

std::shared_ptr<ShareService>& current()
{
    static std::shared_ptr<ShareService> service;
    return service;
}

// A copy of the file under a temporary name beside `to`, or empty when it could not be made. The name is one of its
// own: a fixed one beside the chosen file could be a file of the user's.
QString copyBeside(const QString& from, const QString& to)
{
    QString tmp;
    {
        QTemporaryFile reserved(to + QStringLiteral(".XXXXXX.part"));
        reserved.setAutoRemove(false);
        if (!reserved.open())
            return {};
        tmp = reserved.fileName();
    }
    // QFile::copy writes no file over another, not even over the empty one that held the name.
    QFile::remove(tmp);
    if (!QFile::copy(from, tmp))
        return {};
    return tmp;
}

// Copies the file over whatever the user chose to replace; the copy is renamed over the chosen file in one step, so
// that a failed copy leaves it as it was.
bool copyTo(const QString& from, const QString& to)
{
    const QString tmp = copyBeside(from, to);
    if (tmp.isEmpty())
        return false;
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

// Copies the file into the folder under its own name, or under the first free one after it ("Name (2).pdf") when a
// file there holds it already: nobody confirmed replacing the user's files in a folder chosen for several.
bool copyInto(const QString& from, const QString& folder)
{
    const QFileInfo source(from);
    const QString base = source.completeBaseName();
    const QString ending = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    const QDir into(folder);
    const QString tmp = copyBeside(from, into.filePath(source.fileName()));
    if (tmp.isEmpty())
        return false;
    const QByteArray tmpName = QFile::encodeName(tmp);
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? source.fileName()
                                    : QStringLiteral("%1 (%2)%3").arg(base, QString::number(n), ending);
        const QString target = into.filePath(name);
        const QByteArray to = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, tmpName.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            break;
        // A file system that cannot rename without replacing (some network and FUSE ones) is asked first.
        if (QFileInfo::exists(target))
            continue;
        if (::rename(tmpName.constData(), to.constData()) == 0)
            return true;
        break;
    }
    QFile::remove(tmp);
    return false;
}

// The name a shared text is offered to be saved under: the subject, without what would make it a path or
// a hidden file.
QString textFileName(const QString& subject)
{
    QString name = subject.simplified();
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.remove(QChar(0));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("text");
    // Names are limited in bytes (255 on the usual file systems) and the atomic write adds a suffix to them; a
    // longer subject would offer a name the save then fails on.
    constexpr qsizetype room = 200 - 4;
    while (name.toUtf8().size() > room)
        name.chop(name.back().isLowSurrogate() && name.size() > 1 ? 2 : 1);
    return name + QStringLiteral(".txt");
}

bool writeText(const QString& text, const QString& to)
{
    QSaveFile file(to);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

const QString kMailer = QStringLiteral("xdg-email");

} // namespace

ShareService& ShareService::instance()
{
    auto& service = current();
    if (!service)
        service = std::make_shared<SystemShareService>();
    return *service;
}

void ShareService::setInstance(std::shared_ptr<ShareService> service)
{
    current() = std::move(service);
}

ShareLauncher ShareLauncher::system()
{
    return {
        [](const QString& program, const QStringList& arguments) { return QProcess::startDetached(program, arguments); },
        [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        [](const QString& name) { return QStandardPaths::findExecutable(name); },
    };
}

SystemShareService::SystemShareService(Chooser chooser, FailureReport failed, ShareLauncher launcher)
    : chooser_(std::move(chooser)), failed_(std::move(failed)), launcher_(std::move(launcher))
{
}

QList<ShareAction> SystemShareService::offered(bool files) const
{
    QList<ShareAction> actions{ShareAction::Copy, ShareAction::Save};
    if (files)
        actions << ShareAction::Open;
    if (!launcher_.findExecutable(kMailer).isEmpty())
        actions << ShareAction::Email;
    return actions;
}

QCoro::Task<> SystemShareService::shareFiles(QWidget* parent, QStringList files, QString subject)
{
    if (files.isEmpty())
        co_return;
    QPointer<QWidget> guard = parent;
    std::optional<ShareAction> action = ShareAction::Save;
    if (chooser_) {
        const QList<ShareAction> choices = offered(true);
        action = co_await chooser_(parent, choices, subject);
    }
    if (!action || (parent && !guard))
        co_return;
    const QString noText;
    const bool done = co_await perform(*action, parent, files, noText, subject);
    if (!done && failed_ && (!parent || guard))
        failed_(parent);
}

QCoro::Task<> SystemShareService::shareText(QWidget* parent, QString text, QString subject)
{
    QPointer<QWidget> guard = parent;
    std::optional<ShareAction> action = ShareAction::Copy;
    if (chooser_) {
        const QList<ShareAction> choices = offered(false);
        action = co_await chooser_(parent, choices, subject);
    }
    if (!action || (parent && !guard))
        co_return;
    const QStringList noFiles;
    const bool done = co_await perform(*action, parent, noFiles, text, subject);
    if (!done && failed_ && (!parent || guard))
        failed_(parent);
}

QCoro::Task<bool> SystemShareService::perform(ShareAction action, QWidget* parent, QStringList files, QString text,
                                              QString subject)
{
    const bool isText = files.isEmpty();
    switch (action) {
    case ShareAction::Copy: {
        auto* data = new QMimeData;
        if (isText) {
            data->setText(text);
        } else {
            QList<QUrl> urls;
            for (const QString& file : files)
                urls << QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
            data->setUrls(urls);
            data->setText(files.join(QLatin1Char('\n')));
        }
        QGuiApplication::clipboard()->setMimeData(data);
        co_return true;
    }
    case ShareAction::Save: {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        try {
            if (isText) {
                const QString suggested = QDir(documents).filePath(textFileName(subject));
                const QString to = co_await FileDialog::instance().saveFile(parent, subject, suggested);
                co_return to.isEmpty() || writeText(text, to);
            }
            if (files.size() == 1) {
                const QString suggested = QDir(documents).filePath(QFileInfo(files.first()).fileName());
                const QString to = co_await FileDialog::instance().saveFile(parent, subject, suggested);
                co_return to.isEmpty() || copyTo(files.first(), to);
            }
            const QString folder = co_await FileDialog::instance().chooseFolder(parent, subject, documents);
            bool all = true;
            if (!folder.isEmpty()) {
                for (const QString& file : files)
                    all = copyInto(file, folder) && all;
            }
            co_return all;
        } catch (const FileDialogUnavailable&) {
            co_return false;
        }
    }
    case ShareAction::Open: {
        bool all = !isText;
        for (const QString& file : files)
            all = launcher_.openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())) && all;
        co_return all;
    }
    case ShareAction::Email: {
        const QString mailer = launcher_.findExecutable(kMailer);
        if (mailer.isEmpty())
            co_return false;
        QStringList arguments{QStringLiteral("--subject"), subject};
        if (isText)
            arguments << QStringLiteral("--body") << text;
        for (const QString& file : files)
            arguments << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
        co_return launcher_.startDetached(mailer, arguments);
    }
    }
    co_return false;
}

QCoro::Task<> FakeShareService::shareFiles(QWidget*, QStringList files, QString subject)
{
    shared.append({files, {}, subject});
    co_return;
}

QCoro::Task<> FakeShareService::shareText(QWidget*, QString text, QString subject)
{
    shared.append({{}, text, subject});
    co_return;
}
