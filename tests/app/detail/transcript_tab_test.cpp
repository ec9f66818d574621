#include "app/detail/meeting_page_fixture.h"

#include "app/detail/minutes_tab.h"
#include "app/people/participants_row.h"
#include "toolkit/chip_flow.h"
#include "app/people/person_picker_sheet.h"
#include "app/people/person_picker_state.h"
#include "app/backend/preference_keys.h"
#include "app/common/output_languages.h"
#include "app/common/screen_factory.h"
#include "toolkit/layers.h"
#include "toolkit/navigator.h"
#include "toolkit/sheet_row.h"

#include "app/l10n/gen/app_localizations.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using apitest::Reply;
using apitest::Request;

Json seg(const char* speaker, double start, double end, const char* text)
{
    return {{"speaker", speaker}, {"start", start}, {"end", end}, {"text", text}};
}

Json meetingRecord()
{
    return {
        {"id", "m1"},
        {"status", "ready"},
        {"title", "Weekly product sync"},
        {"started_at", "2025-03-04T09:30:00Z"},
        {"duration_sec", 90},
        {"has_audio", false},
        {"speaker_names", {{"SPEAKER_00", "Priya"}, {"SPEAKER_01", "Maya"}}},
        {"auto_labels", {"SPEAKER_00"}},
        {"voice_suggestions", {{"SPEAKER_02", "Jonas"}}},
        {"marks", {30, 75, "x"}},
        {"summary_json", {{"summary", "We moved the release."}}},
        {"transcript_json",
         {{"segments",
           {seg("SPEAKER_00", 0, 30, "Okay, beta feedback first."),
            seg("SPEAKER_01", 30, 60, "Let's put export right next to share."),
            seg("SPEAKER_02", 60, 75, "I will order the translated screenshots."),
            seg("SPEAKER_00", 75, 90, "Good, that's everything for today.")}}}},
    };
}

// Records the person pages the screens ask for instead of making them.
class PersonPages final : public ScreenFactory
{
public:
    toolkit::Page* person(const QString& personId, std::optional<QString> name) override
    {
        asked << personId + QLatin1Char('|') + name.value_or(QString());
        return new toolkit::Page;
    }
    QStringList asked;
};

class Transcript : public detailtest::MeetingPageTest
{
protected:
    Transcript()
    {
        serve(meetingRecord());
        // The reader wants meetings as written: no translation comes to change the transcript under the test.
        preference_keys::kPreferredLanguage.set(output_languages::kOriginalLanguage, *prefs);
    }
    ~Transcript() override { ScreenFactory::setInstance(nullptr); }

    int loads() const { return backend.count("GET", "/api/meetings/m1"); }

    void open(std::optional<Json> focus = std::nullopt)
    {
        MeetingPageTest::open(std::move(focus));
        tab = page->findChild<TranscriptTab*>();
        row = page->findChild<ParticipantsRow*>();
        ASSERT_TRUE(tab);
        ASSERT_TRUE(row);
    }
    void showTranscript()
    {
        page->tabs()->setCurrentWidget(tab);
        ASSERT_TRUE(test::spinUntil([&] { return tab->isVisible() && tab->segmentRect(0).height() > 0; }));
    }
    template <typename T>
    T* waitFor(const char* name)
    {
        // Layers that closed may still wait for their deletion: only one in a layer still open counts.
        T* found = nullptr;
        test::spinUntil([&] {
            for (T* candidate : home->window->findChildren<T*>(QString::fromLatin1(name))) {
                const toolkit::Layer* layer = toolkit::Layer::of(candidate);
                if (candidate->isVisible() && (!layer || !layer->isClosing()))
                    found = candidate;
            }
            return found != nullptr;
        });
        return found;
    }
    void clickRow(const char* name)
    {
        auto* target = waitFor<toolkit::SheetRow>(name);
        ASSERT_TRUE(target) << name;
        QTest::mouseClick(target, Qt::LeftButton);
    }
    static void clickListRow(QAbstractItemView* list, int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    }
    void longPress(int segment)
    {
        const QPoint at = tab->segmentRect(segment).center();
        QContextMenuEvent press(QContextMenuEvent::Mouse, at, tab->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(tab->viewport(), &press);
    }
    PersonPickerSheet* picker()
    {
        PersonPickerSheet* sheet = waitFor<PersonPickerSheet>("personPicker");
        if (sheet)
            test::spinUntil([&] { return sheet->state()->results.has_value(); });
        return sheet;
    }
    // The participants row's chips of this kind ("speakerChip" or "personChip"), in their order.
    QList<QModelIndex> chips(const char* kind) const
    {
        QList<QModelIndex> out;
        const ParticipantChipModel* model = row->chips();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r).data(ParticipantChipModel::KindRole).toString() == QLatin1String(kind))
                out << model->index(r);
        return out;
    }
    QStringList chipTexts() const
    {
        QStringList out;
        for (int r = 0; r < row->chips()->rowCount(); ++r)
            out << row->chips()->index(r).data().toString();
        return out;
    }
    // A click in the middle of the chip, where the row paints it.
    void clickChip(const QModelIndex& chip)
    {
        QTest::mouseClick(row->chipFlow()->viewport(), Qt::LeftButton, {}, row->chipFlow()->visualRect(chip).center());
    }
    static int trail(const QModelIndex& chip) { return chip.data(ParticipantChipModel::TrailRole).toInt(); }

    TranscriptTab* tab = nullptr;
    ParticipantsRow* row = nullptr;
};

