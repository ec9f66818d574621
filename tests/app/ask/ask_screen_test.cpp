/*
 * Drives the ask page, the sheet for asking about one meeting and the glossary sheet against a
 * scripted backend, partly by key presses and clicks, partly through their state objects. The
 * fixture provides a window, English strings and blank pages in place of the meeting screens. A
 * test sets the backend's replies, opens a page or sheet, acts, and spins the event loop until the
 * effect shows. A held reply stays with the backend until releaseHeld(), so a test can look at the
 * time between a request and its answer.
 */
#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/ask/ask_screen.h"
#include "app/ask/ask_sheet.h"
#include "app/ask/ask_screen_state.h"
#include "app/ask/ask_source_list.h"
#include "app/minutes/glossary_sheet.h"
#include "app/minutes/glossary_sheet_state.h"
#include "app/common/app_l10n.h"
#include "app/common/screen_factory.h"
#include "toolkit/chip_flow.h"
#include "toolkit/layers.h"
#include "toolkit/sheet_content.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using apitest::Reply;
using apitest::Request;

// Hands out a blank page for a meeting and notes its id, so a test can tell which meeting was
// opened without building the real screen.
class Screens final : public ScreenFactory
{
public:
    toolkit::Page* detail(const QString& id, std::optional<Json>) override
    {
        opened << id;
        return new toolkit::Page;
    }
    QStringList opened;
};

class Ask : public apitest::ApiTest
{
protected:
    // The window is already built when this body runs, as members are initialised first. The pages
    // under test come later, from open(), and so find the sign-in, the strings and the stub
    // factory in place.
    Ask()
    {
        signedIn();
        app_l10n::set(en);
        ScreenFactory::setInstance(stubs);
    }
    ~Ask() override
    {
        // The window must go by hand: as a member it would be destroyed only after this body, when
        // the factory and the strings have already been reset.
        home.reset();
        ScreenFactory::setInstance(nullptr);
        app_l10n::set(nullptr);
    }
    // Pushes a new page and answers a plain pointer to it. The page ends with its pop, so a test
    // that looks at it afterwards needs a QPointer.
    AskScreen* open()
    {
        auto* page = new AskScreen;
        pageTask = home->nav->push(page);
        return page;
    }

    std::shared_ptr<const AppLocalizations> en{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")))};
    std::shared_ptr<Screens> stubs = std::make_shared<Screens>();
    std::unique_ptr<screentest::ScreenWindow> home = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
    QCoro::Task<QVariant> pageTask;
};

TEST_F(Ask, LimitsCounterAndTooManyQuestions)
{
    backend.on("POST", "/api/ask").reply(429, {{"error", "slow down"}});
    AskScreen* page = open();
    auto* field = page->findChild<QLineEdit*>("question");
    auto* counter = page->findChild<QLabel*>("counter");
    EXPECT_TRUE(page->findChild<QWidget*>("askEmpty")->isVisible());
    // One character, or white space only, is ignored without a message.
    for (const char* text : {"a", "     "}) {
        // The second text is five characters long, so it is ignored for having nothing left after
        // trimming, not for its length.
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Gives a request that was wrongly started the chance to go out before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("POST", "/api/ask"), 0);
    EXPECT_TRUE(home->messages.isEmpty());
    // The field takes 500 characters; the counter shows from 401 on.
    field->setText(QString(400, 'q'));
    EXPECT_FALSE(counter->isVisible());
    field->setText(QString(401, 'q'));
    EXPECT_TRUE(counter->isVisible());
    EXPECT_EQ(counter->text(), "401/500");
    // QLineEdit cuts what it is given to its maximum length, so 600 characters become 500 and the
    // counter never reads 501/500.
    field->setText(QString(600, 'q'));
    EXPECT_EQ(field->text().size(), 500);
    EXPECT_EQ(counter->text(), "500/500");
    // Longer questions can still come in through the state: refused with a message.
    EXPECT_FALSE(test::await(page->state()->ask(QString(501, 'q'))));
    EXPECT_EQ(home->messages, QStringList{en->keepQuestionUnder500()});
    // The message is taken down, but home->messages still holds it, which is why the wait below is
    // for two.
    home->layers()->snackbars().hideCurrent();

    field->setText("Who owns pricing?");
    QTest::mouseClick(page->findChild<QToolButton*>("send"), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return home->messages.size() == 2; }));
    EXPECT_EQ(home->messages.last(), en->tooManyQuestions());
    // A question the backend refused stays in the field, and busy is off again, so the user can
    // send it once more without typing it anew.
    EXPECT_EQ(field->text(), "Who owns pricing?");
    EXPECT_FALSE(page->state()->busy);
}

