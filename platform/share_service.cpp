#include "platform/share_service.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace {

std::shared_ptr<ShareService>& current()
{
    static std::shared_ptr<ShareService> service;
    return service;
}

// Copies the file over whatever the user chose to replace; the copy goes to a temporary name first so that a
// failed copy leaves the chosen file as it was.
bool copyTo(const QString& from, const QString& to)
{
    const QString tmp = to + QStringLiteral(".part");
    QFile::remove(tmp);
    if (!QFile::copy(from, tmp))
        return false;
    QFile::remove(to);
    if (!QFile::rename(tmp, to)) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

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

QCoro::Task<> SystemShareService::shareFiles(QWidget* parent, QStringList files, QString subject)
{
    if (files.isEmpty())
        co_return;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QPointer dialog = new QFileDialog(parent ? parent->window() : nullptr, subject);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(Qt::WindowModal);
    if (files.size() == 1) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(QDir(documents).filePath(QFileInfo(files.first()).fileName()));
    } else {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setDirectory(documents);
    }
    dialog->open();
    const int outcome = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return;
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (outcome != QDialog::Accepted || chosen.isEmpty())
        co_return;
    if (files.size() == 1) {
        copyTo(files.first(), chosen.first());
        co_return;
    }
    for (const QString& file : files)
        copyTo(file, QDir(chosen.first()).filePath(QFileInfo(file).fileName()));
}

QCoro::Task<> SystemShareService::shareText(QWidget*, QString text, QString)
{
    QApplication::clipboard()->setText(text);
    co_return;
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
