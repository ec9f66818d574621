#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/people/page_rows.h"
#include "app/people/people_ui.h"
#include "app/people/person_picker_sheet.h"
#include "app/people/person_picker_state.h"
#include "app/common/app_l10n.h"
#include "platform/async.h"
#include "toolkit/layers.h"
#include "toolkit/sheet_row.h"

#include "app/l10n/gen/app_localizations.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using apitest::Reply;
using apitest::Request;

Json person(const char* id, const char* name, int met = 0, Json email = nullptr)
{
    return {{"id", id}, {"name", name}, {"meet_count", met}, {"email", email}};
}

class Picker : public apitest::ApiTest
{
protected:
    Picker()
    {
        signedIn();
        app_l10n::set(en);
        backend.on("GET", "/api/people").handle([this](Request& r) {
            const QString q = r.queryValue(QStringLiteral("q"));
            queries << q;
            if (hold.contains(q))
                return Reply::json(200, {{"people", answers.value(q, Json::array())}}).held();
            if (failing.contains(q))
                return Reply::json(500, {{"error", "down"}});
            return Reply::json(200, {{"people", answers.value(q, Json::array())}});
        });
    }
    ~Picker() override
    {
        // A picker still open ends before the window goes, so that its choice lands here and not later.
        if (!closed && window->layers()->topLayer()) {
            window->layers()->closeAll();
            test::spinUntil([&] { return closed; });
        }
        window.reset();
        app_l10n::set(nullptr);
    }

    // Opens the picker over the window; the choice lands in `choice` when it closes.
    PersonPickerSheet* open(const QString& title, const QString& initial = {}, std::optional<QString> suggestion = {})
    {
        closed = false;
        detach([](Picker* self, QString t, QString i, std::optional<QString> s) -> QCoro::Task<> {
            QWidget* const over = self->window->window.get();
            self->choice = co_await people_ui::showPersonPicker(over, t, i, s);
            self->closed = true;
        }(this, title, initial, suggestion));
        // The one just opened, not one that is still going.
        PersonPickerSheet* sheet = nullptr;
        test::spinUntil([&] {
            for (PersonPickerSheet* shown : window->window->findChildren<PersonPickerSheet*>())
                if (toolkit::Layer::of(shown) && !toolkit::Layer::of(shown)->isClosing())
                    sheet = shown;
            return sheet != nullptr;
        });
        return sheet;
    }
    // The rows above the list, then the people in it.
    QStringList optionTitles(PersonPickerSheet* sheet) const
    {
        QStringList out;
        for (toolkit::SheetRow* row : sheet->findChildren<toolkit::SheetRow*>())
            out << row->objectName() + QLatin1Char(':') + row->text();
        for (const PageRow& row : sheet->people()->rows()->rows())
            out << row.name + QLatin1Char(':') + row.title;
        return out;
    }
    // A click on a person's row, brought into view first.
    static void clickPerson(PersonPickerSheet* sheet, int row)
    {
        PageRowList* list = sheet->people();
        list->showAtTop(row);
        const QRect at = list->visualRect(list->rows()->index(row));
        ASSERT_TRUE(list->viewport()->rect().contains(at.center())) << at.y();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
    }
    void type(PersonPickerSheet* sheet, const QString& text)
    {
        sheet->field()->clear();
        QTest::keyClicks(sheet->field(), text);
    }

    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")))};
    std::unique_ptr<screentest::ScreenWindow> window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
    QHash<QString, Json> answers;
    QStringList hold, failing, queries;
    std::optional<PersonChoice> choice;
    bool closed = false;
};

TEST_F(Picker, AnOlderSearchAnsweringLastIsDropped)
{
    answers["M"] = Json::array({person("p1", "Mo"), person("p2", "Maya"), person("p3", "Max")});
    answers["Ma"] = Json::array({person("p2", "Maya"), person("p3", "Max")});
    hold << "M";
    PersonPickerSheet* sheet = open("Who else was in the room?");
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->field(), "M");
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    QTest::keyClicks(sheet->field(), "a");
    ASSERT_TRUE(test::spinUntil([&] { return sheet->state()->results && sheet->state()->results->size() == 2; }));
    // The answer to "M" arrives after the one to "Ma": the list stays that of "Ma".
    backend.releaseHeld();
    const int searches = queries.size();
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 0; }));
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(searches, 3); // "", "M", "Ma"
    EXPECT_EQ(sheet->state()->results->size(), 2u);
    EXPECT_EQ(optionTitles(sheet), (QStringList{"pickerTypedName:Use “Ma”", "pickerPerson:Maya", "pickerPerson:Max"}));
}