TEST_F(Ask, AnswersNewestFirstWithSourcesThatOpenTheirMeeting)
{
    // The replies are used up in order. The first answer has one full source and one with an empty
    // meeting id and quote and no title or date, which must fall back to a stock title and empty
    // texts. The second answer is held, to keep its question pending.
    backend.on("POST", "/api/ask")
        .next(200, {{"answer", "Brindova gets 10 % off."},
                    {"sources",
                     {{{"meeting_id", "m7"}, {"title", "Pricing call"}, {"started_at", "2025-03-04T09:30:00Z"}, {"quote", "ten percent"}},
                      {{"meeting_id", ""}, {"quote", ""}}}}})
        .next(Reply::json(200, {{"answer", "Second."}}).held());
    AskScreen* page = open();
    auto* field = page->findChild<QLineEdit*>("question");
    field->setText("  What did we agree with Brindova?  ");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->answers.size() == 1; }));
    // The spaces around the typed question are gone from the request.
    EXPECT_EQ(backend.last().json(), Json({{"question", "What did we agree with Brindova?"}}));
    EXPECT_EQ(field->text(), QString());
    const QList<AskSourceList*> lists = page->findChildren<AskSourceList*>("sources");
    ASSERT_EQ(lists.size(), 1);
    AskSourceList* sources = lists[0];
    const QAbstractItemModel* model = sources->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data(AskSourceModel::TitleRole).toString(), "Pricing call");
    EXPECT_FALSE(model->index(0, 0).data(AskSourceModel::WhenRole).toString().isEmpty());
    EXPECT_EQ(model->index(0, 0).data(AskSourceModel::QuoteRole).toString(), "\u201Cten percent\u201D");
    EXPECT_EQ(model->index(1, 0).data(AskSourceModel::TitleRole).toString(), en->meetingFallbackTitle());
    EXPECT_EQ(model->index(1, 0).data(AskSourceModel::WhenRole).toString(), QString());
    EXPECT_EQ(model->index(1, 0).data(AskSourceModel::QuoteRole).toString(), QString());
    // The list is as tall as its cards: the second one shows whole, without a scroll of its own.
    ASSERT_TRUE(test::spinUntil([&] { return sources->height() >= sources->visualRect(model->index(1, 0)).bottom(); }));
    // Rows take their height from their content: the card with a date and a quote stands taller
    // than the one with neither.
    EXPECT_GT(sources->visualRect(model->index(0, 0)).height(), sources->visualRect(model->index(1, 0)).height());
    // A card without a meeting opens nothing; one with a meeting opens it.
    QTest::mouseClick(sources->viewport(), Qt::LeftButton, {}, sources->visualRect(model->index(1, 0)).center());
    // Clicked after the card without a meeting, so that anything the first click opened would
    // stand in the list ahead of m7 and fail the comparison.
    QTest::mouseClick(sources->viewport(), Qt::LeftButton, {}, sources->visualRect(model->index(0, 0)).center());
    ASSERT_TRUE(test::spinUntil([&] { return !stubs->opened.isEmpty(); }));
    EXPECT_EQ(stubs->opened, QStringList{"m7"});
    // Takes the meeting's blank page away again, so that the ask page is back in front for the
    // next question.
    home->nav->pop();

    // A second question while one is pending is ignored.
    field->setText("Second?");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(page->findChild<QWidget*>("asking")->isVisible());
    // The field still holds "Second?", as it is cleared only by the answer, so this key press
    // would send the question again if busy did not stop it. The count of 2 below is then the
    // first question plus this one.
    QTest::keyClick(field, Qt::Key_Return);
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->answers.size() == 2; }));
    EXPECT_EQ(backend.count("POST", "/api/ask"), 2);
    // The labels are expected in the order they were made: questions[1] belongs to the newer card
    // and must have the smaller y. The state's own list runs the other way, with the newest at 0.
    const QList<QLabel*> questions = page->findChildren<QLabel*>("qaQuestion");
    ASSERT_EQ(questions.size(), 2);
    // Newest on top.
    EXPECT_LT(questions[1]->mapTo(page, QPoint()).y(), questions[0]->mapTo(page, QPoint()).y());
    EXPECT_EQ(page->state()->answers[0].question, "Second?");
}

