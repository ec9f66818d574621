/*
 * Works the toolkit's widgets with mouse, key and context menu events, and checks the signals,
 * geometry, painted pixels and answers that come back. The fixture gives each test an active
 * window with animations off, and puts the shared timings back afterwards. Pickers run as
 * coroutines: a test starts one, finds its content in the window's top layer, acts on it and then
 * collects the result through answered. The application's layout direction and theme are shared by
 * the whole process, so the tests that change them set the default again at their end.
 */
#include "support/look.h"
#include "support/wait.h"
#include "toolkit/avatar.h"
#include "toolkit/chip.h"
#include "toolkit/controls.h"
#include "toolkit/flow_layout.h"
#include "toolkit/layers.h"
#include "toolkit/list_row_delegate.h"
#include "toolkit/long_press.h"
#include "toolkit/menus.h"
#include "toolkit/pickers.h"
#include "toolkit/sheet_list.h"
#include "toolkit/sheet_row.h"
#include "toolkit/theme.h"
#include "toolkit/timings.h"
#include "toolkit/waiting_view.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace toolkit;

// Most widgets in these tests are children of window_, which is why they are created with a plain
// new and mostly without a delete.
class WidgetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // timings() refers to one shared set of values, so this holds until TearDown writes the
        // defaults back.
        timings().animate = false;
        window_ = std::make_unique<QWidget>();
        window_->resize(460, 800);
        window_->show();
        // Keyboard focus works only in an active window: without it, setFocus would not give a
        // widget the focus and QApplication::focusWidget() could be null. A failed wait is fatal
        // here, so the test's body is not run.
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    void TearDown() override
    {
        // The window goes first, so its children are destroyed while the test's own timings still
        // hold. Assigning {} then resets the whole struct, including a longPressMs that a test has
        // changed.
        window_.reset();
        timings() = {};
    }
    // Runs the event loop for up to five seconds until the picker's task is done, then moves the
    // result out, so call it once per task. A timeout and a cancelled picker both give nullopt;
    // the recorded failure tells them apart, which matters to tests that expect nullopt. A task
    // that isn't ready doesn't reach await.
    template <typename T>
    static std::optional<T> answered(QCoro::Task<std::optional<T>>& task)
    {
        if (!test::spinUntil([&] { return task.isReady(); }, 5000)) {
            ADD_FAILURE() << "the picker never answered";
            return std::nullopt;
        }
        return test::await(std::move(task));
    }
    // Answers through a real click on the button, so the dialog's own handling of it is tested
    // too. The box must contain the button asked for.
    static void press(QDialogButtonBox* box, QDialogButtonBox::StandardButton which)
    {
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    }

    std::unique_ptr<QWidget> window_;
};

// --- FlowLayout ---------------------------------------------------------------------------------------

TEST_F(WidgetsTest, FlowLayoutWrapsItemsIntoRowsAndMirrorsRightToLeft)
{
    struct Case
    {
        const char* name;
        int width;
        Qt::LayoutDirection direction;
        QList<QPoint> expected; // top-left corners of five 100 by 32 items, spacing 8 both ways
        int height;
    };
    // With items 100 wide and gaps of 8, columns start at 0, 108 and 216. Three items need 3 * 100
    // + 2 * 8 = 316, so a width of 316 must still hold three, and its two rows are 2 * 32 + 8 = 72
    // high. Mirrored at width 300, the first item starts at 300 - 100 = 200 and the second at 200
    // - 108 = 92.
    const Case cases[] = {
        {"all on one row", 600, Qt::LeftToRight, {{0, 0}, {108, 0}, {216, 0}, {324, 0}, {432, 0}}, 32},
        {"two per row", 300, Qt::LeftToRight, {{0, 0}, {108, 0}, {0, 40}, {108, 40}, {0, 80}}, 112},
        {"exactly three fit", 316, Qt::LeftToRight, {{0, 0}, {108, 0}, {216, 0}, {0, 40}, {108, 40}}, 72},
        {"two per row, mirrored", 300, Qt::RightToLeft, {{200, 0}, {92, 0}, {200, 40}, {92, 40}, {200, 80}}, 112},
    };
    for (const Case& c : cases) {
        QWidget box;
        box.setLayoutDirection(c.direction);
        auto* flow = new FlowLayout(&box, 8, 8);
        QList<QWidget*> items;
        for (int i = 0; i < 5; ++i) {
            auto* item = new QWidget(&box);
            item->setFixedSize(100, 32);
            flow->addWidget(item);
            items << item;
        }
        // Asked before the items are placed: the height has to follow from the width alone, as a
        // parent layout asks for it before it hands out geometry.
        EXPECT_EQ(flow->heightForWidth(c.width), c.height) << c.name;
        // The box is not shown, so the test places the items by calling the layout itself.
        flow->setGeometry(QRect(0, 0, c.width, c.height));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(items[i]->geometry().topLeft(), c.expected[i]) << c.name << " item " << i;
    }
}