TEST_F(Transcript, ListsSegmentsWithStarsCardsAndTheHint)
{
    open();
    EXPECT_EQ(tab->transcript()->rowCount(), 1) << "drawn only once its tab shows";
    showTranscript();
    TranscriptModel* model = tab->transcript();
    ASSERT_EQ(model->rowCount(), 5);
    EXPECT_EQ(model->index(0).data().toString(), en->transcriptHintRename()) << "no seek hint without audio";
    QStringList names, times;
    QList<bool> stars, cards;
    for (int i = 1; i < 5; ++i) {
        names << model->index(i).data(TranscriptModel::NameRole).toString();
        times << model->index(i).data(TranscriptModel::TimeRole).toString();
        stars << model->index(i).data(TranscriptModel::MarkedRole).toBool();
        cards << model->index(i).data(TranscriptModel::PastelRole).toBool();
    }
    EXPECT_EQ(names, (QStringList{"Priya", "Maya", "SPEAKER_02", "Priya"}));
    EXPECT_EQ(times, (QStringList{"0:00", "0:30", "1:00", "1:15"}));
    // 30 s lies on the boundary of the first two: the earlier; 75 s on that of the last two: the earlier again.
    EXPECT_EQ(stars, (QList<bool>{true, false, true, false}));
    EXPECT_EQ(cards, (QList<bool>{true, true, true, true})) << "pastel cards when the preference is absent";
    EXPECT_EQ(model->index(3).data(TranscriptModel::ColorRole).value<QColor>().rgba(), 0xFF0D9488);

    // The participants row: every speaker, the hint for the unnamed one, the automatic name's question mark.
    ASSERT_TRUE(test::spinUntil([&] { return row->participants().has_value(); }));
    EXPECT_EQ(chipTexts(), (QStringList{"Priya", "Maya", "SPEAKER_02"}));
    EXPECT_TRUE(row->findChild<QLabel*>("participantsHint")->isVisibleTo(row));
    EXPECT_EQ(trail(chips("speakerChip")[0]), int(ParticipantChipModel::Trail::Question));
    EXPECT_EQ(trail(chips("speakerChip")[1]), int(ParticipantChipModel::Trail::Edit));
    EXPECT_TRUE(chips("speakerChip")[2].data(ParticipantChipModel::UnnamedRole).toBool());
}

