#include "platform/file_dialog.h"
#include "platform/share_service.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

QString write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Saving replaces the file the user chose and touches nothing beside it: a file of the user's named like the chosen
// one with ".part" after it (a download under way, say) stays as it was.
TEST(SystemShareService, SavingFilesReplacesWhatWasChosenAndNothingBesideIt)
{
    QTemporaryDir sources;
    const QString minutes = write(sources.filePath(QStringLiteral("minutes.pdf")), "minutes");
    const QString notes = write(sources.filePath(QStringLiteral("notes.md")), "notes");
    const struct
    {
        const char* what;
        QStringList files;
        bool intoFolder;
        QString chosenName; // one file: the name chosen in the dialog
    } cases[] = {
        {"one file", {minutes}, false, QStringLiteral("kept.pdf")},
        {"several files into a folder", {minutes, notes}, true, QString()},
    };
    for (const auto& c : cases) {
        QTemporaryDir target;
        auto dialog = std::make_shared<FakeFileDialog>();
        FileDialog::setInstance(dialog);
        std::map<QString, QByteArray> expected; // by path
        const QStringList names = c.intoFolder ? QStringList{QStringLiteral("minutes.pdf"), QStringLiteral("notes.md")}
                                               : QStringList{c.chosenName};
        for (int i = 0; i < names.size(); ++i) {
            const QString chosen = target.filePath(names[i]);
            write(chosen, "older");
            const QString beside = write(chosen + QStringLiteral(".part"), "the user's own");
            expected[chosen] = read(c.files[i]);
            expected[beside] = "the user's own";
        }
        if (c.intoFolder)
            dialog->folderAnswer = target.path();
        else
            dialog->saveAnswer = target.filePath(c.chosenName);

        SystemShareService service;
        test::await(service.shareFiles(nullptr, c.files, QStringLiteral("Minutes")));
        for (const auto& [path, bytes] : expected)
            EXPECT_EQ(read(path).toStdString(), bytes.toStdString()) << c.what << ": " << path.toStdString();
        EXPECT_EQ(QDir(target.path()).entryList(QDir::Files).size(), qsizetype(expected.size()))
            << c.what << ": " << QDir(target.path()).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
        FileDialog::setInstance(nullptr);
    }
}

} // namespace