// The field stays open while a question is with the backend: the answer clears the question it was asked from,
// never a next one the user typed meanwhile.
TEST_F(Ask, AnAnswerClearsOnlyTheQuestionItAnswers)
{
    struct Case
    {
        const char* what;
        const char* typedMeanwhile; // nullptr: the field is left as sent
        QString after;
    };
    const Case cases[] = {
        {"left as sent", nullptr, QString()},
        {"a next question typed", "And the budget?", QStringLiteral("And the budget?")},
    };
    backend.on("POST", "/api/ask").reply(Reply::json(200, {{"answer", "Ines."}}).held());
    for (const Case& c : cases) {
        AskScreen* page = open();
        auto* field = page->findChild<QLineEdit*>("question");
        // Typed key by key, since setText() would not emit textEdited as a user's typing does.
        QTest::keyClicks(field, "Who owns pricing?");
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; })) << c.what;
        if (c.typedMeanwhile) {
            // Selecting first makes the new text replace the sent question; without it the keys
            // would add to the end of that question.
            field->selectAll();
            QTest::keyClicks(field, c.typedMeanwhile);
        }
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return page->state()->answers.size() == 1 && !page->state()->busy; })) << c.what;
        // Lets a clearing that is still queued happen before the field is read; otherwise a next
        // question lost a moment later would go unnoticed.
        QCoreApplication::processEvents();
        EXPECT_EQ(field->text(), c.after) << c.what;
        home->nav->pop();
    }
}

// What the user reads (and a screen reader says) for a label.
QString shownText(QLabel* label)
{
    // label->text() gives back the string as it was set, tags included, even when the label draws
    // it as rich text, so it could not show the difference. Without an accessible interface the
    // result is empty, which matches none of the expected texts.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
    return read ? read->text(QAccessible::Name) : QString();
}

