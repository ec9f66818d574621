// test-env: xvfb
#include "app/detail/meeting_page_fixture.h"
#include "support/look.h"
#include "tests/app/detail/share_fixture.h"

#include "app/detail/collect_emails_sheet.h"
#include "app/detail/detail_rules.h"
#include "app/detail/detail_sheets.h"
#include "app/detail/meeting_actions.h"
#include "app/detail/minutes_tab.h"
#include "app/minutes/fix_term_sheet.h"
#include "app/minutes/fix_term_sheet_state.h"
#include "app/people/participants_row.h"
#include "app/people/person_picker_sheet.h"
#include "toolkit/chip_flow.h"
#include "toolkit/chip_strip.h"
#include "toolkit/layers.h"
#include "toolkit/navigator.h"
#include "toolkit/sheet_list.h"
#include "toolkit/sheet_row.h"

#include "app/l10n/gen/app_localizations.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Whether Tab, from the focus of the active window through the sheet's own stops, gives the view the keys.
bool tabInto(QWidget* window, QWidget* view)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, 10000))
        return false;
    for (int tabs = 0; tabs < 6 && window->focusWidget() != view; ++tabs)
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Tab);
    return window->focusWidget() == view;
}

// The sheets of a meeting's page that list what the backend holds, a row each: the meetings of its follow-up
// thread and the other speakers of its transcript. However many there are, each sheet holds one list painted
// from a model, and a click or the keys pick a row far down it.
class Sheets : public detailtest::MeetingPageTest
{
public:
    // How long a wait may take on a busy machine: pages of thousands of rows load, lay out and reload slowly.
    static constexpr int kPatienceMs = 60'000;

    ~Sheets() override { QApplication::setLayoutDirection(Qt::LeftToRight); }

    using MeetingPageTest::en;
    using MeetingPageTest::home;
    using MeetingPageTest::page;
    using MeetingPageTest::record;

    // The widget of that name in the layer on top, once it shows.
    template <typename T = QWidget>
    T* inSheet(const char* name)
    {
        T* found = nullptr;
        test::spinUntil([&] {
            toolkit::Layer* top = home->layers()->topLayer();
            found = top && !top->isClosing() ? top->findChild<T*>(QString::fromLatin1(name)) : nullptr;
            return found && found->isVisible();
        }, kPatienceMs);
        return found;
    }
    // A real click in the middle of the list's row, once the list has scrolled it into view.
    static bool clickRow(QAbstractItemView* list, int row)
    {
        const QModelIndex index = list->model()->index(row, 0);
        if (!test::spinUntil([&] {
                list->scrollTo(index);
                return list->indexAt(list->visualRect(index).center()) == index;
            }, kPatienceMs))
            return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        return true;
    }
    // Whether the list's rows leave their ink on the leading side: the badges and icons stand at the leading
    // edge, the short titles next to them.
    static bool inkLeads(QAbstractItemView* list, Qt::LayoutDirection direction)
    {
        const auto [left, right] = looktest::inkColumns(list->viewport());
        return left <= right && ((left + right) / 2 < list->viewport()->width() / 2) == (direction == Qt::LeftToRight);
    }