TEST_F(Transcript, WithPastelOffOnlyTheHighlightedSegmentHasACard)
{
    prefs->setBool(QStringLiteral("speaker_pastel"), false);
    open();
    showTranscript();
    const int plain = tab->segmentRect(1).height();
    page->state()->onAudioPosition(std::chrono::milliseconds(31'000));
    EXPECT_EQ(page->state()->playingSegment, 1);
    EXPECT_TRUE(tab->transcript()->index(2).data(TranscriptModel::HighlightRole).toBool());
    EXPECT_FALSE(tab->transcript()->index(2).data(TranscriptModel::PastelRole).toBool());
    ASSERT_TRUE(test::spinUntil([&] { return tab->segmentRect(1).height() > plain; })) << "the card's padding";
    // The list follows the position without scrolling itself.
    EXPECT_EQ(tab->verticalScrollBar()->value(), 0);
}

TEST_F(Transcript, ATapOnANameRenamesTheSpeakerEverywhere)
{
    open();
    showTranscript();
    const int before = loads();
    QTest::mouseClick(tab->viewport(), Qt::LeftButton, {}, tab->nameRect(2).center());
    PersonPickerSheet* sheet = picker();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLabel*>("pickerTitle")->text(), "Who is SPEAKER_02?");
    EXPECT_EQ(sheet->findChild<toolkit::SheetRow*>("pickerSuggestion")->text(), "Might be: Jonas");
    QTest::keyClicks(sheet->field(), "Jonas Berg");
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return record()["speaker_names"].value("SPEAKER_02", "") == "Jonas Berg"; }));
    ASSERT_TRUE(test::spinUntil([&] {
        return loads() > before && tab->transcript()->index(3).data(TranscriptModel::NameRole) == "Jonas Berg";
    }));
    // The row asks for its participants again and shows the new name without the hint.
    ASSERT_TRUE(test::spinUntil([&] { return chipTexts() == QStringList({"Priya", "Maya", "Jonas Berg"}); }))
        << chipTexts().join('|').toStdString();
    EXPECT_FALSE(row->findChild<QLabel*>("participantsHint")->isVisibleTo(row));
    EXPECT_TRUE(home->messages.isEmpty());

    // A refusal says so and changes nothing.
    backend.on("PATCH", "/api/meetings/m1").next(500, {{"error", "down"}});
    QTest::mouseClick(tab->viewport(), Qt::LeftButton, {}, tab->nameRect(1).center());
    sheet = picker();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field()->text(), "Maya");
    sheet->field()->selectAll();
    QTest::keyClicks(sheet->field(), "Maja");
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return home->messages.size() == 1; }));
    EXPECT_EQ(home->messages.last(), en->couldNotSaveName());
    EXPECT_EQ(record()["speaker_names"]["SPEAKER_01"], "Maya");
}

TEST_F(Transcript, ConfirmingAnAutomaticNameSavesItAgain)
{
    open();
    ASSERT_TRUE(test::spinUntil([&] { return row->participants().has_value(); }));
    // "No — someone else" names the speaker instead.
    clickChip(chips("speakerChip")[0]);
    clickRow("noSomeoneElse");
    PersonPickerSheet* sheet = picker();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLabel*>("pickerTitle")->text(), "Who is SPEAKER_00?");
    QTest::keyClick(home->layers()->topLayer(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return home->layers()->layerCount() == 0; }));
    EXPECT_EQ(backend.count("PATCH", "/api/meetings/m1"), 0);

    // "Yes" saves the name again, and the chip no longer asks.
    clickChip(chips("speakerChip")[0]);
    clickRow("yesThisIs");
    ASSERT_TRUE(test::spinUntil([&] { return home->messages.size() == 1; }));
    EXPECT_EQ(home->messages.last(), en->speakerConfirmed("Priya"));
    const QList<Request> patches = backend.requestsTo("PATCH", "/api/meetings/m1");
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches[0].json(), Json({{"speaker_names", {{"SPEAKER_00", "Priya"}}}}));
    EXPECT_EQ(trail(chips("speakerChip")[0]), int(ParticipantChipModel::Trail::Edit));
}

TEST_F(Transcript, FixingASegmentsWordsReloadsThePage)
{
    open();
    showTranscript();
    // The text unchanged sends nothing.
    longPress(1);
    EXPECT_EQ(waitFor<QLabel>("segmentQuote")->text(), "“Let's put export right next to share.”");
    clickRow("fixTheWords");
    auto* form = waitFor<QWidget>("fixWordsForm");
    ASSERT_TRUE(form);
    QTest::mouseClick(form->findChild<QPushButton*>("save"), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return home->layers()->layerCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("PATCH", "/api/meetings/m1/segments/1"), 0);

    const int before = loads();
    longPress(1);
    clickRow("fixTheWords");
    form = waitFor<QWidget>("fixWordsForm");
    auto* field = form->findChild<QPlainTextEdit*>("field");
    field->setPlainText("  Let's put export next to share.  ");
    QTest::mouseClick(form->findChild<QPushButton*>("save"), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return home->messages.size() == 1; }))
        << backend.count("PATCH", "/api/meetings/m1/segments/1") << " " << home->layers()->layerCount();
    EXPECT_EQ(home->messages.last(), en->fixed());
    EXPECT_GT(loads(), before) << "the page loaded again before saying so";
    EXPECT_EQ(record()["transcript_json"]["segments"][1]["text"], "Let's put export next to share.");
    EXPECT_EQ(tab->transcript()->index(2).data().toString(), "Let's put export next to share.");
}

