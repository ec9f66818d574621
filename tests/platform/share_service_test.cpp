#include "platform/file_dialog.h"
#include "platform/share_service.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <string>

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

// A service whose sheet is answered with Save; `failures` counts the times it says the save failed.
SystemShareService savingService(int& failures)
{
    return SystemShareService(
        [](QWidget*, QList<ShareAction>, QString) -> QCoro::Task<std::optional<ShareAction>> {
            co_return ShareAction::Save;
        },
        [&failures](QWidget*) { ++failures; });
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
            // Only the dialog of one file confirms replacing it.
            if (!c.intoFolder)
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

// Several files saved into a folder keep the user's files there: nobody was asked to replace them, so a saved
// file whose name is taken goes under the first free one after it, as a file manager's copy does.
TEST(SystemShareService, SavingSeveralFilesIntoAFolderKeepsTheUsersFilesOfTheirNames)
{
    QTemporaryDir sources;
    QDir(sources.path()).mkpath(QStringLiteral("a"));
    QDir(sources.path()).mkpath(QStringLiteral("b"));
    const QString minutes = write(sources.filePath(QStringLiteral("a/Plan-minutes.pdf")), "shared minutes");
    const QString otherMinutes = write(sources.filePath(QStringLiteral("b/Plan-minutes.pdf")), "other minutes");
    const QString dotted = write(sources.filePath(QStringLiteral("a/Q1. Review-minutes.pdf")), "shared review");
    const QString bare = write(sources.filePath(QStringLiteral("a/notes")), "shared notes");
    const struct
    {
        const char* what;
        QStringList files;
        std::map<std::string, std::string> before; // in the folder, by name
        std::map<std::string, std::string> after;
    } cases[] = {
        {"a file of the user's of that name",
         {minutes, bare},
         {{"Plan-minutes.pdf", "the user's"}},
         {{"Plan-minutes.pdf", "the user's"}, {"Plan-minutes (2).pdf", "shared minutes"}, {"notes", "shared notes"}}},
        {"names taken up to the second",
         {minutes, bare},
         {{"Plan-minutes.pdf", "the user's"}, {"Plan-minutes (2).pdf", "the user's second"}, {"notes", "the user's notes"}},
         {{"Plan-minutes.pdf", "the user's"},
          {"Plan-minutes (2).pdf", "the user's second"},
          {"Plan-minutes (3).pdf", "shared minutes"},
          {"notes", "the user's notes"},
          {"notes (2)", "shared notes"}}},
        {"a name with a dot before its ending",
         {dotted, minutes},
         {{"Q1. Review-minutes.pdf", "the user's"}},
         {{"Q1. Review-minutes.pdf", "the user's"},
          {"Q1. Review-minutes (2).pdf", "shared review"},
          {"Plan-minutes.pdf", "shared minutes"}}},
        {"two shared files of one name",
         {minutes, otherMinutes},
         {},
         {{"Plan-minutes.pdf", "shared minutes"}, {"Plan-minutes (2).pdf", "other minutes"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir target;
        for (const auto& [name, bytes] : c.before)
            write(target.filePath(QString::fromStdString(name)), QByteArray::fromStdString(bytes));
        auto dialog = std::make_shared<FakeFileDialog>();
        dialog->folderAnswer = target.path();
        FileDialog::setInstance(dialog);
        int failures = 0;
        SystemShareService service = savingService(failures);

        test::await(service.shareFiles(nullptr, c.files, QStringLiteral("Minutes")));
        EXPECT_EQ(failures, 0);
        std::map<std::string, std::string> found;
        for (const QString& name : QDir(target.path()).entryList(QDir::Files))
            found[name.toStdString()] = read(target.filePath(name)).toStdString();
        EXPECT_EQ(found, c.after);
        FileDialog::setInstance(nullptr);
    }
}

// A text is saved under its subject, which comes from a meeting's title or the backend and may be of any length:
// the name offered is one the disk takes, the atomic write's own suffix included, cut between whole characters.
TEST(SystemShareService, ATextIsOfferedANameTheDiskTakes)
{
    const QString emoji = QStringLiteral("\U0001F600");
    const struct
    {
        const char* what;
        QString subject;
    } cases[] = {
        {"short", QStringLiteral("Weekly sync \u2014 minutes")},
        {"long", QString(300, QLatin1Char('a'))},
        {"long in two bytes a letter", QString(200, QChar(0x0434))},
        {"long in pairs of units", QStringLiteral("x") + emoji.repeated(100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir target;
        auto dialog = std::make_shared<FakeFileDialog>();
        FileDialog::setInstance(dialog);
        int failures = 0;
        SystemShareService service = savingService(failures);

        // Cancelled at first: the name offered is all it shows.
        test::await(service.shareText(nullptr, QStringLiteral("Recap"), c.subject));
        const QString offered = QFileInfo(dialog->lastSuggested).fileName();
        EXPECT_TRUE(offered.endsWith(QStringLiteral(".txt"))) << offered.toStdString();
        EXPECT_TRUE(c.subject.startsWith(offered.chopped(4))) << offered.toStdString();
        EXPECT_EQ(QString::fromUtf8(offered.toUtf8()), offered) << "no half of a pair";

        dialog->saveAnswer = target.filePath(offered);
        test::await(service.shareText(nullptr, QStringLiteral("Recap"), c.subject));
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(read(target.filePath(offered)), "Recap");
        FileDialog::setInstance(nullptr);
    }
}

} // namespace