    // A meeting "m1" whose follow-up thread is the chain m0 <- m1 <- m2 ... of `count` meetings titled
    // "Meeting <n>".
    void serveThread(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string id = "m" + std::to_string(i);
            Json record = {{"id", id},
                           {"status", "ready"},
                           {"title", "Meeting " + std::to_string(i)},
                           {"created_at", "2025-01-01T09:00:00Z"},
                           {"started_at", "2025-01-01T09:00:00Z"}};
            if (i > 0)
                record["parent_id"] = "m" + std::to_string(i - 1);
            if (i == 1)
                record["transcript_json"] = {{"segments", {{{"speaker", "SPEAKER_00"}, {"start", 0}, {"end", 5}, {"text", "Hi."}}}}};
            stateful->state().meetings[QString::fromStdString(id)] = {user, record, {}, i};
        }
    }
    // A meeting "m1" with `count` speakers not named yet, SPEAKER_<n>, who each say two segments: the n-th and
    // the (count + n)-th.
    void serveSpeakers(int count)
    {
        Json segments = Json::array();
        for (int i = 0; i < 2 * count; ++i)
            segments.push_back({{"speaker", "SPEAKER_" + std::to_string(i % count)},
                                {"start", i},
                                {"end", i + 1},
                                {"text", "Words " + std::to_string(i)}});
        serve({{"id", "m1"},
               {"status", "ready"},
               {"title", "Weekly product sync"},
               {"started_at", "2025-03-04T09:30:00Z"},
               {"transcript_json", {{"segments", segments}}}});
    }

    // serveSpeakers(count), with every other speaker named ("Person <n>" for the even n), and `guests` people
    // named for labels the transcript no longer has ("Guest <k>" for SPEAKER_<count + k>).
    void serveNamedSpeakers(int count, int guests)
    {
        serveSpeakers(count);
        Json names = Json::object();
        for (int i = 0; i < count; i += 2)
            names["SPEAKER_" + std::to_string(i)] = "Person " + std::to_string(i);
        for (int k = 0; k < guests; ++k)
            names["SPEAKER_" + std::to_string(count + k)] = "Guest " + std::to_string(k);
        record()["speaker_names"] = names;
    }

    // The thread sheet, opened from the minutes' thread link.
    QWidget* openThread()
    {
        QPushButton* link = nullptr;
        if (!test::spinUntil([&] { return (link = page->minutesTab()->findChild<QPushButton*>("threadLink")); }, kPatienceMs))
            return nullptr;
        QTest::mouseClick(link, Qt::LeftButton);
        return inSheet("threadSheet");
    }
    // The other speakers' sheet of the segment, opened from its long press.
    QWidget* openSpeakers(int segment)
    {
        auto* tab = page->findChild<TranscriptTab*>();
        page->tabs()->setCurrentWidget(tab);
        // A long transcript is laid out a batch of rows at a time: the press waits for the segment's row.
        const auto at = [&] { return tab->segmentRect(segment).center(); };
        if (!test::spinUntil([&] { return tab->isVisible() && tab->indexAt(at()) == tab->model()->index(segment + 1, 0); }, kPatienceMs))
            return nullptr;
        const QPoint point = at();
        QContextMenuEvent press(QContextMenuEvent::Mouse, point, tab->viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(tab->viewport(), &press);
        auto* someoneElse = inSheet<toolkit::SheetRow>("someoneElseSaidThis");
        if (!someoneElse)
            return nullptr;
        QTest::mouseClick(someoneElse, Qt::LeftButton);
        return inSheet("otherSpeakerSheet");
    }
};

// What a sheet lists, how it is opened, and what choosing a row does, seen by the user.
struct SheetCase
{
    // The list in the sheet and how many rows it has.
    const char* list;
    int rows;
    // Opens the sheet for the pass (the same thing each time, from the page as the last pass left it).
    std::function<QWidget*(int pass)> open;
    // The row far down the list and its title.
    int farRow;
    QString farTitle;
    // Whether what choosing the row titled so does has happened; leaves the page ready for the next pass.
    std::function<bool(int pass, const QString& title)> chose;
};

constexpr int kMany = 3000;

class SheetsOfThousands : public Sheets
{
protected:
    // However many rows, the sheet holds a few widgets; a click on a row far down, and the keys (Tab into the
    // list, End, Up, Enter), each choose what they reach; left to right and right to left, where the rows'
    // badges and icons stand at the right.
    void pickFarRows(const SheetCase& c)
    {
        open();
        int pass = 0;
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
            QApplication::setLayoutDirection(direction);

            // A click on a row far down: on the first pass the one the case names, after it the one in its place.
            QWidget* sheet = c.open(pass);
            ASSERT_TRUE(sheet);
            EXPECT_LT(sheet->findChildren<QWidget*>().size(), 20) << "a widget per row";
            auto* list = sheet->findChild<QAbstractItemView*>(QString::fromLatin1(c.list));
            ASSERT_TRUE(list);
            ASSERT_EQ(list->model()->rowCount(), c.rows);
            const QString far = list->model()->index(c.farRow, 0).data().toString();
            if (pass == 0)
                EXPECT_EQ(far, c.farTitle);
            ASSERT_TRUE(test::spinUntil([&] { return list->viewport()->height() > 0 && inkLeads(list, direction); }, kPatienceMs));
            ASSERT_TRUE(clickRow(list, c.farRow));
            ASSERT_TRUE(c.chose(pass++, far));

            sheet = c.open(pass);
            ASSERT_TRUE(sheet);
            list = sheet->findChild<QAbstractItemView*>(QString::fromLatin1(c.list));
            ASSERT_TRUE(list);
            // The keys go where the user's would: to the focus of the active window, which Tab moves through
            // the sheet's own stops (its scroll area) to the list.
            ASSERT_TRUE(tabInto(home->window.get(), list));
            QTest::keyClick(list, Qt::Key_End);
            QTest::keyClick(list, Qt::Key_Up);
            const QString title = list->model()->index(c.rows - 2, 0).data().toString();
            ASSERT_EQ(list->currentIndex().row(), c.rows - 2) << title.toStdString();
            QTest::keyClick(list, Qt::Key_Return);
            ASSERT_TRUE(c.chose(pass++, title));
        }
    }
};