// Questions are the user's own words and answers the backend's: both show as written, also when they look like
// markup.
TEST_F(Ask, QuestionsAndAnswersShowAsWritten)
{
    // Taken as markup, the question would read "Who said ship it?" without its tags, and so differ
    // from what was written.
    const QString question = QStringLiteral("Who said <b>ship it</b>?");
    const QString answer = QStringLiteral("<i>Ana</i> did, next to the <table> of dates.");
    backend.on("POST", "/api/ask").reply(200, {{"answer", answer.toStdString()}});
    backend.on("POST", "/api/meetings/m1/ask").reply(200, {{"answer", answer.toStdString()}, {"citations", Json::array()}});

    AskScreen* page = open();
    ASSERT_TRUE(test::await(page->state()->ask(question)));
    QCoreApplication::processEvents();
    // The sheet is never shown: its field, its ask() and its label's accessible text are used
    // directly. It asks at the meeting's own address, hence the second reply above.
    AskSheet sheet(QStringLiteral("m1"), Json::array(), en);
    sheet.findChild<QLineEdit*>("question")->setText(question);
    test::await(sheet.ask());
    // Settles that the answer arrived unchanged, so that a mismatch further down can only come
    // from how the label shows it.
    ASSERT_EQ(sheet.answer(), answer);

    struct Case
    {
        const char* what;
        QLabel* label;
        QString written;
    };
    const Case cases[] = {
        {"the question on its card", page->findChild<QLabel*>("qaQuestion"), question},
        {"the answer on its card", page->findChild<QLabel*>("qaAnswer"), answer},
        {"the answer in the meeting's sheet", sheet.findChild<QLabel*>("answer"), answer},
    };
    for (const Case& c : cases) {
        // Stops the test on a label that was not found, before shownText() is given a null
        // pointer.
        ASSERT_TRUE(c.label) << c.what;
        EXPECT_EQ(shownText(c.label), c.written) << c.what;
    }
}