// The words fixed are those shown, as the minutes editor saves the minutes shown; the page then shows its own
// transcript with them, not the translation made before the fix.
TEST_F(Transcript, FixingWordsWhileATranslationShowsShowsTheFixedWords)
{
    open();
    showTranscript();
    // The page's own look at the preferred language is over before the user chooses one.
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->autoLanguageTried; }));
    test::await(page->state()->chooseLanguage(QStringLiteral("German")));
    ASSERT_TRUE(page->state()->translation.has_value());
    ASSERT_TRUE(test::spinUntil([&] {
        return tab->transcript()->index(2).data().toString() == "[German] Let's put export right next to share.";
    }));

    longPress(1);
    clickRow("fixTheWords");
    auto* form = waitFor<QWidget>("fixWordsForm");
    ASSERT_TRUE(form);
    auto* field = form->findChild<QPlainTextEdit*>("field");
    EXPECT_EQ(field->toPlainText(), "[German] Let's put export right next to share.");
    field->setPlainText("Export gleich neben Teilen.");
    QTest::mouseClick(form->findChild<QPushButton*>("save"), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return home->messages.size() == 1; }));
    EXPECT_EQ(home->messages.last(), en->fixed());
    EXPECT_EQ(record()["transcript_json"]["segments"][1]["text"], "Export gleich neben Teilen.");
    EXPECT_FALSE(page->state()->translation.has_value());
    EXPECT_EQ(tab->transcript()->index(2).data().toString(), "Export gleich neben Teilen.");
    EXPECT_EQ(tab->transcript()->index(1).data().toString(), "Okay, beta feedback first.");
}

TEST_F(Transcript, SomeoneElseSaidASegment)
{
    open();
    showTranscript();
    longPress(2);
    clickRow("someoneElseSaidThis");
    auto* others = waitFor<QAbstractItemView>("otherSpeakers");
    ASSERT_TRUE(others);
    QStringList offered;
    for (int r = 0; r < others->model()->rowCount(); ++r)
        offered << others->model()->index(r, 0).data().toString();
    EXPECT_EQ(offered, (QStringList{"Priya", "Maya"}));
    clickListRow(others, 1);
    ASSERT_TRUE(test::spinUntil([&] { return home->messages.size() == 1; }));
    EXPECT_EQ(record()["transcript_json"]["segments"][2]["speaker"], "SPEAKER_01");
    EXPECT_EQ(tab->transcript()->index(3).data(TranscriptModel::NameRole).toString(), "Maya");

    // A refused fix says why (the page's snackbar line keeps "Fixed." in front of it).
    QStringList said;
    QObject::connect(page->state(), &DetailScreenState::message, page, [&](const QString& text) { said << text; });
    backend.on("PATCH", "/api/meetings/m1/segments/2").next(500, {{"detail", "x"}});
    longPress(2);
    clickRow("someoneElseSaidThis");
    others = waitFor<QAbstractItemView>("otherSpeakers");
    ASSERT_TRUE(others);
    clickListRow(others, 0);
    ASSERT_TRUE(test::spinUntil([&] { return said.size() == 1; }));
    EXPECT_EQ(said.last(), en->couldNotSaveFix());
    EXPECT_EQ(record()["transcript_json"]["segments"][2]["speaker"], "SPEAKER_01");
}