// A meeting of the thread opens on a page of its own.
TEST_F(SheetsOfThousands, TheThreadOpensAMeetingFarDown)
{
    serveThread(kMany);
    const auto opened = [this](int, const QString& title) {
        DetailScreen* shown = nullptr;
        const bool showsIt = test::spinUntil([&] {
            shown = qobject_cast<DetailScreen*>(home->nav->top());
            return shown && shown != page && shown->view() == DetailScreen::View::Meeting &&
                   shown->appBar()->title() == title && shown->state()->allMeetings.has_value();
        }, kPatienceMs);
        // Back to the first meeting for the next pass, once the page has its meeting list: nothing of it is
        // still on its way when the test ends.
        if (shown && shown != page)
            home->nav->pop();
        return showsIt && test::spinUntil([&] { return home->nav->top() == page; }, kPatienceMs);
    };
    pickFarRows({"threadMeetings", kMany, [this](int) { return openThread(); }, 2718, QStringLiteral("Meeting 2718"), opened});
}

// A segment goes to a speaker far down the list: each pass gives the segment of its own number away.
TEST_F(SheetsOfThousands, ASegmentGoesToASpeakerFarDown)
{
    serveSpeakers(kMany);
    const auto moved = [this](int pass, const QString& title) {
        // The backend has the segment as the chosen speaker's (an unnamed speaker is shown by the label), and
        // the page, loaded again, shows it so.
        auto* transcript = page->findChild<TranscriptTab*>()->transcript();
        return test::spinUntil([&] {
            return record()["transcript_json"]["segments"][std::size_t(pass)]["speaker"] == title.toStdString() &&
                   transcript->index(pass + 1).data(TranscriptModel::NameRole).toString() == title &&
                   !home->messages.isEmpty() && home->messages.last() == en->fixed();
        }, kPatienceMs);
    };
    pickFarRows({"otherSpeakers", kMany - 1, [this](int pass) { return openSpeakers(pass); }, 2717,
                 QStringLiteral("SPEAKER_2718"), moved});
}

// What a chip of the participants row far down it stands for, and what choosing it opens.
struct ParticipantChipCase
{
    const char* what;
    int row;
    QString text;
    // The object name of what opens in a layer.
    const char* opens;
};