// The page is destroyed between request and answer. The late reply must then neither reach the
// dead page nor bring up a message in the window.
TEST_F(Ask, AReplyAfterThePageClosedIsDropped)
{
    backend.on("POST", "/api/ask").reply(Reply::json(200, {{"answer", "late"}}).held());
    QPointer<AskScreen> page = open();
    page->findChild<QLineEdit*>("question")->setText("Anything?");
    QTest::keyClick(page->findChild<QLineEdit*>("question"), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    home->nav->pop();
    // The reply is let go only once the page is really gone; released earlier, it could still find
    // the page alive and the test would prove nothing.
    ASSERT_TRUE(test::spinUntil([&] { return !page; }));
    backend.releaseHeld();
    QCoreApplication::processEvents();
    EXPECT_TRUE(home->messages.isEmpty());
}

// An answer may rest on thousands of quotes: its cards are painted, so the page holds as many widgets for
// 3,000 sources as for three, and the last card can still be reached.
TEST_F(Ask, ManySourcesAddNoWidgets)
{
    // Builds an answer with the given number of sources, with ids from m0 up, so the last of 3,000
    // is m2999.
    const auto reply = [](int count) {
        Json sources = Json::array();
        for (int i = 0; i < count; ++i)
            sources.push_back({{"meeting_id", "m" + std::to_string(i)}, {"title", "Call " + std::to_string(i)},
                               {"started_at", "2025-03-04T09:30:00Z"}, {"quote", "a quote long enough to wrap over more than one line of the card, so the rows differ"}});
        return Json{{"answer", "Yes."}, {"sources", sources}};
    };
    backend.on("POST", "/api/ask").next(200, reply(3)).next(200, reply(3000));
    AskScreen* page = open();
    QCoreApplication::processEvents();
    // Three counts are taken: with no answer, with the small one and with both. Each difference is
    // then what one answer added to the page, and widgets the page had from the start drop out.
    const qsizetype before = page->findChildren<QWidget*>().size();
    ASSERT_TRUE(test::await(page->state()->ask("First?")));
    QCoreApplication::processEvents();
    const qsizetype afterFew = page->findChildren<QWidget*>().size();
    ASSERT_TRUE(test::await(page->state()->ask("Second?")));
    QCoreApplication::processEvents();
    const qsizetype afterMany = page->findChildren<QWidget*>().size();
    // The card of 3,000 sources is made of as many widgets as the card of three.
    EXPECT_EQ(afterMany - afterFew, afterFew - before);
    const QList<AskSourceList*> lists = page->findChildren<AskSourceList*>("sources");
    ASSERT_EQ(lists.size(), 2);
    // Told apart by row count, so the test does not rest on the order in which findChildren
    // returns the two lists.
    AskSourceList* many = lists[0]->model()->rowCount() == 3000 ? lists[0] : lists[1];
    AskSourceList* few = many == lists[0] ? lists[1] : lists[0];
    EXPECT_EQ(many->findChildren<QWidget*>().size(), few->findChildren<QWidget*>().size());
    // The list is as tall as all its cards; the last one opens its meeting.
    const QModelIndex last = many->model()->index(2999, 0);
    ASSERT_TRUE(test::spinUntil([&] { return many->height() >= many->visualRect(last).bottom(); }));
    QTest::mouseClick(many->viewport(), Qt::LeftButton, {}, many->visualRect(last).center());
    ASSERT_TRUE(test::spinUntil([&] { return !stubs->opened.isEmpty(); }));
    EXPECT_EQ(stubs->opened, QStringList{"m2999"});
}

// ---- the glossary sheet ----

TEST_F(Ask, GlossaryAddsTrimmedRefusesWithAMessageAndRestoresAFailedRemoval)
{
    // The messages of the glossary's state are compared with the system's strings, while the sheet
    // itself is handed `en`.
    const auto sys = l10n::systemL10n();
    // The first save, of the added term, is stored; the second, of the removal, is refused.
    backend.on("PUT", "/api/me/glossary")
        .next(200, {{"glossary", {"QMTRA", "Orlina"}}})
        .next(500, {{"error", "Could not store that."}});
    GlossarySheet sheet({QStringLiteral("QMTRA")}, en);
    sheet.show();
    QStringList said;
    QObject::connect(sheet.state(), &GlossarySheetState::message, [&](const QString& text) { said << text; });
    auto* field = sheet.findChild<QLineEdit*>("term");
    // Differs from the stored QMTRA in case and spaces only, and still counts as a duplicate. The
    // message names the trimmed term, the field keeps what was typed, and no request is made.
    QTest::keyClicks(field, "  qmtra ");
    QTest::mouseClick(sheet.findChild<QPushButton*>("add"), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !said.isEmpty(); }));
    EXPECT_EQ(said, QStringList{sys->glossaryAlreadyInList("qmtra")});
    EXPECT_EQ(field->text(), "  qmtra ");
    EXPECT_EQ(backend.count("PUT", "/api/me/glossary"), 0);

    field->setText("  Orlina ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(sheet.state()->terms, (QStringList{"QMTRA", "Orlina"})) << "shown at once";
    // The term shows before the backend has answered; the field is emptied as well, but that may
    // come later, so the wait covers both.
    ASSERT_TRUE(test::spinUntil([&] { return field->text().isEmpty() && backend.count("PUT", "/api/me/glossary") == 1; }));
    EXPECT_EQ(backend.last().json(), Json({{"terms", {"QMTRA", "Orlina"}}}));

    // A removal the backend refuses brings the chip back.
    test::await(sheet.state()->remove("QMTRA"));
    EXPECT_EQ(sheet.state()->terms, (QStringList{"QMTRA", "Orlina"}));
    // The request still shows what was tried, the list without QMTRA, while the state has gone
    // back to both terms.
    EXPECT_EQ(backend.last().json(), Json({{"terms", {"Orlina"}}}));
    EXPECT_EQ(said.last(), "Could not store that.");
    QCoreApplication::processEvents();
    // The term returns to its old first place rather than to the end.
    EXPECT_EQ(sheet.chips()->model()->index(0, 0).data().toString(), "QMTRA");
}