// The backend took a fix of the transcript or of a speaker's name: the page shows it as taken, also when the reload
// after the fix fails, and when a record asked for before the fix answers after that with what was there before.
// A record asked for after the fix shows what the backend holds by then.
TEST_F(Transcript, AFixTheBackendTookShowsWhenTheReloadAfterItFails)
{
    struct Fix
    {
        const char* name;
        // Makes the fix on the page, to its end.
        std::function<void()> make;
        // The part fixed, as the page shows it.
        std::function<QString()> shown;
        QString fixed;
        // What the page says once the fix is done; none for nothing.
        std::optional<QString> said;
        // The backend changes the part again later on, to this.
        std::function<void(Json&)> changeLater;
        QString later;
    };
    const auto secondWords = [this] { return tab->transcript()->index(2).data().toString(); };
    // The name at the third segment, in the transcript and on its speaker's chip.
    const auto thirdSpeaker = [this] {
        return tab->transcript()->index(3).data(TranscriptModel::NameRole).toString() + " / " + chipTexts().value(2);
    };
    const Fix fixes[] = {
        {"a segment's words",
         [this] { test::await(page->state()->fixSegment(1, QStringLiteral("Let's put export next to share."), std::nullopt)); },
         secondWords, "Let's put export next to share.", en->fixed(),
         [](Json& r) { r["transcript_json"]["segments"][1]["text"] = "Export goes beside share."; },
         "Export goes beside share."},
        {"a segment's speaker",
         [this] { test::await(page->state()->fixSegment(2, std::nullopt, QStringLiteral("SPEAKER_01"))); },
         [this] { return tab->transcript()->index(3).data(TranscriptModel::NameRole).toString(); }, "Maya", en->fixed(),
         [](Json& r) { r["transcript_json"]["segments"][2]["speaker"] = "SPEAKER_00"; }, "Priya"},
        {"a speaker's name", [this] { test::await(page->state()->renameSpeaker("SPEAKER_02", "Jonas Berg")); },
         thirdSpeaker, "Jonas Berg / Jonas Berg", std::nullopt,
         [](Json& r) { r["speaker_names"]["SPEAKER_02"] = "Jonas B."; }, "Jonas B. / Jonas B."},
        {"an automatic name confirmed", [this] { test::await(page->state()->confirmSpeaker("SPEAKER_00")); },
         [this] {
             const bool asks = trail(chips("speakerChip").value(0)) == int(ParticipantChipModel::Trail::Question);
             return QString(page->state()->autoLabels().contains("SPEAKER_00") ? "automatic" : "confirmed")
                    + (asks ? " / asks" : " / named");
         },
         "confirmed / named", en->speakerConfirmed("Priya"), [](Json& r) { r["auto_labels"] = {"SPEAKER_00"}; },
         "automatic / asks"},
    };
    const QString path = QStringLiteral("/api/meetings/m1");
    for (const bool olderAnswersLast : {false, true}) {
        for (const Fix& fix : fixes) {
            SCOPED_TRACE(std::string(fix.name) + (olderAnswersLast ? ", a record asked for before it answering last" : ""));
            home = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
            serve(meetingRecord());
            ASSERT_NO_FATAL_FAILURE(open());
            ASSERT_NO_FATAL_FAILURE(showTranscript());
            ASSERT_TRUE(test::spinUntil([&] { return row->participants().has_value(); }));
            std::shared_ptr<const bool> older;
            if (olderAnswersLast) {
                backend.on("GET", path).next(Reply::json(200, record()).held());
                older = test::leaveRunning(page->state()->load());
                ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
            }
            const int loadsBefore = loads();
            backend.on("GET", path).next(503, {{"error", "down"}});

            ASSERT_NO_FATAL_FAILURE(fix.make());
            ASSERT_TRUE(test::spinUntil([&] { return loads() > loadsBefore; })) << "the page loads again after the fix";
            if (older) {
                backend.releaseHeld();
                ASSERT_TRUE(test::spinUntil([&] { return *older; }));
            }
            ASSERT_TRUE(test::spinUntil([&] { return !page->state()->loading(); }));
            // The participants row's chips may still wait for the participants it asks for after a name.
            test::spinUntil([&] { return fix.shown() == fix.fixed; }, 2000);
            EXPECT_EQ(fix.shown().toStdString(), fix.fixed.toStdString());
            EXPECT_EQ(home->messages, fix.said ? QStringList{*fix.said} : QStringList());

            // A record asked for after the fix shows what the backend holds then.
            fix.changeLater(record());
            test::await(page->state()->load());
            test::spinUntil([&] { return fix.shown() == fix.later; }, 2000);
            EXPECT_EQ(fix.shown().toStdString(), fix.later.toStdString());
        }
    }
}