// A meeting of thousands of speakers, half of them named, and a thousand more people who no longer speak in its
// transcript: the participants row paints every chip in one flow, so it holds as many widgets as for three
// chips. A real click on a chip far down the row does what the chip does: an unnamed speaker is named (the
// backend keeps the name, the chip shows it), a named one opens the speaker's sheet, a person their actions;
// the keys reach the row's last chips and the page follows them; left to right and right to left.
TEST_F(SheetsOfThousands, TheParticipantsRowReachesChipsFarDown)
{
    constexpr int kGuests = 1000;
    serveNamedSpeakers(kMany, kGuests);
    open();
    auto* row = page->findChild<ParticipantsRow*>();
    ASSERT_TRUE(row);
    ASSERT_TRUE(test::spinUntil([&] { return row->chips()->rowCount() == kMany + kGuests; }, kPatienceMs))
        << row->chips()->rowCount();
    EXPECT_LT(row->findChildren<QWidget*>().size(), 20) << "a widget per chip";
    toolkit::ChipFlow* flow = row->chipFlow();
    MinutesTab* minutes = page->minutesTab();
    const ParticipantChipCase cases[] = {
        {"an unnamed speaker", 2717, QStringLiteral("SPEAKER_2717"), "personPicker"},
        {"a named speaker", 2718, QStringLiteral("Person 2718"), "speakerSheet"},
        {"someone who no longer speaks", kMany + 900, QStringLiteral("Guest 900"), "personActions"},
    };
    // Whether the chip lies whole on the minutes' screen.
    const auto onScreen = [&](const QModelIndex& chip) {
        const QRect rect(flow->viewport()->mapTo(minutes->viewport(), flow->visualRect(chip).topLeft()),
                         flow->visualRect(chip).size());
        return minutes->viewport()->rect().contains(rect);
    };
    const auto closeLayers = [&] {
        while (toolkit::Layer* top = home->layers()->topLayer())
            top->dismiss();
        return test::spinUntil([&] { return home->layers()->layerCount() == 0; }, kPatienceMs);
    };
    int pass = 0;
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        QApplication::setLayoutDirection(direction);
        // The first chip stands at the leading edge.
        const QModelIndex first = row->chips()->index(0);
        ASSERT_TRUE(test::spinUntil([&] { return flow->visualRect(first).width() > 0; }, kPatienceMs));
        EXPECT_EQ(flow->visualRect(first).center().x() < flow->viewport()->width() / 2, direction == Qt::LeftToRight)
            << flow->visualRect(first).x();

        for (const ParticipantChipCase& c : cases) {
            SCOPED_TRACE(c.what);
            // An unnamed speaker named on the first pass is named; the second pass takes the one before them.
            const int chipRow = c.row - (QLatin1String(c.opens) == QLatin1String("personPicker") ? 2 * pass : 0);
            const QModelIndex chip = row->chips()->index(chipRow);
            const QString text = chip.data().toString();
            if (pass == 0)
                EXPECT_EQ(text, c.text);
            ASSERT_TRUE(test::spinUntil([&] {
                flow->scrollTo(chip);
                return onScreen(chip);
            }, kPatienceMs));
            QTest::mouseClick(flow->viewport(), Qt::LeftButton, {}, flow->visualRect(chip).center());
            QWidget* opened = inSheet(c.opens);
            ASSERT_TRUE(opened);
            if (auto* picker = qobject_cast<PersonPickerSheet*>(opened)) {
                EXPECT_EQ(picker->findChild<QLabel*>("pickerTitle")->text(), en->whoIsSpeaker(text));
                const QString name = QStringLiteral("Named %1").arg(pass);
                QTest::keyClicks(picker->field(), name);
                QTest::keyClick(picker->field(), Qt::Key_Return);
                ASSERT_TRUE(test::spinUntil([&] {
                    return record()["speaker_names"].value(text.toStdString(), "") == name.toStdString() &&
                           row->chips()->index(chipRow).data().toString() == name;
                }, kPatienceMs));
            }
            ASSERT_TRUE(closeLayers());
        }
        ++pass;

        // The keys: into the row, to its end, one chip back and Enter; the page moves with the chip the keys reach.
        home->window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(home->window.get(), 10000));
        flow->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(flow->currentIndex().isValid());
        QTest::keyClick(flow, Qt::Key_End);
        QTest::keyClick(flow, direction == Qt::LeftToRight ? Qt::Key_Left : Qt::Key_Right);
        const QModelIndex reached = flow->currentIndex();
        ASSERT_EQ(reached.row(), kMany + kGuests - 2);
        EXPECT_TRUE(onScreen(reached));
        EXPECT_GT(minutes->verticalScrollBar()->value(), 0);
        QTest::keyClick(flow, Qt::Key_Return);
        ASSERT_TRUE(inSheet("personActions"));
        ASSERT_TRUE(closeLayers());
    }
}

// The sheets of the share flows and of the term fix that list what the backend holds: the people of a meeting as
// the messaging text's chips, its participants in the e-mail sheet, and the spellings of a term the backend finds.
// The meeting has thousands of named speakers, and its summary thousands of close spellings of "Tessaline".
class ThousandsToShare : public sharetest::Share
{
protected:
    static constexpr int kPatienceMs = Sheets::kPatienceMs;

    ThousandsToShare()
    {
        meeting_actions::install();
        Json& meeting = stateful->state().meetings.at("m1").record;
        Json names = Json::object();
        std::string summary;
        for (int i = 0; i < kMany; ++i) {
            char label[16], name[16];
            std::snprintf(label, sizeof label, "SPEAKER_%02d", i);
            std::snprintf(name, sizeof name, "Person %04d", i);
            names[label] = name;
            summary += " Tessal" + spelling(i);
        }
        meeting["speaker_names"] = names;
        meeting["summary_json"]["summary"] = summary;
    }