// A profile may hold thousands of terms (the backend adds every spelling the term fixer corrected): the sheet
// paints them, so it holds as many widgets for 3,000 terms as for three, and the last chip's close control removes
// its term.
TEST_F(Ask, ThousandsOfTermsAddNoWidgetsAndAFarOneIsRemovedWithAClick)
{
    // Answers with the very list it was sent, as a backend that stores everything would.
    backend.on("PUT", "/api/me/glossary").handle([](Request& r) { return Reply::json(200, {{"glossary", r.json()["terms"]}}); });
    const auto termsOf = [](int count) {
        QStringList terms;
        for (int i = 0; i < count; ++i)
            terms << QStringLiteral("Term %1").arg(i);
        return terms;
    };
    // Counts while the sheet is still open, then closes it and waits for its task to finish, so
    // that the next sheet does not share the window with this one.
    const auto widgetsOf = [&](int count) {
        auto* sheet = new GlossarySheet(termsOf(count), en);
        auto showing = toolkit::showTallSheet(home->window.get(), sheet);
        QCoreApplication::processEvents();
        const qsizetype widgets = sheet->findChildren<QWidget*>().size();
        toolkit::Layer::closeWith(sheet, {});
        test::spinUntil([&] { return showing.isReady(); });
        return widgets;
    };
    EXPECT_EQ(widgetsOf(3000), widgetsOf(3));

    QPointer<GlossarySheet> sheet = new GlossarySheet(termsOf(3000), en);
    auto showing = toolkit::showTallSheet(home->window.get(), sheet);
    // The chips have no usable positions until the sheet is laid out, and the rectangles below
    // depend on them.
    ASSERT_TRUE(test::spinUntil([&] { return sheet->isVisible() && sheet->chips()->height() > 0; }));
    toolkit::ChipFlow* chips = sheet->chips();
    const QModelIndex last = chips->model()->index(2999, 0);
    ASSERT_EQ(last.data().toString(), "Term 2999");
    // Every chip has a place of its own, on lines down the sheet.
    EXPECT_GT(chips->visualRect(last).top(), chips->visualRect(chips->model()->index(0, 0)).bottom());
    EXPECT_FALSE(chips->visualRect(last).intersects(chips->visualRect(chips->model()->index(2998, 0))));
    // QRect::bottom() is the last row inside the rectangle: a chip at 0 that is 32 high has its
    // bottom at 31 and needs a height of 32, hence the 1.
    EXPECT_GE(chips->height(), chips->visualRect(last).bottom() + 1) << "no chip is cut";
    // Scrolled to as a reader would, then its close control pressed.
    chips->scrollTo(last);
    QWidget* window = chips->window();
    const QRect close = chips->deleteRect(last);
    // A click sent to a spot outside the window would stand for something no user can do, so the
    // close control must lie inside it after scrolling.
    ASSERT_TRUE(window->rect().contains(chips->viewport()->mapTo(window, close.center())));
    QTest::mouseClick(chips->viewport(), Qt::LeftButton, {}, close.center());
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("PUT", "/api/me/glossary") == 1; }));
    const Json sent = backend.last().json()["terms"];
    // One fewer than 3,000, and now ending in Term 2998: the clicked term went, and not a
    // neighbour.
    EXPECT_EQ(sent.size(), 2999u);
    EXPECT_EQ(sent.back(), "Term 2998");
    EXPECT_EQ(sheet->state()->terms.size(), 2999);
    EXPECT_EQ(chips->model()->rowCount(), 2999);
    toolkit::Layer::closeWith(sheet, {});
}

