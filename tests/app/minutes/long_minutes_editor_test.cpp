// test-env: xvfb
// The minutes editor on minutes of 3,000 key points, in a real window: it makes the fields of the rows on
// screen only, a click on a far key point and the typing there change exactly that point in what is saved, rows
// are added and removed at the end and in the middle, and what is typed survives the list scrolling away from it.
#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/common/app_l10n.h"
#include "app/minutes/edit_minutes_screen.h"
#include "app/minutes/edit_minutes_screen_state.h"

#include "app/l10n/gen/app_localizations.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using apitest::Reply;
using apitest::Request;

constexpr int kKeyPoints = 3000;
const QString kSave = QStringLiteral("/api/meetings/m1/minutes");

// Key points of one to several lines, each one's text its own.
Json keyPoints()
{
    Json points = Json::array();
    for (int i = 0; i < kKeyPoints; ++i) {
        std::string text = "Point " + std::to_string(i) + ": the budget";
        for (int more = 0; more < i % 4; ++more)
            text += ", and the hiring plan for the next quarter waits for the numbers from finance";
        points.push_back(text);
    }
    return points;
}

Json longMinutes()
{
    return {{"summary", "A long planning meeting."},
            {"key_points", keyPoints()},
            {"decisions", {"Ship after QA", "Hire in May", "Keep the price"}},
            {"action_items",
             {{{"task", "Send the numbers"}, {"owner", "Maya"}, {"due", "Friday"}},
              {{"task", "Book the room"}, {"owner", "Unassigned"}},
              {{"task", "Write the plan"}, {"owner", "Ravi"}, {"due", "May"}}}}};
}

class LongMinutesEditor : public apitest::ApiTest
{
protected:
    LongMinutesEditor()
    {
        signedIn();
        app_l10n::set(en);
        backend.on("PATCH", kSave).handle([](Request& r) { return Reply::json(200, {{"id", "m1"}, {"summary_json", r.json()}}); });
    }
    ~LongMinutesEditor() override
    {
        home.reset();
        app_l10n::set(nullptr);
    }

    void open(const Json& minutes = longMinutes())
    {
        home->window->resize(460, 900);
        editor = new EditMinutesScreen(QStringLiteral("m1"), minutes);
        pageTask = home->nav->push(editor);
        ASSERT_TRUE(test::spinUntil([&] { return editor->isVisible(); }));
        // Clicks give the keyboard's focus, and Tab moves it, in the active window.
        home->window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(home->window.get()));
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    QScrollBar* bar() const { return editor->findChild<QScrollArea*>()->verticalScrollBar(); }
    // Drags the list to a part of its length, as the scroll bar's thumb does.
    void scrollTo(double part)
    {
        bar()->setValue(int(bar()->maximum() * part));
        settle();
    }
    // The widget of that name, shown inside the list's view.
    template <typename W>
    W* onScreen(const QString& name) const
    {
        for (W* widget : editor->findChildren<W*>(name)) {
            QWidget* view = editor->findChild<QScrollArea*>()->viewport();
            const QRect at(widget->mapTo(view, QPoint(0, 0)), widget->size());
            if (widget->isVisible() && view->rect().intersects(at))
                return widget;
        }
        return nullptr;
    }
    // The key points whose fields show in the list's view, by index.
    std::vector<int> keyPointsOnScreen() const
    {
        std::vector<int> shown;
        for (QTextEdit* field : editor->findChildren<QTextEdit*>()) {
            const QString name = field->objectName();
            if (name.startsWith(QLatin1String("keyPoint:")) && onScreen<QTextEdit>(name))
                shown.push_back(name.section(QLatin1Char(':'), 1).toInt());
        }
        std::sort(shown.begin(), shown.end());
        return shown;
    }
    // Clicks into the text of a field, as a user does before typing.
    static void clickInto(QTextEdit* field)
    {
        QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, field->viewport()->rect().center());
        QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    }
    Json save()
    {
        const int before = backend.count("PATCH", kSave);
        QTest::mouseClick(editor->findChild<QToolButton*>(QStringLiteral("save")), Qt::LeftButton);
        EXPECT_TRUE(test::spinUntil([&] { return backend.count("PATCH", kSave) > before; }));
        return backend.requestsTo("PATCH", kSave).last().json();
    }

    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")))};
    std::unique_ptr<screentest::ScreenWindow> home = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
    EditMinutesScreen* editor = nullptr;
    QCoro::Task<QVariant> pageTask;
};