    // "Tessal" and three letters or digits of their own: a spelling within three changes of "tessaline".
    static std::string spelling(int i)
    {
        static const char digits[] = "0123456789bcdfghjkmnpqrstvwxyz";
        std::string out;
        for (int place = 0; place < 3; ++place, i /= 30)
            out += digits[i % 30];
        return out;
    }

    // The painted view of that name in the sheet on top, once it shows with its rows.
    template <typename T>
    T* shownView(const char* name, int rows)
    {
        T* found = nullptr;
        test::spinUntil([&] {
            found = topLayer() && !topLayer()->isClosing() ? topLayer()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
            return found && found->isVisible() && found->model() && found->model()->rowCount() == rows;
        }, kPatienceMs);
        return found;
    }
    // Whether what is painted at the point of the view's viewport is in sight: no edge of the sheet cuts it off.
    static bool inSight(QAbstractItemView* view, const QPoint& at)
    {
        QWidget* window = view->window();
        return window->childAt(view->viewport()->mapTo(window, at)) == view->viewport();
    }
};

// What a sheet lists, how it is opened, and what choosing a row does, seen by the user and the backend.
struct ShareCase
{
    const char* name;
    // The painted view and how many rows it has.
    const char* view;
    int rows;
    // Opens the sheet, answers its view.
    std::function<QAbstractItemView*()> open;
    // The row far down and its text.
    int farRow;
    QString farText;
    // Where a click on the row lands, on the viewport.
    std::function<QRect(QAbstractItemView*, int row)> target;
    // Whether what stands at the leading edge (the first chip, the rows' person or box) stands at the left left to
    // right and at the right right to left.
    std::function<bool(QAbstractItemView*, Qt::LayoutDirection)> leads;
    // The key that goes from the last row to the one before it, left to right.
    Qt::Key back;
    // Whether choosing the row with that text did what it does; leaves the page ready for the next pass.
    std::function<bool(int pass, const QString& text)> chose;
};

