#include "platform/file_dialog.h"
#include "platform/share_service.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
        SystemShareService service(
            [](QWidget*, QList<ShareAction>, QString) -> QCoro::Task<std::optional<ShareAction>> {
                co_return ShareAction::Save;
            },
            [&failures](QWidget*) { ++failures; });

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