TEST_F(Transcript, RenamingAPersonToATakenNameOffersToCombineThem)
{
    // Ola is one of the user's people from another meeting.
    Json other = meetingRecord();
    other["id"] = "m2";
    other["speaker_names"] = {{"SPEAKER_00", "Ola"}};
    stateful->state().meetings["m2"] = {user, other, {}, 2};
    open();
    ASSERT_TRUE(test::spinUntil([&] { return row->participants() && row->participants()->size() == 2; }));
    // Maya is named and tied to a participant: her chip opens the speaker's actions.
    clickChip(chips("speakerChip")[1]);
    clickRow("personOptions");
    auto* actions = waitFor<QWidget>("personActions");
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->findChild<QLabel*>("personLine")->text(), "spoke as SPEAKER_01 · met 1×");
    clickRow("fixName");
    auto* form = waitFor<QWidget>("fixNameForm");
    ASSERT_TRUE(form);
    auto* field = form->findChild<QLineEdit*>("field");
    field->selectAll();
    QTest::keyClicks(field, "ola");
    QTest::keyClick(field, Qt::Key_Return);
    // The backend answers 409 with Ola's id: the question, then the merge of Maya into Ola.
    QPushButton* combine = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        if (!home->layers()->topLayer())
            return false;
        for (QPushButton* b : home->layers()->topLayer()->findChildren<QPushButton*>())
            if (b->text() == en->combineAction())
                combine = b;
        return combine != nullptr;
    }));
    QTest::mouseClick(combine, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] {
        for (const Request& r : backend.requests())
            if (r.method == "POST" && r.path.endsWith("/merge"))
                return true;
        return false;
    }));
    // After the merge Maya's label is Ola's in every meeting, and the row loaded its participants again.
    ASSERT_TRUE(test::spinUntil([&] { return record()["speaker_names"]["SPEAKER_01"] == "Ola"; }));
    ASSERT_TRUE(test::spinUntil([&] {
        for (const Json& p : *row->participants())
            if (p.value("speaker_label", "") == "SPEAKER_01")
                return p["person"]["name"] == "Ola";
        return false;
    }));
}

TEST_F(Transcript, APersonsPageOpensThroughTheAppsScreensAndTheRowReloadsAfter)
{
    auto pages = std::make_shared<PersonPages>();
    ScreenFactory::setInstance(pages);
    open();
    ASSERT_TRUE(test::spinUntil([&] { return row->participants() && row->participants()->size() == 2; }));
    QString mayaId;
    for (const Json& p : *row->participants())
        if (p.value("speaker_label", "") == "SPEAKER_01")
            mayaId = QString::fromStdString(p["person"]["id"].get<std::string>());
    ASSERT_FALSE(mayaId.isEmpty());
    const int depth = home->nav->depth();
    clickChip(chips("speakerChip")[1]);
    clickRow("personOptions");
    clickRow("openPage");
    ASSERT_TRUE(test::spinUntil([&] { return home->nav->depth() == depth + 1; }));
    EXPECT_EQ(pages->asked, QStringList{mayaId + "|Maya"});

    // Back from the person's page, the row asks for its participants again (a rename there shows here).
    const int before = backend.count("GET", "/api/meetings/m1/participants");
    home->nav->pop();
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("GET", "/api/meetings/m1/participants") > before; }));
}