TEST_F(LongMinutesEditor, MakesTheFieldsOfTheRowsOnScreenOnlyWhereverItScrolls)
{
    open();
    for (const double part : {0.0, 0.5, 1.0, 0.25}) {
        SCOPED_TRACE(part);
        scrollTo(part);
        // A screen of rows and half a screen around them, never a widget per key point.
        EXPECT_LT(editor->findChildren<QTextEdit*>().size(), 120);
        EXPECT_LT(editor->findChildren<QWidget*>().size(), 1500);
        // The view is filled with key points, in order, each showing its own text whole.
        const std::vector<int> shown = keyPointsOnScreen();
        // At the end, the decisions and the action items take most of the view.
        ASSERT_GE(shown.size(), part == 1.0 ? 3u : 8u);
        EXPECT_EQ(shown.back() - shown.front() + 1, int(shown.size()));
        for (const int index : shown) {
            auto* field = onScreen<QTextEdit>(QStringLiteral("keyPoint:%1").arg(index));
            EXPECT_EQ(field->toPlainText(), editor->state()->draft.keyPoints[index]);
            EXPECT_GE(field->viewport()->height(), int(field->document()->size().height())) << index;
        }
    }
    // The rows lie one below the other without overlapping.
    QWidget* previous = nullptr;
    for (const int index : keyPointsOnScreen()) {
        QWidget* row = onScreen<QTextEdit>(QStringLiteral("keyPoint:%1").arg(index))->parentWidget();
        if (previous)
            EXPECT_LT(previous->geometry().bottom(), row->geometry().top()) << index;
        previous = row;
    }
}

TEST_F(LongMinutesEditor, AClickOnAFarKeyPointAndTypingThereChangesExactlyThatPointInTheSavedMinutes)
{
    open();
    scrollTo(0.7);
    const std::vector<int> shown = keyPointsOnScreen();
    ASSERT_FALSE(shown.empty());
    const int index = shown[shown.size() / 2];
    ASSERT_GT(index, 1000);
    auto* field = onScreen<QTextEdit>(QStringLiteral("keyPoint:%1").arg(index));
    clickInto(field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" (checked)"));

    Json expected = keyPoints();
    expected[std::size_t(index)] = expected[std::size_t(index)].get<std::string>() + " (checked)";
    EXPECT_EQ(save()["key_points"], expected);
}

TEST_F(LongMinutesEditor, TextTypedSurvivesTheListScrollingAwayAndBackAndKeepsItsUndo)
{
    open();
    auto* first = onScreen<QTextEdit>(QStringLiteral("keyPoint:1"));
    ASSERT_TRUE(first);
    clickInto(first);
    QTest::keyClicks(first, QStringLiteral(" typed"));
    const QString typed = editor->state()->draft.keyPoints[1];
    EXPECT_TRUE(typed.endsWith(QLatin1String(" typed")));

    // Away and back with the field still being typed in: the same field, its text and its undo.
    scrollTo(1.0);
    EXPECT_FALSE(onScreen<QTextEdit>(QStringLiteral("keyPoint:1")));
    scrollTo(0.0);
    EXPECT_EQ(onScreen<QTextEdit>(QStringLiteral("keyPoint:1")), first);
    EXPECT_EQ(first->toPlainText(), typed);
    QTest::keyClick(first, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(first->toPlainText(), QString::fromStdString(keyPoints()[1].get<std::string>()));
    QTest::keyClicks(first, QStringLiteral(" typed"));

    // Typing moves on to a far point: the first one's row leaves the screen and comes back with its text.
    scrollTo(0.5);
    const std::vector<int> shown = keyPointsOnScreen();
    ASSERT_FALSE(shown.empty());
    const int far = shown.front();
    clickInto(onScreen<QTextEdit>(QStringLiteral("keyPoint:%1").arg(far)));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" too"));
    scrollTo(0.0);
    EXPECT_EQ(onScreen<QTextEdit>(QStringLiteral("keyPoint:1"))->toPlainText(), typed);

    // Saved with the far field still open.
    Json expected = keyPoints();
    expected[1] = typed.toStdString();
    expected[std::size_t(far)] = expected[std::size_t(far)].get<std::string>() + " too";
    EXPECT_EQ(save()["key_points"], expected);
}

