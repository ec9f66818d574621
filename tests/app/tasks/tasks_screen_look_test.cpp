// test-env: xvfb
// The tasks screen drawn by a real X server, light and dark, with owner chips and rows of every kind (overdue,
// due tomorrow, spoken due dates, done), and in a right-to-left language: its texts show whole and readable,
// and the pictures are kept as tasks-light.png, tasks-dark.png, tasks-sheet.png and l10n-<tag>-tasks.png.
#include "tasks_fixture.h"

#include "app/l10n/l10n.h"
#include "support/look.h"

#include "toolkit/theme.h"

#include <QApplication>
#include <QImage>

namespace {

using namespace taskstest;

class TasksLook : public Tasks
{
protected:
    TasksLook()
    {
        backendItem("m1", 2)["done"] = true;
        // The window is the app's: 460 by 900.
    }
    ~TasksLook() override
    {
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp);
        app_l10n::set(nullptr);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void openAt460()
    {
        open();
        window->window->resize(460, 900);
        screen->doneButton()->click();
        for (int i = 0; i < 3; ++i)
            looktest::settle();
    }

    void shoot(const QString& fileName, bool dark = false)
    {
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), dark).apply(*qApp);
        window->window->update();
        screen->list()->doItemsLayout();
        for (int i = 0; i < 3; ++i)
            looktest::settle();
        looktest::expectWholeAndReadable(window->window.get(), screen, toolkit::Theme::current().colors().surface);
        looktest::picture(window->window.get(), fileName);
    }
};

TEST_F(TasksLook, TheListWithChipsInLightAndDark)
{
    openAt460();
    ASSERT_TRUE(screen->chipRow()->isVisible());
    shoot(QStringLiteral("tasks-light.png"));
    const QImage light = window->window->grab().toImage();
    shoot(QStringLiteral("tasks-dark.png"), true);
    const QImage dark = window->window->grab().toImage();
    EXPECT_NE(light.pixelColor(230, 880), dark.pixelColor(230, 880));
}

TEST_F(TasksLook, TheSheetOfATask)
{
    openAt460();
    clickRow(QStringLiteral("Send the installer to Northwind IT"));
    for (int i = 0; i < 3; ++i)
        looktest::settle();
    looktest::picture(window->window.get(), QStringLiteral("tasks-sheet.png"));
}

TEST_F(TasksLook, RightToLeftAndLongLanguagesShowTheirTextsWhole)
{
    for (const char* tag : {"ar", "de"}) {
        SCOPED_TRACE(tag);
        const std::shared_ptr<const AppLocalizations> catalogue =
            app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QString::fromLatin1(tag)));
        en = catalogue;
        app_l10n::set(catalogue);
        l10n::applyToApplication(*catalogue);
        openAt460();
        shoot(QStringLiteral("l10n-%1-tasks.png").arg(QString::fromLatin1(tag)));
        window.reset();
    }
}

// An Arabic screen with English meeting titles: each row's second line reads right to left with the title set
// apart, and a title that fits on a line is never split across two (its words would change places).
TEST_F(TasksLook, AnArabicRowKeepsAMeetingTitleOnOneLine)
{
    addMeeting("m3", "Quarterly planning with Northwind", "2025-03-04T15:00:00Z",
               Json::array({item("Send the revised quote", {{"owner", "Priya Raghunathan"}, {"due_date", "2025-03-07"}})}));
    const std::shared_ptr<const AppLocalizations> catalogue = looktest::useLanguage(QStringLiteral("ar"));
    en = catalogue;
    openAt460();
    shoot(QStringLiteral("l10n-ar-tasks-titles.png"));
    auto* delegate = qobject_cast<TaskRowDelegate*>(screen->list()->itemDelegate());
    ASSERT_TRUE(delegate);
    for (int row = 0; row < screen->model()->rowCount(); ++row) {
        const QModelIndex index = screen->model()->index(row, 0);
        QStyleOptionViewItem option;
        option.initFrom(screen->list());
        option.rect = screen->list()->visualRect(index);
        option.direction = screen->list()->layoutDirection();
        option.font = screen->list()->font();
        option.widget = screen->list();
        const QString subtitle = index.data(TaskListModel::SubtitleRole).toString();
        const QString title = subtitle.mid(index.data(TaskListModel::MeetingStartRole).toInt(),
                                           index.data(TaskListModel::MeetingLengthRole).toInt());
        SCOPED_TRACE(subtitle.toStdString());
        ASSERT_FALSE(title.isEmpty());
        const QStringList lines = delegate->subtitleLines(option, index);
        QString normalised = title;
        normalised.replace(QLatin1Char(' '), QChar(0x00A0));
        bool whole = false;
        for (QString line : lines) {
            line.replace(QLatin1Char(' '), QChar(0x00A0));
            whole = whole || line.contains(normalised);
        }
        EXPECT_TRUE(whole) << lines.join(QLatin1Char('|')).toStdString();
    }
}

} // namespace
