/*
 * Asks the user for files, a save path or a folder through QFileDialog, in coroutines that suspend
 * while the event loop goes on. Each system routine sets up a dialog on the heap and hands it to
 * run(), which opens it, waits for its end, collects the local paths and disposes of it. The fake
 * routines record the request and answer from their fields without a window. Callers reach the
 * installed dialog through instance().
 */
#include "platform/file_dialog.h"
#include "platform/replaceable.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QPointer>
#include <QUrl>

FileDialog& FileDialog::instance()
{
    return Replaceable<FileDialog, SystemFileDialog>::get();
}

QString FileDialog::importStartFolder()
{
    const QString home = QDir::homePath();
    // A location can resolve to home itself; it then counts as missing and the next one is tried.
    // With Music at home and an existing Videos folder, the answer is Videos.
    for (const auto location : {QStandardPaths::MusicLocation, QStandardPaths::MoviesLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QDir(folder) != QDir(home) && QDir(folder).exists())
            return folder;
    }
    return home;
}

void FileDialog::setInstance(std::shared_ptr<FileDialog> dialog)
{
    Replaceable<FileDialog, SystemFileDialog>::set(std::move(dialog));
}

namespace {

// Runs the dialog modal to the parent's window without blocking the event loop; answers the local paths
// chosen, none when the user cancelled. A chosen item that is no local file is dropped.
QCoro::Task<QStringList> run(QPointer<QFileDialog> dialog)
{
    // The chosen URLs are read after the dialog has closed, so closing must not delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    // open() reports no failure, so visibility right after it decides.
    if (!dialog->isVisible()) {
        delete dialog;
        throw FileDialogUnavailable("the file dialog could not be opened");
    }
    QFileDialog* const shown = dialog.data();
    const int outcome = co_await qCoro(shown, &QDialog::finished);
    QStringList paths;
    // The dialog is a child of the parent's window and can be gone with it; the answer is then
    // that of a cancelled dialog.
    if (!dialog)
        co_return paths;
    if (outcome == QDialog::Accepted) {
        for (const QUrl& url : dialog->selectedUrls()) {
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                paths << url.toLocalFile();
        }
    }
    // The coroutine can be resumed from inside the dialog's own signal, so deletion waits for the
    // event loop.
    dialog->deleteLater();
    co_return paths;
}

} // namespace

QCoro::Task<QStringList> SystemFileDialog::openFiles(QWidget* parent, QString title, QString patterns)
{
    QPointer dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(patterns);
    dialog->setDirectory(importStartFolder());
    co_return co_await run(dialog);
}

QCoro::Task<QString> SystemFileDialog::saveFile(QWidget* parent, QString title, QString suggestedPath)
{
    QPointer dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedPath);
    const QStringList chosen = co_await run(dialog);
    // A cancelled dialog and a choice that is no local file both come back as an empty text.
    co_return chosen.isEmpty() ? QString() : chosen.first();
}

QCoro::Task<QString> SystemFileDialog::chooseFolder(QWidget* parent, QString title, QString startFolder)
{
    QPointer dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(startFolder);
    const QStringList chosen = co_await run(dialog);
    co_return chosen.isEmpty() ? QString() : chosen.first();
}

QCoro::Task<QStringList> FakeFileDialog::openFiles(QWidget*, QString, QString patterns)
{
    // Counted and noted before the throw, so a test can also check a request that was refused.
    ++opened;
    lastPatterns = patterns;
    if (unavailable)
        throw FileDialogUnavailable("no file dialog");
    co_return answer;
}

QCoro::Task<QString> FakeFileDialog::saveFile(QWidget*, QString, QString suggestedPath)
{
    ++opened;
    lastSuggested = suggestedPath;
    if (unavailable)
        throw FileDialogUnavailable("no file dialog");
    co_return QString(saveAnswer);
}

QCoro::Task<QString> FakeFileDialog::chooseFolder(QWidget*, QString, QString startFolder)
{
    ++opened;
    // Shares its field with saveFile(), so the later of the two calls shows there.
    lastSuggested = startFolder;
    if (unavailable)
        throw FileDialogUnavailable("no file dialog");
    co_return QString(folderAnswer);
}