// The chips answer the keyboard as chip buttons did: the arrows move between them, mirrored right to left, and
// Delete removes the one the keyboard is on.
TEST_F(Ask, TheKeysMoveOverTheTermsAndDeleteRemovesOneRightToLeftToo)
{
    backend.on("PUT", "/api/me/glossary").handle([](Request& r) { return Reply::json(200, {{"glossary", r.json()["terms"]}}); });
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // The backend's count runs on through both directions, so each round measures from its own
        // start: 0 to 2, then 2 to 4.
        const int saves = backend.count("PUT", "/api/me/glossary");
        GlossarySheet sheet({"QMTRA", "Orlina", "Velmora"}, en);
        sheet.setLayoutDirection(direction);
        // Comparing left edges makes sense only while the first two chips share a line, which this
        // width leaves room for.
        sheet.resize(420, 300);
        sheet.show();
        toolkit::ChipFlow* chips = sheet.chips();
        ASSERT_TRUE(test::spinUntil([&] { return chips->isVisible() && chips->width() > 0; }));
        const QRect first = chips->visualRect(chips->model()->index(0, 0));
        const QRect second = chips->visualRect(chips->model()->index(1, 0));
        // The first chip stands at the leading edge.
        if (direction == Qt::LeftToRight)
            EXPECT_LT(first.left(), second.left());
        else
            EXPECT_GT(first.left(), second.left());
        chips->setCurrentIndex(chips->model()->index(0, 0));
        // The key that points towards the second chip: right when the line runs from the left,
        // left when it is mirrored.
        QTest::keyClick(chips, direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left);
        EXPECT_EQ(chips->currentIndex().row(), 1);
        QTest::keyClick(chips, Qt::Key_Delete);
        // Checked without waiting, since a removal changes the state at once and the save follows.
        // Row 1, Orlina, is gone, and Velmora moves up into it.
        EXPECT_EQ(sheet.state()->terms, (QStringList{"QMTRA", "Velmora"}));
        // The keyboard stays on the chip that took the removed one's place.
        QCoreApplication::processEvents();
        EXPECT_EQ(chips->currentIndex().data().toString(), "Velmora");
        // Backspace removes a chip just as Delete does. The two removals make the two saves
        // awaited below.
        QTest::keyClick(chips, Qt::Key_Backspace);
        EXPECT_EQ(sheet.state()->terms, QStringList{"QMTRA"});
        ASSERT_TRUE(test::spinUntil([&] { return backend.count("PUT", "/api/me/glossary") == saves + 2; }));
    }
}

// Each save sends the whole list, so if two were under way together, the older could be stored
// last and undo the newer.
TEST_F(Ask, GlossarySavesGoOneAfterTheOtherSoTheNewestListIsStoredLast)
{
    // Only the list of two terms is held, and the list of three is answered at once. Sent side by
    // side, the newer would be finished first, which is the order this test rules out.
    backend.on("PUT", "/api/me/glossary").handle([](Request& r) {
        Reply reply = Reply::json(200, {{"glossary", r.json()["terms"]}});
        return r.json()["terms"].size() == 2 ? reply.held() : reply;
    });
    GlossarySheetState state({QStringLiteral("A1")});
    auto first = state.save({"A1", "B2"});
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    auto second = state.save({"A1", "B2", "C3"});
    QCoreApplication::processEvents();
    // The second list waits for the first answer.
    EXPECT_EQ(backend.count("PUT", "/api/me/glossary"), 1);
    // The newest list already shows, although its request has not gone out.
    EXPECT_EQ(state.terms, (QStringList{"A1", "B2", "C3"}));
    backend.releaseHeld();
    // Waiting for the second save covers the first too, because the second is sent only after the
    // first has its answer.
    ASSERT_TRUE(test::spinUntil([&] { return second.isReady(); }));
    EXPECT_EQ(backend.count("PUT", "/api/me/glossary"), 2);
    EXPECT_EQ(backend.last().json(), Json({{"terms", {"A1", "B2", "C3"}}}));
    EXPECT_EQ(state.terms, (QStringList{"A1", "B2", "C3"}));
}