// A search answers between the press on a person and the release: the release chooses the person pressed when the
// row under the pointer still shows them, and no one when it shows another person by then.
TEST_F(Picker, AClickThatASearchComesBetweenChoosesThePersonPressedOrNoOne)
{
    struct Case
    {
        const char* what;
        Json found; // the answer to "M", which comes between the press and the release
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {"another person at the pressed place", Json::array({person("p3", "Max"), person("p1", "Mo")}), std::nullopt},
        {"the same person at the pressed place", Json::array({person("p1", "Mo"), person("p3", "Max")}), QString("p1")},
    };
    answers[""] = Json::array({person("p1", "Mo"), person("p2", "Maya"), person("p3", "Max")});
    hold << "M";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers["M"] = c.found;
        choice.reset();
        PersonPickerSheet* sheet = open("Who else was in the room?");
        ASSERT_TRUE(sheet);
        QTest::keyClicks(sheet->field(), "M");
        ASSERT_TRUE(test::spinUntil([&] {
            auto* typed = sheet->findChild<QWidget*>("pickerTypedName");
            return backend.heldCount() == 1 && sheet->people()->rows()->rowCount() == 3 && typed && typed->isVisible();
        }));
        PageRowList* list = sheet->people();
        const QPoint at = list->visualRect(list->rows()->index(0)).center();
        ASSERT_TRUE(list->viewport()->rect().contains(at));
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);

        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return list->rows()->rowCount() == 2; }));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        if (c.chosen) {
            ASSERT_TRUE(test::spinUntil([&] { return closed; }));
            ASSERT_TRUE(choice);
            EXPECT_EQ(choice->id, c.chosen);
        } else {
            EXPECT_FALSE(toolkit::Layer::of(sheet)->isClosing());
            window->layers()->closeAll();
            ASSERT_TRUE(test::spinUntil([&] { return closed; }));
            EXPECT_FALSE(choice);
        }
    }
}

TEST_F(Picker, OffersTheSuggestionTheTypedNameAndThePeople)
{
    answers[""] = Json::array({person("p1", "Maya Chen", 3, "maya@example.com"), person("p2", "Ola")});
    answers["maya chen"] = Json::array({person("p1", "Maya Chen", 3, "maya@example.com")});
    PersonPickerSheet* sheet = open("Who is SPEAKER_02?", {}, QString("Jonas"));
    ASSERT_TRUE(test::spinUntil([&] { return sheet->state()->results.has_value(); }));
    EXPECT_EQ(sheet->findChild<QLabel*>("pickerTitle")->text(), "Who is SPEAKER_02?");
    EXPECT_EQ(optionTitles(sheet), (QStringList{"pickerSuggestion:Might be: Jonas", "pickerPerson:Maya Chen", "pickerPerson:Ola"}));

    // A listed name typed in other case: no new name; Enter still takes the typed text, without an id.
    type(sheet, "maya chen");
    ASSERT_TRUE(test::spinUntil([&] { return queries.last() == "maya chen" && sheet->state()->results->size() == 1; }));
    EXPECT_EQ(optionTitles(sheet), (QStringList{"pickerPerson:Maya Chen"}));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return closed; }));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->name, "maya chen");
    EXPECT_FALSE(choice->id);

    // A found person's row answers its id.
    sheet = open("Who else was in the room?");
    ASSERT_TRUE(test::spinUntil([&] { return sheet->state()->results.has_value(); }));
    clickPerson(sheet, 0);
    ASSERT_TRUE(test::spinUntil([&] { return closed; }));
    EXPECT_EQ(choice->name, "Maya Chen");
    EXPECT_EQ(choice->id, QString("p1"));
}

TEST_F(Picker, WithoutPeopleTheNoteGivesWayToTheTypedNameAndAFailureKeepsTheList)
{
    PersonPickerSheet* sheet = open("Who else was in the room?");
    ASSERT_TRUE(test::spinUntil([&] { return sheet->state()->results.has_value(); }));
    EXPECT_TRUE(sheet->findChild<QLabel*>("pickerEmpty")->isVisible());
    failing << "Ola";
    QTest::keyClicks(sheet->field(), "Ola");
    ASSERT_TRUE(test::spinUntil([&] { return sheet->state()->error.has_value(); }));
    EXPECT_EQ(sheet->findChild<QLabel*>("pickerError")->text(), en->peoplePickerCouldNotLoad());
    EXPECT_FALSE(sheet->findChild<QLabel*>("pickerEmpty")->isVisible());
    EXPECT_EQ(optionTitles(sheet), (QStringList{"pickerTypedName:Use “Ola”"}));
    // Enter with nothing typed does nothing; Esc dismisses without a choice.
    type(sheet, "  ");
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed);
    window->layers()->topLayer()->dismiss();
    ASSERT_TRUE(test::spinUntil([&] { return closed; }));
    EXPECT_FALSE(choice);
}