TEST_F(WidgetsTest, FlowLayoutSkipsHiddenItemsAndNarrowsItemsWiderThanARow)
{
    QWidget box;
    auto* flow = new FlowLayout(&box, 8, 4);
    auto* hidden = new QWidget(&box);
    hidden->setFixedSize(100, 32);
    auto* field = new QLineEdit(&box); // would like more room than the row has, and can do with less
    field->setFixedHeight(20);
    // Guards the test's premise: if the field wanted 60 pixels or less, the row would have nothing
    // to narrow.
    ASSERT_GT(field->sizeHint().width(), 60);
    flow->addWidget(hidden);
    flow->addWidget(field);
    // Hidden explicitly, so showing the box below does not bring it back.
    hidden->hide();
    box.show();
    flow->setGeometry(QRect(0, 0, 60, 200));
    EXPECT_EQ(field->geometry(), QRect(0, 0, 60, 20)) << "the hidden item left no gap; the row's width caps the item";
    // Had the hidden item counted, it would have taken a row of its own: 32 + 4 + 20 = 56.
    EXPECT_EQ(flow->heightForWidth(60), 20);
}

// --- Chip ---------------------------------------------------------------------------------------------

TEST_F(WidgetsTest, FilterChipTogglesAndMakesRoomForItsCheckMark)
{
    auto* chip = new Chip(QStringLiteral("Starred"), window_.get());
    chip->setCheckable(true);
    chip->show();
    // The unchecked width is the baseline: the hint must exceed it while the chip is checked and
    // return to exactly this value afterwards, so the room for the mark is given back.
    const int plainWidth = chip->sizeHint().width();
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_TRUE(chip->isChecked());
    EXPECT_GT(chip->sizeHint().width(), plainWidth);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_FALSE(chip->isChecked());
    EXPECT_EQ(chip->sizeHint().width(), plainWidth);
}

// A list whose rows open something of their own while its sheet stays open: a click chooses a row only on the
// part of it that takes clicks (a button painted at its end), once per click, double clicks included; Enter and
// Space choose the current row.
TEST_F(WidgetsTest, ASheetListThatStaysOpenChoosesWhereItsRowsTakeClicks)
{
    auto* list = new SheetList(window_.get());
    auto* model = new QStandardItemModel(list);
    for (const char* title : {"Ana", "Maya", "Ola"})
        model->appendRow(new QStandardItem(QString::fromLatin1(title)));
    list->setModel(model);
    // The list outlives a choice here, which lets all the cases below share it.
    list->setClosesSheet(false);
    // The last 80 pixels of each row take clicks.
    list->setTarget([list](const QModelIndex& index) {
        // QRect::right() is left + width - 1, hence 79 for a strip of 80: a row over pixels 0 to
        // 399 has its target at 320 to 399. The rectangle is in the viewport's coordinates, like
        // the clicks.
        const QRect row = list->visualRect(index);
        return QRect(row.right() - 79, row.top(), 80, row.height());
    });
    list->resize(400, 300);
    list->show();
    QStringList chosen;
    QObject::connect(list, &SheetList::chosen, [&](const QModelIndex& index) { chosen << index.data().toString(); });
    const QRect maya = list->visualRect(model->index(1, 0));
    // One point lies 40 pixels in from the right, inside the 80 of the target; the other lies 40
    // in from the left, well outside it.
    const QPoint button(maya.right() - 40, maya.center().y()), beside(maya.left() + 40, maya.center().y());

    struct Case
    {
        const char* gesture;
        std::function<void()> act;
        QStringList chosen;
    };
    const Case cases[] = {
        {"a click on the button", [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button); }, {"Maya"}},
        {"a click beside it", [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, beside); }, {}},
        {"pressed on the button, let go beside it",
         [&] {
             // A press on the target is not enough: the release has to land there too, so a user
             // can still slide off to change their mind.
             QTest::mousePress(list->viewport(), Qt::LeftButton, {}, button);
             QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, beside);
         },
         {}},
        // As the window system delivers one: press, release, the second press as a double click, release.
        {"a double click on the button",
         [&] {
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, button);
             QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, button);
         },
         {"Maya", "Maya"}},
        {"Enter on the current row",
         [&] {
             // Making a row current must not choose it: the expected list holds one entry, the
             // key's.
             list->setCurrentIndex(model->index(2, 0));
             QTest::keyClick(list, Qt::Key_Return);
         },
         {"Ola"}},
        {"Space on the current row",
         [&] {
             list->setCurrentIndex(model->index(0, 0));
             QTest::keyClick(list, Qt::Key_Space);
         },
         {"Ana"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gesture);
        // The cases share one list and one record, so what the last gesture chose is dropped
        // first.
        chosen.clear();
        c.act();
        EXPECT_EQ(chosen, c.chosen);
    }
    // reaches must give the same answer for a point as the clicks did.
    EXPECT_TRUE(list->reaches(button));
    EXPECT_FALSE(list->reaches(beside));
}

