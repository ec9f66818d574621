#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/people/people_ui.h"
#include "app/people/person_picker_sheet.h"
#include "app/people/person_picker_state.h"
#include "app/common/app_l10n.h"
#include "platform/async.h"
#include "toolkit/layers.h"
#include "toolkit/sheet_row.h"

#include "app/l10n/gen/app_localizations.h"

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
        PersonPickerSheet* sheet = nullptr;
        test::spinUntil([&] { return (sheet = window->window->findChild<PersonPickerSheet*>()) != nullptr; });
        return sheet;
    }
    QStringList optionTitles(PersonPickerSheet* sheet) const
    {
        QStringList out;
        for (toolkit::SheetRow* row : sheet->findChildren<toolkit::SheetRow*>())
            out << row->objectName() + QLatin1Char(':') + row->text();
        return out;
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
    QTest::mouseClick(sheet->findChildren<toolkit::SheetRow*>()[0], Qt::LeftButton);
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

} // namespace