TEST_F(ThousandsToShare, AClickOrTheKeysChooseFarDownInListsOfThousands)
{
    open();
    const auto rowRect = [](QAbstractItemView* view, int row) { return view->visualRect(view->model()->index(row, 0)); };
    const auto boxesLead = [](QAbstractItemView* view, Qt::LayoutDirection direction) { return Sheets::inkLeads(view, direction); };
    const auto closeSheet = [this] {
        if (topLayer() && !topLayer()->isClosing())
            topLayer()->dismiss();
        return sheetGone(kPatienceMs) && test::spinUntil([&] { return !topLayer(); }, kPatienceMs);
    };
    // Says which step did not come to pass.
    const auto failed = [](const char* step) {
        ADD_FAILURE() << step;
        return false;
    };

    // The messaging text for the person of the chip chosen.
    const auto forPerson = [this, failed](int pass, const QString& person) {
        auto* share = inSheet<QPushButton>("shareAsText", kPatienceMs);
        if (!share)
            return failed("no Share as text");
        QTest::mouseClick(share, Qt::LeftButton);
        if (!test::spinUntil([&] { return shared->shared.size() == pass + 1; }, kPatienceMs))
            return failed("nothing shared");
        return shared->shared.last().text.contains(QStringLiteral("_For ") + person + QStringLiteral("_\n")) || failed("not for the person");
    };
    // The address typed in the person's own dialog is saved for that person, the list loaded again shows it in the
    // row, still in sight, and Send e-mails it.
    const auto addressSent = [this, failed](int pass, const QString& person) {
        auto* field = inSheet<QLineEdit>("field", kPatienceMs);
        if (!field || !topLayer()->findChild<QWidget*>("emailForm"))
            return failed("no address dialog");
        // A person given an address on an earlier pass has it in the field: typing replaces it.
        const QString address = QStringLiteral("guest%1@example.com").arg(pass);
        field->selectAll();
        QTest::keyClicks(field, address);
        QTest::mouseClick(topLayer()->findChild<QPushButton*>("save"), Qt::LeftButton);
        CollectEmailsSheet* sheet = nullptr;
        int row = -1;
        const bool shown = test::spinUntil([&] {
            sheet = topLayer() ? topLayer()->findChild<CollectEmailsSheet*>("collectEmailsSheet") : nullptr;
            if (!sheet)
                return false;
            const QModelIndex current = sheet->participantList()->currentIndex();
            row = current.row();
            return current.data().toString() == person && current.data(ParticipantEmailsModel::EmailRole).toString() == address &&
                   sheet->findChild<QPushButton*>("send")->isEnabled();
        }, kPatienceMs);
        if (!shown)
            return failed("the row does not show the address");
        if (!inSight(sheet->participantList(), sheet->buttonRect(row).center()))
            return failed("the row went out of sight");
        QTest::mouseClick(sheet->findChild<QPushButton*>("send"), Qt::LeftButton);
        const QStringList addresses = testbackend::people_routes::addressesOf(stateful->state(), "m1");
        if (!messageShown(en->sentToList(addresses.join(", ")), kPatienceMs))
            return failed("not sent");
        return (addresses.contains(address) && backend.count("POST", "/api/meetings/m1/email") == pass + 1) || failed("not sent there");
    };
    // The row's spelling is no longer ticked, in the sheet's state and in its list; every other spelling still is.
    const auto unticked = [this, closeSheet, failed](int, const QString& shown) {
        auto* sheet = topLayer() ? topLayer()->findChild<FixTermSheet*>("fixTermSheet") : nullptr;
        if (!sheet)
            return failed("no term fix");
        QAbstractItemModel* variants = sheet->variants()->model();
        const QModelIndexList row = variants->match(variants->index(0, 0), Qt::DisplayRole, shown, 1, Qt::MatchExactly);
        if (row.isEmpty())
            return failed("no such row");
        const QStringList& ticked = sheet->state()->model.selected;
        const bool done = row.first().data(Qt::CheckStateRole).toInt() == Qt::Unchecked &&
                          !ticked.contains(row.first().data(toolkit::SheetList::ValueRole).toString()) &&
                          ticked.size() == kMany - 1;
        return (done || failed("still ticked")) && closeSheet();
    };

    const ShareCase cases[] = {
        {"the messaging text's people", "personChips", kMany + 1,
         [this] {
             chooseWay("whatsapp");
             return shownView<toolkit::ChipFlow>("personChips", kMany + 1);
         },
         2346, QStringLiteral("Person 2345"), rowRect,
         [](QAbstractItemView* chips, Qt::LayoutDirection direction) {
             const QRect first = chips->visualRect(chips->model()->index(0, 0));
             return direction == Qt::LeftToRight ? first.left() == 0 : first.right() == chips->viewport()->width() - 1;
         },
         Qt::Key_Left, forPerson},
        {"the e-mail sheet's participants", "participants", kMany,
         [this] {
             chooseWay("emailAttendees");
             return shownView<toolkit::SheetList>("participants", kMany);
         },
         2345, QStringLiteral("Person 2345"),
         [](QAbstractItemView* list, int row) {
             return static_cast<CollectEmailsSheet*>(list->parentWidget())->buttonRect(row);
         },
         [](QAbstractItemView* list, Qt::LayoutDirection direction) {
             // The row's button stands at the trailing edge.
             const QRect button = static_cast<CollectEmailsSheet*>(list->parentWidget())->buttonRect(0);
             return (button.center().x() > list->viewport()->width() / 2) == (direction == Qt::LeftToRight);
         },
         Qt::Key_Up, addressSent},
        {"the term fix's spellings", "variants", kMany,
         [this] {
             QTest::mouseClick(page->findChild<QToolButton*>("fixTerm"), Qt::LeftButton);
             FixTermSheet* sheet = inSheet<FixTermSheet>("fixTermSheet", kPatienceMs);
             if (!sheet)
                 return static_cast<toolkit::SheetList*>(nullptr);
             QTest::keyClicks(sheet->findChild<QLineEdit*>("correct"), "Tessaline");
             QTest::mouseClick(sheet->findChild<QPushButton*>("main"), Qt::LeftButton);
             return shownView<toolkit::SheetList>("variants", kMany);
         },
         2345, en->termPlaces(QString::fromStdString("Tessal" + spelling(2345)), 1), rowRect, boxesLead, Qt::Key_Up, unticked},
    };

    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        int pass = 0;
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
            QApplication::setLayoutDirection(direction);

            // However many rows, the sheet holds a few widgets; a real click on a row far down chooses it.
            QAbstractItemView* view = c.open();
            ASSERT_TRUE(view);
            EXPECT_LT(topLayer()->findChildren<QWidget*>().size(), 60) << "a widget per row";
            const QString far = view->model()->index(c.farRow, 0).data().toString();
            if (pass == 0)
                EXPECT_EQ(far, c.farText);
            ASSERT_TRUE(test::spinUntil([&] { return view->viewport()->height() > 0 && c.leads(view, direction); }, kPatienceMs));
            const QModelIndex farIndex = view->model()->index(c.farRow, 0);
            ASSERT_TRUE(test::spinUntil([&] {
                view->scrollTo(farIndex);
                return view->indexAt(c.target(view, c.farRow).center()) == farIndex && inSight(view, c.target(view, c.farRow).center());
            }, kPatienceMs));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, c.target(view, c.farRow).center());
            ASSERT_TRUE(c.chose(pass++, far)) << far.toStdString();

            // The keys: Tab into the view, End, back one, and Space choose the row before the last.
            view = c.open();
            ASSERT_TRUE(view);
            ASSERT_TRUE(tabInto(window->window.get(), view));
            QTest::keyClick(view, Qt::Key_End);
            const Qt::Key back = c.back == Qt::Key_Left && direction == Qt::RightToLeft ? Qt::Key_Right : c.back;
            QTest::keyClick(view, back);
            ASSERT_EQ(view->currentIndex().row(), c.rows - 2);
            const QString title = view->currentIndex().data().toString();
            QTest::keyClick(view, Qt::Key_Space);
            ASSERT_TRUE(c.chose(pass++, title)) << title.toStdString();
        }
    }
}