TEST_F(WidgetsTest, DeletableChipAsksForRemovalWithoutToggling)
{
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto* chip = new Chip(QStringLiteral("Kubernetes"), window_.get());
        chip->setLayoutDirection(direction);
        chip->setCheckable(true);
        chip->setDeletable(true);
        // The window has no layout, so the chip is given its size by hand before its parts are
        // located and clicked.
        chip->resize(chip->sizeHint());
        chip->show();
        int removals = 0;
        QObject::connect(chip, &Chip::deleteRequested, [&] { ++removals; });
        // The close mark belongs at the trailing end: right of the middle in a left-to-right chip,
        // left of it in a mirrored one.
        const QRect close = chip->deleteRect();
        if (direction == Qt::LeftToRight)
            EXPECT_GT(close.center().x(), chip->width() / 2);
        else
            EXPECT_LT(close.center().x(), chip->width() / 2);
        QTest::mouseClick(chip, Qt::LeftButton, {}, close.center());
        EXPECT_EQ(removals, 1);
        // The chip is checkable, so a click that also reached its ordinary handling would have
        // checked it.
        EXPECT_FALSE(chip->isChecked());
        chip->setFocus();
        QTest::keyClick(chip, Qt::Key_Delete);
        EXPECT_EQ(removals, 2);
        // Deleted within the round: both chips would otherwise lie on the same spot in the window,
        // and this one's connection would outlast the counter it refers to.
        delete chip;
    }
}

TEST_F(WidgetsTest, LongPressOrRightClickOpensAMenuInsteadOfClicking)
{
    auto* chip = new Chip(QStringLiteral("Clients"), window_.get());
    chip->setCheckable(true);
    chip->show();
    int menus = 0;
    QObject::connect(chip, &Chip::longPressed, [&] { ++menus; });

    // The event carries the position twice, in the chip's coordinates and in the screen's.
    // sendEvent delivers it before returning, so the count can be checked at once.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), chip->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(chip, &rightClick);
    EXPECT_EQ(menus, 1);

    // With a delay of 0 the press counts as long as soon as the event loop runs, which spinUntil
    // does. The release must come after that, so the wait is an ASSERT.
    timings().longPressMs = 0;
    QTest::mousePress(chip, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(test::spinUntil([&] { return menus == 2; }));
    QTest::mouseRelease(chip, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(chip->isChecked()) << "the release after a long press is not a click";

    // A minute is long enough that a slow machine cannot turn this click into a long press.
    timings().longPressMs = 60'000;
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(chip->isChecked()) << "a quick click still clicks";
    EXPECT_EQ(menus, 2);

    // Held while a page comes over it: the chip is hidden before the press counts, and no menu opens for it.
    timings().longPressMs = 0;
    QTest::mousePress(chip, Qt::LeftButton, {}, QPoint(5, 5));
    window_->hide();
    // Gives the zero delay its chance to run out while the chip is hidden; without running events,
    // the unchanged count would prove nothing.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(menus, 2);
    window_->show();
    QTest::mouseRelease(chip, Qt::LeftButton, {}, QPoint(5, 5));
}

// The keyboard's long press on a list: the Menu key opens the current row's menu, and does nothing without one.
TEST_F(WidgetsTest, MenuKeyOnAListIsALongPressOnItsCurrentRow)
{
    auto* list = new QListView(window_.get());
    QStandardItemModel model;
    for (const char* name : {"Ana", "Bo", "Cy"})
        model.appendRow(new QStandardItem(QString::fromLatin1(name)));
    list->setModel(&model);
    list->resize(300, 200);
    list->show();
    // Attached to the viewport, so the point it reports can go straight to indexAt. The Menu key
    // is sent to the list, and has to work from there as well.
    auto* press = new LongPress(list->viewport());
    std::vector<int> rows;
    QObject::connect(press, &LongPress::longPressed, [&](const QPoint& at) { rows.push_back(list->indexAt(at).row()); });

    list->setCurrentIndex(QModelIndex());
    QTest::keyClick(list, Qt::Key_Menu);
    EXPECT_TRUE(rows.empty()) << "no current row, no menu";

    // The Menu key reports row 2, Up moves the current row to 1, and the second Menu key reports
    // that one.
    list->setCurrentIndex(model.index(2, 0));
    QTest::keyClick(list, Qt::Key_Menu);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Menu);
    EXPECT_EQ(rows, (std::vector<int>{2, 1}));

    const QPoint first = list->visualRect(model.index(0, 0)).center();
    // Row 1 is current while the click is on row 0, so a result of 0 shows that the pointer
    // decides and not the current row.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, first, list->viewport()->mapToGlobal(first));
    QApplication::sendEvent(list->viewport(), &rightClick);
    EXPECT_EQ(rows, (std::vector<int>{2, 1, 0})) << "a right click still opens the row under the pointer";
    // Removed here instead of with the window, since the model and the vector its connection
    // writes to are locals of this test.
    delete list;
}

// --- menus --------------------------------------------------------------------------------------------

// The entry the keys move to is the one lit, as the menu's plain entries are, and the one Return triggers: also where
// the pointer rests on another entry of the kit's since.
TEST_F(WidgetsTest, TheMenuEntryTheKeysReachIsLitAndIsTheOneReturnTriggers)
{
    struct Case
    {
        const char* name;
        // Gets the open menu and the widget of the Export entry, which is where the last case puts
        // the pointer.
        std::function<void(QMenu&, QWidget* other)> moves;
        QString lit; // the kit's entry lit and triggered
    };
    // The menu reads Sign out, Delete account, Export from the top. The first Down reaches the
    // plain entry, so two presses reach Delete account and three Export. Up from Export, where the
    // pointer rests, leads back to Delete account.
    const Case cases[] = {
        {"down to the first of the kit's entries",
         [](QMenu& menu, QWidget*) {
             for (int i = 0; i < 2; ++i)
                 QTest::keyClick(&menu, Qt::Key_Down);
         },
         QStringLiteral("Delete account")},
        {"down to the last entry",
         [](QMenu& menu, QWidget*) {
             for (int i = 0; i < 3; ++i)
                 QTest::keyClick(&menu, Qt::Key_Down);
         },
         QStringLiteral("Export")},
        {"up from the entry under the pointer",
         [](QMenu& menu, QWidget* other) {
             QTest::mouseMove(other, QPoint(6, 6));
             QTest::keyClick(&menu, Qt::Key_Up);
         },
         QStringLiteral("Delete account")},
    };
    auto* button = new QPushButton(QStringLiteral("More"), window_.get());
    button->show();
    for (const Case& c : cases) {
        // Parks the pointer in the window's far corner, at (458, 798), so that the menu does not
        // open beneath it with an entry already lit.
        QTest::mouseMove(window_.get(), QPoint(window_->width() - 2, window_->height() - 2));
        QMenu menu(window_.get());
        menu.addAction(QStringLiteral("Sign out"));
        QAction* danger = addMenuEntry(&menu, QStringLiteral("Delete account"), true);
        QAction* other = addMenuEntry(&menu, QStringLiteral("Export"));
        QString triggered;
        QObject::connect(&menu, &QMenu::triggered, [&](QAction* a) { triggered = a->text(); });
        popupUnder(&menu, button);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu)) << c.name;
        // The casts rely on addMenuEntry returning a QWidgetAction; its default widget is what
        // gets painted for the entry.
        std::map<QString, QWidget*> entries = {{danger->text(), static_cast<QWidgetAction*>(danger)->defaultWidget()},
                                               {other->text(), static_cast<QWidgetAction*>(other)->defaultWidget()}};
        // A pixel close to the corner stands for the entry's background, which is what changes
        // when it is lit.
        const auto corner = [](QWidget* entry) { return entry->grab().toImage().pixelColor(2, 2); };
        // Taken before any key or pointer move. Afterwards an entry must differ from its colour
        // here exactly when it is the one expected to be lit, so a second lit entry fails as well.
        std::map<QString, QColor> unlit;
        for (const auto& [text, entry] : entries)
            unlit[text] = corner(entry);
        c.moves(menu, entries[other->text()]);
        for (const auto& [text, entry] : entries)
            EXPECT_EQ(corner(entry) != unlit[text], text == c.lit) << c.name << ": " << text.toStdString();
        // Return goes to the menu, not to an entry, so what triggers is the menu's own idea of its
        // current entry. It has to agree with what was painted.
        QTest::keyClick(&menu, Qt::Key_Return);
        EXPECT_EQ(triggered, c.lit) << c.name;
    }
}