// However many people the backend finds, the sheet holds a few widgets, not one per person; a click on a row
// far down the list picks that person, the arrows go from the field through the typed name into the list and
// back, and Enter picks the row they reached. Right to left, the rows mirror: the letter stands at the right.
TEST_F(Picker, ThousandsOfPeopleArePaintedFromOneListAndPickedByClickOrKeyboard)
{
    constexpr int kPeople = 3000;
    Json many = Json::array();
    std::vector<std::string> ids, names;
    for (int i = 0; i < kPeople; ++i) {
        ids.push_back("p" + std::to_string(i));
        names.push_back("Person " + std::to_string(i));
    }
    for (int i = 0; i < kPeople; ++i)
        many.push_back(person(ids[std::size_t(i)].c_str(), names[std::size_t(i)].c_str(), i % 5, "someone@example.com"));
    answers[""] = many;
    answers["Pers"] = many;

    // The widget the keys go to: the window's focus, whether or not the window system made it active.
    const auto focused = [this] { return window->window->focusWidget(); };
    // A new picker with "Pers" typed, once its typed name and its people show.
    const auto openWithPers = [&]() -> PersonPickerSheet* {
        PersonPickerSheet* opened = open("Who else was in the room?");
        if (!opened)
            return nullptr;
        QTest::keyClicks(opened->field(), "Pers");
        const bool shown = test::spinUntil([&] {
            auto* typed = opened->findChild<QWidget*>("pickerTypedName");
            return queries.last() == "Pers" && opened->people()->rows()->rowCount() == kPeople && typed && typed->isVisible();
        });
        return shown ? opened : nullptr;
    };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        QApplication::setLayoutDirection(direction);
        window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        PersonPickerSheet* sheet = open("Who else was in the room?");
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(test::spinUntil([&] { return sheet->people()->rows()->rowCount() == kPeople; }));
        QCoreApplication::processEvents();
        EXPECT_LT(sheet->findChildren<QWidget*>().size(), 40);
        EXPECT_TRUE(sheet->people()->isVisible());
        EXPECT_GT(sheet->people()->viewport()->height(), 200);

        // The first row's letter at the leading edge: left, or right when right to left.
        const QModelIndex top = sheet->people()->rows()->index(0);
        // The list lays its rows out a batch at a time; the first row answers for its place once it has been.
        ASSERT_TRUE(test::spinUntil([&] { return sheet->people()->indexAt(QPoint(8, 8)) == top; }));
        const QRect first = sheet->people()->visualRect(top);
        const QImage shown = sheet->people()->viewport()->grab(first).toImage();
        const auto accentIn = [&](int from, int to) {
            int n = 0;
            for (int x = from; x < to; ++x)
                for (int y = 0; y < shown.height(); ++y) {
                    const QColor c = shown.pixelColor(x, y);
                    n += c.blue() > c.red() + 60 ? 1 : 0;
                }
            return n;
        };
        const int left = accentIn(0, shown.width() / 4), right = accentIn(shown.width() * 3 / 4, shown.width());
        ASSERT_GT(shown.width(), 300);
        if (direction == Qt::LeftToRight)
            EXPECT_GT(left, 4 * (right + 1)) << left << " " << right;
        else
            EXPECT_GT(right, 4 * (left + 1)) << left << " " << right;

        clickPerson(sheet, 2345);
        ASSERT_TRUE(test::spinUntil([&] { return closed; }));
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->name, "Person 2345");
        EXPECT_EQ(choice->id, QString("p2345"));

        // Down from the field: the typed name, then the list's first person, its second; Up back out of the list.
        sheet = openWithPers();
        ASSERT_TRUE(sheet);
        ASSERT_EQ(focused(), sheet->field());
        QTest::keyClick(focused(), Qt::Key_Down);
        ASSERT_TRUE(focused());
        EXPECT_EQ(focused()->objectName(), "pickerTypedName");
        QTest::keyClick(focused(), Qt::Key_Down);
        EXPECT_EQ(focused(), sheet->people());
        EXPECT_EQ(sheet->people()->currentIndex().row(), 0);
        QTest::keyClick(focused(), Qt::Key_Up);
        EXPECT_EQ(focused()->objectName(), "pickerTypedName");
        QTest::keyClick(focused(), Qt::Key_Up);
        EXPECT_EQ(focused(), sheet->field());
        QTest::keyClick(focused(), Qt::Key_Down);
        QTest::keyClick(focused(), Qt::Key_Down);
        QTest::keyClick(focused(), Qt::Key_Down);
        EXPECT_EQ(sheet->people()->currentIndex().row(), 1);
        QTest::keyClick(focused(), Qt::Key_Return);
        ASSERT_TRUE(test::spinUntil([&] { return closed; }));
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->name, "Person 1");
        EXPECT_EQ(choice->id, QString("p1"));

        // Enter on the typed name takes it as typed.
        sheet = openWithPers();
        ASSERT_TRUE(sheet);
        QTest::keyClick(focused(), Qt::Key_Down);
        QTest::keyClick(focused(), Qt::Key_Return);
        ASSERT_TRUE(test::spinUntil([&] { return closed; }));
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->name, "Pers");
        EXPECT_FALSE(choice->id);
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