// The rows of both sheets come from models that need no window: what each row shows, and which rows can be
// chosen with what.
TEST(SheetRows, ComeFromModelsWithoutAWindow)
{
    const auto en = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")));
    const std::vector<Json> thread = {{{"id", "m0"}, {"title", "Kick-off"}, {"started_at", "2025-02-01T09:00:00Z"}},
                                      {{"id", "m1"}, {"started_at", "2025-03-04T09:30:00Z"}},
                                      {{"id", "m2"}, {"title", "Retro"}, {"started_at", "soon"}}};
    const ThreadSheetModel meetings(thread, QStringLiteral("m1"), *en);
    struct Row
    {
        QString title;
        int position;
        bool timed, current, enabled;
    };
    const Row expected[] = {{"Kick-off", 1, true, false, true}, {"Meeting", 2, true, true, false}, {"Retro", 3, false, false, true}};
    ASSERT_EQ(meetings.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const QModelIndex index = meetings.index(row);
        EXPECT_EQ(index.data().toString(), expected[row].title);
        EXPECT_EQ(index.data(ThreadSheetModel::PositionRole).toInt(), expected[row].position);
        EXPECT_EQ(!index.data(ThreadSheetModel::TimeRole).toString().isEmpty(), expected[row].timed);
        EXPECT_EQ(index.data(ThreadSheetModel::CurrentRole).toBool(), expected[row].current);
        EXPECT_EQ(bool(index.flags() & Qt::ItemIsEnabled), expected[row].enabled);
        EXPECT_EQ(index.data(toolkit::SheetList::ValueRole).toInt(), row) << "the index in the thread";
    }

    // Every speaker but the segment's own, by name where they have one, each with a person in their colour.
    const Json meeting = {{"speaker_names", {{"SPEAKER_01", "Maya"}}}};
    std::unique_ptr<QAbstractItemModel> speakers(detail_sheets::otherSpeakersModel(
        meeting, {QStringLiteral("SPEAKER_00"), QStringLiteral("SPEAKER_01"), QStringLiteral("SPEAKER_03")},
        QStringLiteral("SPEAKER_00")));
    ASSERT_EQ(speakers->rowCount(), 2);
    const QStringList labels = {QStringLiteral("SPEAKER_01"), QStringLiteral("SPEAKER_03")};
    const QStringList names = {QStringLiteral("Maya"), QStringLiteral("SPEAKER_03")};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const QModelIndex index = speakers->index(row, 0);
        EXPECT_EQ(index.data().toString(), names[row]);
        EXPECT_EQ(index.data(toolkit::SheetList::ValueRole).toString(), labels[row]);
        const QImage icon = index.data(Qt::DecorationRole).value<QIcon>().pixmap(48, 48).toImage();
        QSet<QRgb> inked;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (qAlpha(icon.pixel(x, y)) == 255)
                    inked.insert(icon.pixel(x, y));
        EXPECT_TRUE(inked.contains(detail_rules::speakerColor(labels[row]).rgba()));
    }
}

} // namespace