// --- Button -------------------------------------------------------------------------------------------

TEST_F(WidgetsTest, ButtonShowsAnAmpersandAsItStandsAndTakesNoShortcutFromIt)
{
    Button button(Button::Variant::Filled, QStringLiteral("Verify & sign in"));
    EXPECT_EQ(button.label(), QStringLiteral("Verify & sign in"));
    EXPECT_TRUE(button.shortcut().isEmpty());
    // Here the ampersand stands right before a letter, which Qt's buttons by default read as a
    // mnemonic: the A would be underlined and Alt+A would press the button.
    button.setLabel(QStringLiteral("Q&A"));
    EXPECT_EQ(button.label(), QStringLiteral("Q&A"));
    EXPECT_TRUE(button.shortcut().isEmpty());
}

// --- Avatar -------------------------------------------------------------------------------------------

TEST_F(WidgetsTest, AvatarShowsTheFirstWholeLetterOfTheName)
{
    struct Case
    {
        QString name, initial;
    };
    // A letter is what a reader sees as one, not one QChar. The e with U+0301 takes two, and the
    // emoji joined by U+200D takes five, so cutting after the first would break both. Leading
    // blanks are skipped, letters are put in upper case where their script has one, and a name of
    // blanks alone gives a question mark.
    const Case cases[] = {
        {QStringLiteral("ada lovelace"), QStringLiteral("A")},
        {QStringLiteral("  \u00e9mile"), QStringLiteral("\u00c9")},
        {QStringLiteral("e\u0301lodie"), QStringLiteral("E\u0301")},                 // e and a combining accent
        {QStringLiteral("\U0001F469\u200D\U0001F4BB dev"), QStringLiteral("\U0001F469\u200D\U0001F4BB")},
        {QStringLiteral("\u0645\u062D\u0645\u062F"), QStringLiteral("\u0645")},
        {QStringLiteral("   "), QStringLiteral("?")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Avatar::initialOf(c.name), c.initial) << c.name.toStdString();
}

// --- ListRowDelegate ----------------------------------------------------------------------------------

TEST_F(WidgetsTest, ListRowsMirrorAndGrowWithTheirSubtitle)
{
    QStandardItemModel model;
    auto* row = new QStandardItem(QStringLiteral("Weekly sync"));
    row->setData(QIcon(glyph(Glyph::Check)), ListRowDelegate::LeadingIconRole);
    row->setData(QStringLiteral("★"), ListRowDelegate::TrailingTextRole);
    model.appendRow(row);
    ListRowDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 400, 72);
    option.font = QApplication::font();

    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        option.direction = direction;
        const auto g = delegate.geometryOf(option, model.index(0, 0));
        const bool ltr = direction == Qt::LeftToRight;
        // Comparing with ltr lets one line check both directions: the order must hold from left to
        // right and be reversed when mirrored.
        EXPECT_EQ(g.leading.center().x() < g.text.center().x(), ltr);
        EXPECT_EQ(g.text.center().x() < g.trailing.center().x(), ltr);
        EXPECT_FALSE(g.leading.intersects(g.text));
        EXPECT_FALSE(g.text.intersects(g.trailing));
    }

    // The option stays the same for the three measurements below, so a change in height can come
    // only from the row's data.
    const int titleOnly = delegate.sizeHint(option, model.index(0, 0)).height();
    row->setData(QStringLiteral("Tue 3 Mar, 9:30 AM  ·  42 min"), ListRowDelegate::SubtitleRole);
    const int oneLine = delegate.sizeHint(option, model.index(0, 0)).height();
    // The subtitle is not changed, so the added height comes from the number of lines set here.
    row->setData(2, ListRowDelegate::SubtitleLinesRole);
    const int twoLines = delegate.sizeHint(option, model.index(0, 0)).height();
    EXPECT_LT(titleOnly, oneLine);
    EXPECT_LT(oneLine, twoLines);
}

