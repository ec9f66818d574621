#include "platform/file_dialog.h"
#include "platform/replaceable.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>

FileDialog& FileDialog::instance()
{
    return Replaceable<FileDialog, SystemFileDialog>::get();
}

void FileDialog::setInstance(std::shared_ptr<FileDialog> dialog)
{
    Replaceable<FileDialog, SystemFileDialog>::set(std::move(dialog));
}

QCoro::Task<QStringList> SystemFileDialog::openFiles(QWidget* parent, QString title, QString patterns)
{
    QPointer dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(patterns);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    if (!dialog->isVisible()) {
        delete dialog;
        throw FileDialogUnavailable("the file dialog could not be opened");
    }
    const int outcome = co_await qCoro(dialog.data(), &QDialog::finished);
    QStringList paths;
    if (!dialog)
        co_return paths;
    if (outcome == QDialog::Accepted) {
        for (const QUrl& url : dialog->selectedUrls()) {
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                paths << url.toLocalFile();
        }
    }
    dialog->deleteLater();
    co_return paths;
}

QCoro::Task<QStringList> FakeFileDialog::openFiles(QWidget*, QString, QString patterns)
{
    ++opened;
    lastPatterns = patterns;
    if (unavailable)
        throw FileDialogUnavailable("no file dialog");
    co_return answer;
}