TEST_F(Transcript, AddingAndRemovingSomeoneWhoDidNotSpeak)
{
    open();
    ASSERT_TRUE(test::spinUntil([&] { return row->participants().has_value(); }));
    // A refusal shows its message, as a removal's does, and adds no chip.
    backend.on("POST", "/api/meetings/m1/participants").next(409, {{"error", "Sam is in this meeting already."}});
    QTest::mouseClick(row->findChild<QPushButton*>("addParticipant"), Qt::LeftButton);
    PersonPickerSheet* refused = picker();
    ASSERT_TRUE(refused);
    QTest::keyClicks(refused->field(), "Sam");
    QTest::keyClick(refused->field(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return home->messages.size() == 1; }));
    EXPECT_EQ(home->messages.last(), "Sam is in this meeting already.");
    EXPECT_TRUE(chips("personChip").isEmpty());
    home->layers()->snackbars().hideCurrent();
    home->messages.clear();

    // A new name goes as a name alone.
    QTest::mouseClick(row->findChild<QPushButton*>("addParticipant"), Qt::LeftButton);
    PersonPickerSheet* sheet = picker();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLabel*>("pickerTitle")->text(), en->whoElseInRoom());
    QTest::keyClicks(sheet->field(), "Sam");
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return chips("personChip").size() == 1; }));
    EXPECT_EQ(backend.requestsTo("POST", "/api/meetings/m1/participants").last().json(), Json({{"name", "Sam"}}));
    EXPECT_EQ(chips("personChip")[0].data().toString(), "Sam");
    EXPECT_EQ(chips("personChip")[0].data(ParticipantChipModel::LeadRole).toInt(), int(ParticipantChipModel::Lead::Person));

    // Removing: a refusal shows its message and keeps the chip; someone already gone counts as removed.
    const QString samId = chips("personChip")[0].data(ParticipantChipModel::PersonIdRole).toString();
    const QString path = "/api/meetings/m1/participants/" + samId;
    backend.on("DELETE", path).next(403, {{"error", "Only the organiser can remove people."}});
    clickChip(chips("personChip")[0]);
    clickRow("remove");
    ASSERT_TRUE(test::spinUntil([&] { return home->messages.size() == 1; }));
    EXPECT_EQ(home->messages.last(), "Only the organiser can remove people.");
    EXPECT_EQ(chips("personChip").size(), 1);

    clickChip(chips("personChip")[0]);
    clickRow("remove");
    ASSERT_TRUE(test::spinUntil([&] { return chips("personChip").isEmpty(); }));
    EXPECT_EQ(backend.count("DELETE", path), 2);
    EXPECT_EQ(home->messages.size(), 1);
}

TEST_F(Transcript, AJumpShowsTheSegmentInTheTranscript)
{
    Json longer = meetingRecord();
    Json segments = Json::array();
    for (int i = 0; i < 200; ++i)
        segments.push_back(seg(i % 2 ? "SPEAKER_01" : "SPEAKER_00", i * 10, i * 10 + 10, "A line of the meeting."));
    longer["transcript_json"]["segments"] = segments;
    record() = longer;
    open();
    EXPECT_EQ(page->tabs()->currentIndex(), 0);
    page->state()->jumpToSegment(150);
    EXPECT_EQ(page->tabs()->currentWidget(), tab);
    ASSERT_TRUE(test::spinUntil([&] { return tab->segmentRect(150).top() != 0 && tab->verticalScrollBar()->value() > 0; }));
    const int wanted = int(std::lround(tab->viewport()->height() * 0.15));
    EXPECT_NEAR(tab->segmentRect(150).top(), wanted, 1);
    EXPECT_TRUE(tab->transcript()->index(151).data(TranscriptModel::HighlightRole).toBool());
}

// A meeting with tens of thousands of speakers, half of them named by voice: the row learns which names wait to be
// confirmed from one look at the meeting's automatic labels, not one look per speaker, and marks exactly those
// (an unnamed speaker has no name to confirm).
TEST(ParticipantChips, ThousandsOfSpeakersTakeOneLookAtTheNamesGivenByVoice)
{
    constexpr int kSpeakers = 20000;
    QStringList speakers;
    QSet<QString> byVoice;
    for (int i = 0; i < kSpeakers; ++i) {
        const QString label = QStringLiteral("SPEAKER_%1").arg(i);
        speakers << label;
        if (i % 2 == 0)
            byVoice.insert(label);
    }
    const auto named = [](int i) { return i % 3 != 0; };
    int looks = 0;
    ParticipantsRow::Callbacks callbacks;
    callbacks.nameFor = [&](const QString& label) -> std::optional<QString> {
        if (!named(label.mid(8).toInt()))
            return std::nullopt;
        return QStringLiteral("Person ") + label.mid(8);
    };
    callbacks.autoLabels = [&] {
        ++looks;
        return byVoice;
    };
    const std::vector<ParticipantChipModel::Chip> chips =
        ParticipantsRow::chipsFor(speakers, std::nullopt, callbacks, QColor(Qt::gray));
    EXPECT_EQ(looks, 1);
    ASSERT_EQ(chips.size(), std::size_t(kSpeakers));
    int wrong = 0, questions = 0;
    for (int i = 0; i < kSpeakers; ++i) {
        const bool question = chips[std::size_t(i)].trail == ParticipantChipModel::Trail::Question;
        questions += question;
        wrong += question != (named(i) && i % 2 == 0);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(questions, 6666);
}

} // namespace