TEST_F(WidgetsTest, ALabelStartsAtThePagesLeadingEdgeWhateverScriptItsTextIsIn)
{
    struct Case
    {
        Qt::LayoutDirection page;
        QString text;
    };
    // The Latin text on a right-to-left page and the Arabic one on a left-to-right page are the
    // telling cases: aligned by their own script, they would start at the wrong edge. "0.1" has no
    // letters to take a direction from.
    const Case cases[] = {
        {Qt::RightToLeft, QStringLiteral("Dana")},
        {Qt::RightToLeft, QStringLiteral("0.1")},
        {Qt::RightToLeft, QStringLiteral("\u0645\u062d\u0636\u0631")},
        {Qt::LeftToRight, QStringLiteral("Dana")},
        {Qt::LeftToRight, QStringLiteral("\u0645\u062d\u0636\u0631")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + (c.page == Qt::RightToLeft ? " on a right-to-left page" : ""));
        // Set before the label is made: it has no parent, so it takes its direction from the
        // application.
        QApplication::setLayoutDirection(c.page);
        std::unique_ptr<QLabel> label(makeLabel(c.text));
        label->resize(300, 40);
        const auto [left, right] = looktest::inkColumns(label.get());
        // Makes sure something was painted before its position is judged.
        ASSERT_LE(left, right);
        // The text is short against the label's 300 pixels, so the middle of its ink tells the
        // side: ink from 250 to 295 has its middle at 272, beyond 150, as a right-to-left page
        // wants.
        EXPECT_EQ((left + right) / 2 > label->width() / 2, c.page == Qt::RightToLeft);
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(WidgetsTest, ASheetRowGrowsForALongSubtitleInsteadOfCuttingIt)
{
    const Metrics& m = Theme::current().metrics();
    SheetRow titleOnly(QIcon(), QStringLiteral("Copy"), {}, 0);
    SheetRow shortLine(QIcon(), QStringLiteral("Share minutes (PDF)"), QStringLiteral("Editable"), 0);
    SheetRow longLine(QIcon(), QStringLiteral("Protokoll an Teilnehmende senden"),
                      QStringLiteral("Sendet Zusammenfassung + PDF an Personen in diesem Meeting"), 0);
    // Without a subtitle nothing can wrap, so the row has one fixed height and does not ask
    // layouts to work it out from the width.
    EXPECT_FALSE(titleOnly.hasHeightForWidth());
    EXPECT_EQ(titleOnly.sizeHint().height(), m.sheetRowHeight);
    EXPECT_EQ(shortLine.heightForWidth(400), m.sheetRowTwoLineHeight);
    // The same subtitle fits on one line at 1000 pixels, and the row keeps its ordinary height; at
    // 240 it has to wrap, and the row grows past it.
    EXPECT_EQ(longLine.heightForWidth(1000), m.sheetRowTwoLineHeight);
    EXPECT_GT(longLine.heightForWidth(240), m.sheetRowTwoLineHeight);
}

TEST_F(WidgetsTest, ATrailingTextIsPaintedInTheFontItWasMeasuredIn)
{
    // A row whose leading part paints its letter in bold, as a person's row does.
    struct Row final : ListRowDelegate
    {
        // Mutable because the paint methods are const; it keeps the font the painter carried when
        // the trailing text's turn came.
        mutable QFont trailingFont;
        // Leaves the painter in extra bold on purpose. A delegate that did not set the font again
        // before the trailing part would pass this on, and the text could come out wider than the
        // room measured for it.
        void paintLeading(QPainter* painter, const QRect& rect, const QModelIndex& index) const override
        {
            ListRowDelegate::paintLeading(painter, rect, index);
            QFont bold = painter->font();
            bold.setWeight(QFont::ExtraBold);
            painter->setFont(bold);
        }
        void paintTrailing(QPainter* painter, const QRect& rect, const QModelIndex& index) const override
        {
            trailingFont = painter->font();
            ListRowDelegate::paintTrailing(painter, rect, index);
        }
    };
    QStandardItemModel model;
    auto* item = new QStandardItem(QStringLiteral("Dana"));
    item->setData(QColor(Qt::blue), ListRowDelegate::LeadingTintRole);
    item->setData(QStringLiteral("1\u00d7 getroffen"), ListRowDelegate::TrailingTextRole);
    model.appendRow(item);
    Row delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 400, 72);
    option.font = QApplication::font();
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setFont(option.font);
    // Painting straight into an image needs no view: the option supplies the rectangle and font a
    // view would.
    delegate.paint(&painter, option, model.index(0, 0));
    EXPECT_EQ(delegate.trailingFont.weight(), option.font.weight());
}

// --- pickers ------------------------------------------------------------------------------------------

TEST_F(WidgetsTest, DatePickerKeepsTheDayWithinItsLimitsAndAnswersIt)
{
    struct Case
    {
        const char* name;
        QDate initial;
        QList<Qt::Key> keys;
        QDialogButtonBox::StandardButton button;
        std::optional<QDate> expected;
    };
    const QDate first(2026, 3, 10), last(2026, 3, 12);
    // The range is three days, 10 to 12 March. Three steps right and one week down from the 10th
    // stop at the 12th; two steps left and a week up from the 11th stop at the 10th. A start in
    // 2025 is moved to the first allowed day before any key is pressed.
    const Case cases[] = {
        {"two days on", first, {Qt::Key_Right, Qt::Key_Right}, QDialogButtonBox::Ok, QDate(2026, 3, 12)},
        {"past the last day", first, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down},
         QDialogButtonBox::Ok, last},
        {"before the first day", QDate(2026, 3, 11), {Qt::Key_Left, Qt::Key_Left, Qt::Key_Up}, QDialogButtonBox::Ok,
         first},
        {"an initial day out of range", QDate(2025, 1, 1), {}, QDialogButtonBox::Ok, first},
        {"cancelled", first, {Qt::Key_Right}, QDialogButtonBox::Cancel, std::nullopt},
    };
    for (const Case& c : cases) {
        // The picker runs up to its first wait during this call, so its dialog is already the top
        // layer on the next line. The task is kept, as the answer arrives through it.
        auto task = pickDate(window_.get(), {c.initial, first, last, QLocale(QLocale::English), {}});
        auto* content = LayerManager::of(window_.get())->topLayer()->findChild<DatePickerContent*>();
        ASSERT_NE(content, nullptr);
        // The calendar's inner table of days is what handles the arrow keys, so they are sent
        // there.
        auto* days = content->calendar()->findChild<QAbstractItemView*>();
        days->setFocus();
        for (Qt::Key key : c.keys)
            QTest::keyClick(days, key);
        press(content->buttons(), c.button);
        EXPECT_EQ(answered(task), c.expected) << c.name;
    }

    // Dismissed by a click beside it.
    auto dismissed = pickDate(window_.get(), {first, first, last, QLocale(QLocale::English), {}});
    // The point is near the corner of the layer, away from the dialog, so the click lands on the
    // layer itself.
    QTest::mouseClick(LayerManager::of(window_.get())->topLayer(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(answered(dismissed), std::nullopt);
}

// The desktop may turn dark or light while the date dialog shows: the weekdays over the days and the month's header
// take the new theme's colour, instead of keeping the old one, which barely shows on the new surface.
TEST_F(WidgetsTest, DatePickerFollowsAThemeChangeWhileItShows)
{
    auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
    for (const bool dark : {true, false}) {
        // Starts from the opposite scheme, so that applying the wanted one below is a real change
        // while the dialog is open.
        Theme(QColor::fromRgb(Theme::kSeed), !dark).apply(app);
        auto task = pickDate(window_.get(), {QDate(2026, 3, 10), {}, {}, QLocale(QLocale::English), {}});
        auto* content = LayerManager::of(window_.get())->topLayer()->findChild<DatePickerContent*>();
        ASSERT_NE(content, nullptr);
        const Theme now(QColor::fromRgb(Theme::kSeed), dark);
        now.apply(app);
        const QColor wanted = now.colors().onSurfaceVariant;
        CalendarView* calendar = content->calendar();
        // The weekdays' names as the calendar paints them, in the row over the days.
        const QAbstractItemModel* days = calendar->findChild<QAbstractItemView*>()->model();
        // All seven columns are checked because a QCalendarWidget gives Saturday and Sunday a text
        // format of their own, red by default; fixing the working days alone would not be enough.
        for (int column = 0; column < 7; ++column) {
            const QColor seen = days->index(0, column).data(Qt::ForegroundRole).value<QBrush>().color();
            EXPECT_EQ(seen.name().toStdString(), wanted.name().toStdString())
                << (dark ? "dark" : "light") << ", column " << column;
        }
        EXPECT_EQ(calendar->headerTextFormat().foreground().color().name().toStdString(), wanted.name().toStdString())
            << (dark ? "dark" : "light");
        // The dialog is closed and its task finished before the next round opens another one on
        // top.
        press(content->buttons(), QDialogButtonBox::Cancel);
        answered(task);
    }
    Theme().apply(app);
}

TEST_F(WidgetsTest, DatePickerSpeaksTheLocale)
{
    auto task = pickDate(window_.get(), {QDate(2026, 3, 10), {}, {}, QLocale(QLocale::German), {}});
    auto* content = LayerManager::of(window_.get())->topLayer()->findChild<DatePickerContent*>();
    EXPECT_EQ(content->calendar()->firstDayOfWeek(), Qt::Monday);
    EXPECT_TRUE(content->findChildren<QLabel*>().size() > 0);
    bool shownInGerman = false;
    // Any label will do, so the test does not depend on which one carries the month.
    for (QLabel* label : content->findChildren<QLabel*>())
        shownInGerman = shownInGerman || label->text().contains(QStringLiteral("März"));
    EXPECT_TRUE(shownInGerman);
    EXPECT_EQ(content->chosenText(), QStringLiteral("Di., 10. März 2026"));
    // The date was already checked; this lets the picker finish before the window is destroyed.
    press(content->buttons(), QDialogButtonBox::Cancel);
    answered(task);
}

// The day above the calendar follows the locale's own order and separators (an Arabic comma in Arabic, none in
// Persian, "10." in German, the weekday's whole name where Japanese writes it against the day) and, with the
// catalogue's digits, every figure is one of 0-9.
TEST_F(WidgetsTest, DatePickerWritesTheChosenDayInTheLocalesOwnOrderAndSeparatorsWithDigitsZeroToNine)
{
    struct Case
    {
        const char* locale;
        QString expected;
    };
    const Case cases[] = {
        {"ar", QStringLiteral("الثلاثاء، 10 مارس 2026")},
        {"fa", QStringLiteral("سه‌شنبه 10 مارس 2026")},
        {"de", QStringLiteral("Di., 10. März 2026")},
        {"en", QStringLiteral("Tue, Mar 10, 2026")},
        {"ja", QStringLiteral("2026年3月10日火曜日")},
    };
    for (const Case& c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        const QString text = chosenDayText(QDate(2026, 3, 10), locale, true);
        EXPECT_EQ(text, c.expected) << c.locale << ": " << text.toStdString();
        // isDigit accepts the decimal digits of all scripts, so the code point decides: 1 is
        // U+0031 and passes, while the Arabic-Indic one, U+0661, lies above 0x7f and fails.
        for (const QChar ch : text)
            EXPECT_FALSE(ch.isDigit() && ch.unicode() > 0x7f) << c.locale << " " << text.toStdString();
    }
    // Without the catalogue's digits the locale writes its own.
    EXPECT_EQ(chosenDayText(QDate(2026, 3, 10), QLocale(QStringLiteral("ar")), false), QStringLiteral("الثلاثاء، ١٠ مارس ٢٠٢٦"));
}

TEST_F(WidgetsTest, TimePickerCountsTwelveOrTwentyFourHoursByLocale)
{
    struct Case
    {
        const char* name;
        QLocale locale;
        QTime initial;
        QString hour, minute;
        bool pm;
        std::optional<QTime> expected;
        // Differs from the hour of initial on a twelve-hour clock: 0:30 is shown as 12 and 13:00
        // as 1.
        int shownHour; // what the hour field shows at first
    };
    // In twelve-hour entry 7 in the afternoon half is 19, but 12 stays 12 there and becomes 0 in
    // the morning half. Both 12 cases start in the other half of the day, so the click on AM or PM
    // has to take effect.
    const Case cases[] = {
        {"evening in English", QLocale(QLocale::English, QLocale::UnitedStates), QTime(9, 0), "7", "05", true,
         QTime(19, 5), 9},
        {"noon hour in English", QLocale(QLocale::English, QLocale::UnitedStates), QTime(0, 30), "12", "15", true,
         QTime(12, 15), 12},
        {"midnight hour in English", QLocale(QLocale::English, QLocale::UnitedStates), QTime(13, 0), "12", "00",
         false, QTime(0, 0), 1},
        {"evening in German", QLocale(QLocale::German, QLocale::Germany), QTime(9, 0), "19", "05", false,
         QTime(19, 5), 9},
    };
    for (const Case& c : cases) {
        auto task = pickTime(window_.get(), {c.initial, c.locale, {}, QStringLiteral("Hour"), QStringLiteral("Minute")});
        auto* content = LayerManager::of(window_.get())->topLayer()->findChild<TimePickerContent*>();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->hourField()->value(), c.shownHour) << c.name;
        const bool twelve = TimePickerContent::uses12Hours(c.locale);
        // With twenty-four hours there is no such button at all, and the pointer is null.
        EXPECT_EQ(content->pmButton() != nullptr, twelve) << c.name;
        for (auto [field, text] : {std::pair{content->hourField(), c.hour}, std::pair{content->minuteField(), c.minute}}) {
            field->setFocus();
            // Selects the old number first, so the typed one replaces it instead of being added to
            // its digits.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, text);
        }
        if (twelve)
            QTest::mouseClick(c.pm ? content->pmButton() : content->amButton(), Qt::LeftButton);
        press(content->buttons(), QDialogButtonBox::Ok);
        EXPECT_EQ(answered(task), c.expected) << c.name;
    }

    auto cancelled = pickTime(window_.get(), {QTime(9, 0), QLocale(QLocale::English), {}, {}, {}});
    // Sent to whatever has the focus, as a real key press would be, so the picker must have taken
    // the focus when it opened.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(answered(cancelled), std::nullopt);
}

TEST_F(WidgetsTest, TimePickerWritesHoursBeforeMinutesInARightToLeftLayout)
{
    // Set on the window, so the picker opened within it is mirrored as well. The window ends with
    // the test, and no reset is needed.
    window_->setLayoutDirection(Qt::RightToLeft);
    auto task = pickTime(window_.get(), {QTime(20, 0), QLocale(QLocale::Arabic, QLocale::Egypt), {}, {}, {}});
    auto* content = LayerManager::of(window_.get())->topLayer()->findChild<TimePickerContent*>();
    ASSERT_NE(content, nullptr);
    // Positions mean nothing until the content has been shown and laid out.
    ASSERT_TRUE(test::spinUntil([&] { return content->isVisible() && content->width() > 0; }));
    // The fields may sit in different parents, so their left edges are compared in the window's
    // coordinates.
    const auto x = [&](QWidget* w) { return w->mapTo(window_.get(), QPoint(0, 0)).x(); };
    // A time is written from left to right in Arabic too: 8:00 keeps its hour on the left of its
    // minutes, although the rest of the layout is mirrored.
    EXPECT_LT(x(content->hourField()), x(content->minuteField()));
    // The half of the day follows the time, on its left in a right-to-left layout.
    ASSERT_NE(content->pmButton(), nullptr);
    EXPECT_LT(x(content->pmButton()), x(content->hourField()));
    press(content->buttons(), QDialogButtonBox::Ok);
    // Confirmed untouched, 8 in the evening must come back as 20:00: neither the twelve-hour form
    // nor the mirroring may alter the time.
    EXPECT_EQ(answered(task), QTime(20, 0));
}

TEST_F(WidgetsTest, ElidedLabelAtItsOwnWidthShowsItsWholeText)
{
    // Text widths fall between whole pixels: a width rounded down would cut the last letter off.
    const QString texts[] = {QStringLiteral("Weekly product sync"), QStringLiteral("Call with Northwind"),
                             QStringLiteral("Wöchentlicher Produktabgleich"), QStringLiteral("اجتماع المنتج الأسبوعي"),
                             QStringLiteral("Illi"), QStringLiteral("Wm")};
    ElidedLabel label;
    // Many sizes, and texts of narrow, wide and Arabic letters, give many different fractions of a
    // pixel; a single size might happen to round the right way.
    for (const int pixels : {13, 14, 15, 17, 19, 20, 22, 23, 25}) {
        QFont font = label.font();
        font.setPixelSize(pixels);
        font.setWeight(QFont::Medium);
        label.setFont(font);
        for (const QString& text : texts) {
            label.setText(text);
            // The label gets exactly the width it asks for, with nothing to spare.
            label.resize(label.sizeHint().width(), label.sizeHint().height());
            // If the hint were even slightly short, the text shown would be cut and differ from
            // the text set.
            EXPECT_EQ(label.shownText().toStdString(), text.toStdString()) << pixels << " px";
        }
    }
}

// The failure's text comes from the backend: it shows as sent, also where it looks like markup.
TEST_F(WidgetsTest, AWaitingViewShowsTheFailureAsWritten)
{
    // Read as markup, this would lose its tags: <b> would turn into bold type, and <name>, an
    // unknown tag, would vanish from the sentence.
    const QString failure = QStringLiteral("See <b>help</b>: send <name> with the request.");
    auto* view = new WaitingView(window_.get());
    view->show();
    view->setError(failure);
    auto* label = view->findChild<QLabel*>();
    ASSERT_TRUE(label);
    ASSERT_TRUE(label->isVisible());
    // The label's text() returns the string as set however it is drawn. The accessible name of a
    // label in rich text has its tags stripped, so it shows whether the markup was taken
    // literally.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name).toStdString(), failure.toStdString());
}

// A form's title may name what it is about (a person as the backend knows them): it shows as written, also where
// it looks like markup.
TEST_F(WidgetsTest, ATextFieldFormsTitleShowsAsWritten)
{
    // Holds a known tag and one that is none: as rich text, the first would become formatting and
    // the second would disappear together with its words.
    const QString title = QStringLiteral("E-mail for <b>Ana</b> <ops team>");
    auto* form = new TextFieldForm(title, {}, QStringLiteral("name@example.com"), QStringLiteral("Cancel"),
                                   QStringLiteral("Save"), window_.get());
    form->show();
    // Takes the first label found in the form, so the title has to come before any other label.
    auto* heading = form->findChild<QLabel*>();
    ASSERT_TRUE(heading);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(heading);
    ASSERT_TRUE(read);
    // The accessible name matches the title only if the tags were kept as plain characters.
    EXPECT_EQ(read->text(QAccessible::Name).toStdString(), title.toStdString());
}

} // namespace
