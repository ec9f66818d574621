#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

class QWidget;

// The dialog could not be shown at all (no window system, the service refused).
class FileDialogUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The system's dialog for choosing existing files to open.
class FileDialog
{
public:
    virtual ~FileDialog() = default;

    // Lets the user choose several existing files matching the patterns ("*.m4a *.M4A"); answers their local
    // paths in the order chosen, none when the user cancelled. A chosen item that is no local file is dropped.
    // Throws FileDialogUnavailable when the dialog cannot be opened.
    virtual QCoro::Task<QStringList> openFiles(QWidget* parent, QString title, QString patterns) = 0;
    // Lets the user choose where to save a file, starting at the suggested path; answers the local path, empty
    // when the user cancelled. Replacing an existing file is confirmed in the dialog.
    virtual QCoro::Task<QString> saveFile(QWidget* parent, QString title, QString suggestedPath) = 0;
    // Lets the user choose a folder, starting at the given one; answers its path, empty when cancelled.
    virtual QCoro::Task<QString> chooseFolder(QWidget* parent, QString title, QString startFolder) = 0;

    // Where choosing a recording to import starts: the Music folder, else the Videos folder, else home (never
    // the folder the app happened to be started from).
    static QString importStartFolder();

    static FileDialog& instance();
    // Replaces the dialog (tests); null restores the system's.
    static void setInstance(std::shared_ptr<FileDialog> dialog);
};

// QFileDialog, modal to the parent's window, without blocking the event loop.
class SystemFileDialog final : public FileDialog
{
public:
    QCoro::Task<QStringList> openFiles(QWidget* parent, QString title, QString patterns) override;
    QCoro::Task<QString> saveFile(QWidget* parent, QString title, QString suggestedPath) override;
    QCoro::Task<QString> chooseFolder(QWidget* parent, QString title, QString startFolder) override;
};

// Answers what a test scripted, and notes what it was asked.
class FakeFileDialog final : public FileDialog
{
public:
    QCoro::Task<QStringList> openFiles(QWidget* parent, QString title, QString patterns) override;

    QCoro::Task<QString> saveFile(QWidget* parent, QString title, QString suggestedPath) override;
    QCoro::Task<QString> chooseFolder(QWidget* parent, QString title, QString startFolder) override;

    QStringList answer;       // the files "chosen"
    QString saveAnswer;       // the path "chosen" to save to
    QString folderAnswer;     // the folder "chosen"
    QString lastSuggested;    // the path or folder the last save or folder dialog started at
    bool unavailable = false; // throw FileDialogUnavailable instead
    int opened = 0;
    QString lastPatterns;
};
