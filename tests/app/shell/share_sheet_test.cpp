#include "app/l10n/gen/app_localizations.h"
#include "app/common/app_l10n.h"
#include "app/shell/share_sheet.h"

#include "platform/file_dialog.h"
#include "platform/share_service.h"
#include "support/wait.h"
#include "toolkit/layers.h"
#include "toolkit/snackbar.h"
#include "toolkit/timings.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

struct Started
{
    QString program;
    QStringList arguments;
};

class ShareSheetTest : public ::testing::Test
{
protected:
    ShareSheetTest()
    {
        toolkit::timings().animate = false;
        toolkit::timings().snackbarMs = 600'000;
        FileDialog::setInstance(dialog);
        window = std::make_unique<QWidget>();
        window->resize(460, 800);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        layers = toolkit::LayerManager::of(window.get());
        QObject::connect(&layers->snackbars(), &toolkit::Snackbars::shown, window.get(),
                         [this](const QString& text) { messages << text; });
        QApplication::clipboard()->clear();
    }
    ~ShareSheetTest() override
    {
        window.reset();
        ShareService::setInstance(nullptr);
        FileDialog::setInstance(nullptr);
        toolkit::timings() = {};
    }

    // Installs the sheet with the desktop's programs replaced by recorders.
    void install(bool mailerInstalled = true)
    {
        ShareLauncher launcher;
        launcher.startDetached = [this](const QString& program, const QStringList& arguments) {
            started.append({program, arguments});
            return startSucceeds;
        };
        launcher.openUrl = [this](const QUrl& url) {
            opened << url;
            return openSucceeds;
        };
        launcher.findExecutable = [mailerInstalled](const QString& name) {
            return mailerInstalled && name == QStringLiteral("xdg-email") ? QStringLiteral("/usr/bin/xdg-email")
                                                                          : QString();
        };
        share_sheet::install(std::move(launcher));
    }

    QWidget* sheet() const
    {
        return layers->topLayer() ? layers->topLayer()->content() : nullptr;
    }

    QStringList buttons() const
    {
        QStringList names;
        if (sheet()) {
            for (const QPushButton* button : sheet()->findChildren<QPushButton*>())
                names << button->objectName();
        }
        return names;
    }

    // Starts the share, presses the sheet's button with a real click and waits for the share to finish.
    void press(QCoro::Task<> share, const QString& button)
    {
        ASSERT_TRUE(test::spinUntil([&] { return sheet() != nullptr; }));
        auto* target = sheet()->findChild<QPushButton*>(button);
        ASSERT_TRUE(target) << button.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return share.isReady(); }));
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    std::shared_ptr<FakeFileDialog> dialog = std::make_shared<FakeFileDialog>();
    std::unique_ptr<QWidget> window;
    toolkit::LayerManager* layers = nullptr;
    QTemporaryDir files;
    QTemporaryDir target;
    QList<Started> started;
    QList<QUrl> opened;
    bool startSucceeds = true;
    bool openSucceeds = true;
    QStringList messages;
};

TEST_F(ShareSheetTest, OffersWhatFitsWhatIsShared)
{
    struct Case
    {
        bool files;
        bool mailer;
        QStringList expected;
    };
    const QList<Case> cases = {
        {false, true, {"shareCopy", "shareSave", "shareEmail", "shareCancel"}},
        {false, false, {"shareCopy", "shareSave", "shareCancel"}},
        {true, true, {"shareCopy", "shareSave", "shareOpen", "shareEmail", "shareCancel"}},
        {true, false, {"shareCopy", "shareSave", "shareOpen", "shareCancel"}},
    };
    const QString file = write("minutes.pdf", "pdf");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "files " << c.files << " mailer " << c.mailer);
        install(c.mailer);
        auto share = c.files ? ShareService::instance().shareFiles(window.get(), {file}, "Minutes")
                             : ShareService::instance().shareText(window.get(), "Recap", "Minutes");
        ASSERT_TRUE(test::spinUntil([&] { return sheet() != nullptr; }));
        EXPECT_EQ(buttons(), c.expected);
        press(std::move(share), "shareCancel");
        EXPECT_EQ(layers->layerCount(), 0);
    }
    // Cancel hands nothing on.
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(dialog->opened, 0);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ShareSheetTest, CopyPutsTheTextOrTheFilesOnTheClipboard)
{
    install();
    press(ShareService::instance().shareText(window.get(), "Line one\nLine & two", "Minutes"), "shareCopy");
    EXPECT_EQ(QApplication::clipboard()->text(), "Line one\nLine & two");

    const QString a = write("a b.pdf", "a");
    const QString b = write("c.zip", "b");
    press(ShareService::instance().shareFiles(window.get(), {a, b}, "Minutes"), "shareCopy");
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
    EXPECT_EQ(data->text(), a + "\n" + b);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ShareSheetTest, EmailStartsTheMailerWithTheSubjectAndBodyOrAttachments)
{
    install();
    const QString a = write("minutes.pdf", "a");
    const QString b = write("--body.txt", "b");
    press(ShareService::instance().shareText(window.get(), "Recap; rm -rf ~ $(x)", "Weekly \"sync\""), "shareEmail");
    press(ShareService::instance().shareFiles(window.get(), {a, b}, "--attach"), "shareEmail");
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[0].program, "/usr/bin/xdg-email");
    EXPECT_EQ(started[0].arguments,
              (QStringList{"--subject", "Weekly \"sync\"", "--body", "Recap; rm -rf ~ $(x)"}));
    EXPECT_EQ(started[1].program, "/usr/bin/xdg-email");
    EXPECT_EQ(started[1].arguments, (QStringList{"--subject", "--attach", "--attach", a, "--attach", b}));
    EXPECT_TRUE(messages.isEmpty());

    // A mailer that does not start is reported, not passed over.
    startSucceeds = false;
    press(ShareService::instance().shareText(window.get(), "Recap", "Minutes"), "shareEmail");
    EXPECT_EQ(messages, QStringList{app_l10n::current().couldNotShare()});
}