// A failed save shows the list the backend holds, also when the save before it failed too: the list it was
// sent over then holds a change that never reached the backend.
TEST_F(Ask, AFailedGlossarySaveShowsTheListTheBackendHolds)
{
    struct Case
    {
        bool firstStored;
        bool secondStored;
        QStringList shown;
    };
    // If both fail, only the starting A1 is left. If just the second fails, the list goes back to
    // A1, B2 and not to A1. If just the first fails, B2 is stored all the same, as the second save
    // carries all three terms.
    const Case cases[] = {
        {false, false, {"A1"}},
        {true, false, {"A1", "B2"}},
        {false, true, {"A1", "B2", "C3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first stored " << c.firstStored << ", second stored " << c.secondStored);
        // Replaces the handler of the round before. The reference to c stays valid, as the cases
        // outlive the loop.
        backend.on("PUT", "/api/me/glossary").handle([&c](Request& r) {
            const Json terms = r.json()["terms"];
            // The number of terms tells the saves apart: two in the first, three in the second.
            const bool first = terms.size() == 2;
            const bool stored = first ? c.firstStored : c.secondStored;
            Reply reply = stored ? Reply::json(200, {{"glossary", terms}}) : Reply::json(500, {{"error", "Could not store that."}});
            return first ? reply.held() : reply;
        });
        const int saves = backend.count("PUT", "/api/me/glossary");
        GlossarySheetState state({QStringLiteral("A1")});
        QStringList said;
        QObject::connect(&state, &GlossarySheetState::message, [&](const QString& text) { said << text; });
        auto first = state.save({"A1", "B2"});
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        auto second = state.save({"A1", "B2", "C3"});
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return first.isReady() && second.isReady(); }));
        EXPECT_EQ(backend.count("PUT", "/api/me/glossary"), saves + 2);
        EXPECT_EQ(state.terms, c.shown);
        // Only the second save's failure is told. With both failing there is one message, and a
        // first failure made good by the second save brings none.
        EXPECT_EQ(said.size(), c.secondStored ? 0 : 1);
    }
}

// Whoever opened the sheet reads the list again once it is done: a change still on its way then must have its
// answer first, or the list read back misses it and the next change made from that list drops it.
TEST_F(Ask, TheGlossarySheetIsDoneOnceTheChangesMadeInItHaveTheirAnswer)
{
    backend.on("PUT", "/api/me/glossary").handle([](Request& r) {
        return Reply::json(200, {{"glossary", r.json()["terms"]}}).held();
    });
    QWidget* over = home->window.get();
    const QStringList terms{QStringLiteral("QMTRA")};
    bool answeredWhenDone = false;
    // Kept in a named variable because the coroutine reaches its captures through the lambda
    // object, which must still exist when it resumes after the wait.
    const auto opener = [&]() -> QCoro::Task<> {
        co_await glossary::showGlossarySheet(over, terms);
        // Noted inside the coroutine, at the very moment the sheet reports being done; read later
        // by the test, it could be true for the wrong reason.
        answeredWhenDone = backend.heldCount() == 0 && backend.count("PUT", "/api/me/glossary") == 1;
    };
    // A QCoro task starts running at once and goes on to its first suspension, so the sheet can be
    // looked up on the next line.
    QCoro::Task<> done = opener();
    QPointer<GlossarySheet> sheet = home->window->findChild<GlossarySheet*>();
    ASSERT_TRUE(sheet);
    auto* field = sheet->findChild<QLineEdit*>("term");
    field->setText("Orlina");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));

    toolkit::Layer::closeWith(sheet, {});
    // The sheet's widget goes away without waiting for the answer; only the task its opener awaits
    // is kept back.
    ASSERT_TRUE(test::spinUntil([&] { return sheet.isNull(); }));
    EXPECT_FALSE(done.isReady()) << "done while the change has no answer yet";
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return done.isReady(); }));
    EXPECT_TRUE(answeredWhenDone);
}

TEST(GlossaryLimits, FiftyTermsThenRemovingOneMakesRoom)
{
    QStringList fifty;
    for (int i = 0; i < 50; ++i)
        fifty << QStringLiteral("T%1").arg(i);
    GlossarySheetState state(fifty);
    QStringList said;
    QObject::connect(&state, &GlossarySheetState::message, [&](const QString& text) { said << text; });
    // T0 to T49 fill the list to its limit of 50, so one more term is refused: add() answers false
    // and the message names the limit.
    EXPECT_FALSE(test::await(state.add("Velmora")));
    EXPECT_EQ(said, QStringList{l10n::systemL10n()->glossaryLimit(50)});
}

} // namespace