// Rows added and removed at the end and in the middle of each list; the rows after a removed one take its place.
TEST_F(LongMinutesEditor, AddsAndRemovesRowsAtTheEndAndInTheMiddle)
{
    struct Case
    {
        const char* name;
        const char* list; // "keyPoint", "decision" or "action"
        int remove;       // the index to remove; -1 adds a row and types into it
    };
    const Case cases[] = {
        {"a key point in the middle", "keyPoint", 1500},
        {"the last key point", "keyPoint", kKeyPoints - 1},
        {"the first key point", "keyPoint", 0},
        {"a new key point", "keyPoint", -1},
        {"a decision in the middle", "decision", 1},
        {"a new decision", "decision", -1},
        {"an action in the middle", "action", 1},
        {"the last action", "action", 2},
        {"a new action", "action", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.reset();
        home = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        open();
        Json expected = longMinutes();
        const std::string list = c.list;
        const std::string key = list == "keyPoint" ? "key_points" : list == "decision" ? "decisions" : "action_items";
        const QString field = list == "action" ? QStringLiteral("task") : QString::fromStdString(list);
        Json& entries = expected[key];
        if (c.remove >= 0) {
            // Scrolled to the row, its remove button clicked.
            const int count = int(entries.size());
            scrollTo(list == "keyPoint" ? double(c.remove) / count : 1.0);
            for (int step = 0; step < 20 && !onScreen<QToolButton>(QStringLiteral("%1Remove:%2").arg(QString::fromStdString(list)).arg(c.remove)); ++step) {
                bar()->setValue(bar()->value() + bar()->pageStep() / 2 * (step < 10 ? 1 : -1));
                settle();
            }
            auto* remove = onScreen<QToolButton>(QStringLiteral("%1Remove:%2").arg(QString::fromStdString(list)).arg(c.remove));
            ASSERT_TRUE(remove);
            QTest::mouseClick(remove, Qt::LeftButton);
            settle();
            entries.erase(entries.begin() + c.remove);
            // The row after it now shows the next entry under the removed one's number.
            if (c.remove < count - 1) {
                auto* next = onScreen<QTextEdit>(QStringLiteral("%1:%2").arg(field).arg(c.remove));
                ASSERT_TRUE(next);
                const Json& text = list == "action" ? entries[std::size_t(c.remove)]["task"] : entries[std::size_t(c.remove)];
                EXPECT_EQ(next->toPlainText().toStdString(), text.get<std::string>());
            }
        } else {
            const char* add = list == "keyPoint" ? "addKeyPoint" : list == "decision" ? "addDecision" : "addAction";
            QTest::mouseClick(editor->findChild<QToolButton*>(QString::fromLatin1(add)), Qt::LeftButton);
            settle();
            // The new row is shown, ready for its text.
            auto* added = onScreen<QTextEdit>(QStringLiteral("%1:%2").arg(field).arg(entries.size()));
            ASSERT_TRUE(added);
            EXPECT_EQ(QApplication::focusWidget(), added);
            QTest::keyClicks(added, QStringLiteral("Added"));
            if (list == "action")
                entries.push_back({{"task", "Added"}, {"owner", nullptr}, {"due", nullptr}});
            else
                entries.push_back("Added");
        }
        // Owners are sent as null while unassigned and dues as null when blank.
        for (Json& action : expected["action_items"]) {
            if (action["owner"] == "Unassigned")
                action["owner"] = nullptr;
            if (!action.contains("due"))
                action["due"] = nullptr;
        }
        const Json saved = save();
        EXPECT_EQ(saved["key_points"], expected["key_points"]);
        EXPECT_EQ(saved["decisions"], expected["decisions"]);
        EXPECT_EQ(saved["action_items"], expected["action_items"]);
    }
}

// Tab from a row's last control goes on to the next row's first, which comes on screen for it.
TEST_F(LongMinutesEditor, TabGoesOnToTheNextRowBeyondTheScreen)
{
    open();
    scrollTo(0.4);
    const std::vector<int> shown = keyPointsOnScreen();
    ASSERT_FALSE(shown.empty());
    int index = shown.back();
    auto* remove = onScreen<QToolButton>(QStringLiteral("keyPointRemove:%1").arg(index));
    ASSERT_TRUE(remove);
    remove->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < 40; ++step) {
        QWidget* from = QApplication::focusWidget();
        ASSERT_TRUE(from);
        QTest::keyClick(from, Qt::Key_Tab);
        settle();
        QWidget* to = QApplication::focusWidget();
        ASSERT_TRUE(to);
        // Field, remove button, the next row's field, ...
        const QString expected = to->inherits("QTextEdit") ? QStringLiteral("keyPoint:%1").arg(++index)
                                                           : QStringLiteral("keyPointRemove:%1").arg(index);
        EXPECT_EQ(to->objectName(), expected);
        EXPECT_TRUE(onScreen<QWidget>(to->objectName())) << step;
        // A field takes Tab as text; its remove button goes on.
        if (to->inherits("QTextEdit"))
            onScreen<QToolButton>(QStringLiteral("keyPointRemove:%1").arg(index))->setFocus(Qt::TabFocusReason);
    }
    // And back.
    QWidget* from = QApplication::focusWidget();
    QTest::keyClick(from, Qt::Key_Backtab);
    settle();
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("keyPoint:%1").arg(index));
}

} // namespace