TEST_F(ShareSheetTest, OpenWithOpensEachFileInTheDefaultApp)
{
    install();
    const QString a = write("minutes.pdf", "a");
    const QString b = write("notes.md", "b");
    press(ShareService::instance().shareFiles(window.get(), {a, b}, "Minutes"), "shareOpen");
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    EXPECT_TRUE(opened.first().isLocalFile());
    EXPECT_TRUE(messages.isEmpty());

    openSucceeds = false;
    press(ShareService::instance().shareFiles(window.get(), {a}, "Minutes"), "shareOpen");
    EXPECT_EQ(messages, QStringList{app_l10n::current().couldNotShare()});
}

TEST_F(ShareSheetTest, SaveAsCopiesToWhereTheUserChose)
{
    install();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString a = write("minutes.pdf", "first");
    const QString b = write("notes.md", "second");

    // One file: saved under the chosen name, replacing what was there.
    const QString chosen = target.filePath("kept.pdf");
    QFile::copy(b, chosen);
    dialog->saveAnswer = chosen;
    press(ShareService::instance().shareFiles(window.get(), {a}, "Minutes"), "shareSave");
    EXPECT_EQ(dialog->lastSuggested, QDir(documents).filePath("minutes.pdf"));
    EXPECT_EQ(read(chosen), "first");
    EXPECT_EQ(read(a), "first");

    // Several files: each into the chosen folder under its own name.
    dialog->folderAnswer = target.path();
    press(ShareService::instance().shareFiles(window.get(), {a, b}, "Minutes"), "shareSave");
    EXPECT_EQ(dialog->lastSuggested, documents);
    EXPECT_EQ(read(target.filePath("minutes.pdf")), "first");
    EXPECT_EQ(read(target.filePath("notes.md")), "second");

    // A text: saved as a .txt named after the subject, which cannot lead elsewhere.
    dialog->saveAnswer = target.filePath("recap.txt");
    press(ShareService::instance().shareText(window.get(), "Recap ✓", "../Q3/plan"), "shareSave");
    EXPECT_EQ(dialog->lastSuggested, QDir(documents).filePath("-Q3-plan.txt"));
    EXPECT_EQ(read(target.filePath("recap.txt")), "Recap ✓");
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(QDir(target.path()).entryList({"*.part"}).isEmpty());
}

TEST_F(ShareSheetTest, SaveAsThatCannotBeDoneIsReported)
{
    install();
    const QString a = write("minutes.pdf", "first");
    struct Case
    {
        const char* name;
        QString answer;
        bool unavailable;
        QString source;
        bool reported;
    };
    const QList<Case> cases = {
        {"cancelled", QString(), false, a, false},
        {"no dialog", QString(), true, a, true},
        {"source gone", target.filePath("x.pdf"), false, files.filePath("gone.pdf"), true},
        {"folder missing", target.filePath("no/such/x.pdf"), false, a, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        layers->snackbars().clear();
        dialog->saveAnswer = c.answer;
        dialog->unavailable = c.unavailable;
        press(ShareService::instance().shareFiles(window.get(), {c.source}, "Minutes"), "shareSave");
        EXPECT_EQ(messages.size(), c.reported ? 1 : 0);
    }
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files), QStringList());
}

} // namespace
