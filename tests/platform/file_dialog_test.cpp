#include "platform/file_dialog.h"
#include "support/wait.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QFileDialog* openDialog()
{
    QFileDialog* found = nullptr;
    test::spinUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                found = d;
        }
        return found != nullptr;
    });
    return found;
}

class SystemDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"a.m4a", "B.M4A", "c.txt"}) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
        }
        window.resize(400, 600);
        window.show();
    }

    QTemporaryDir dir;
    QWidget window;
    SystemFileDialog dialog;
};

TEST_F(SystemDialog, AnswersTheChosenFiles)
{
    std::optional<QStringList> chosen;
    QCoro::connect(dialog.openFiles(&window, "Import a recording", "*.m4a *.M4A"), &window,
                   [&](QStringList paths) { chosen = paths; });
    QFileDialog* shown = openDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(shown->nameFilters(), QStringList{"*.m4a *.M4A"});
    EXPECT_EQ(shown->windowTitle(), "Import a recording");

    shown->setDirectory(dir.path());
    shown->selectFile("\"a.m4a\" \"B.M4A\"");
    QTest::mouseClick(shown->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return chosen.has_value(); }));
    QStringList sorted = *chosen;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{dir.filePath("B.M4A"), dir.filePath("a.m4a")}));
}

TEST_F(SystemDialog, CancellingChoosesNothing)
{
    std::optional<QStringList> chosen;
    QCoro::connect(dialog.openFiles(&window, "Import", "*.m4a"), &window, [&](QStringList paths) { chosen = paths; });
    QFileDialog* shown = openDialog();
    ASSERT_NE(shown, nullptr);
    QTest::mouseClick(shown->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return chosen.has_value(); }));
    EXPECT_TRUE(chosen->isEmpty());
}

} // namespace
