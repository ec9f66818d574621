#include "support/wait.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/snackbar.h"
#include "toolkit/timings.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using toolkit::Layer;
using toolkit::LayerManager;

// Sheet content with two fields and buttons that close it with a result.
class Choices : public QWidget
{
public:
    explicit Choices(int height = 0)
    {
        auto* column = new QVBoxLayout(this);
        first = new QLineEdit(this);
        second = new QLineEdit(this);
        yes = new QPushButton(QStringLiteral("Yes"), this);
        column->addWidget(first);
        column->addWidget(second);
        column->addWidget(yes);
        if (height > 0)
            setMinimumHeight(height);
        connect(yes, &QPushButton::clicked, this, [this] { Layer::closeWith(this, QStringLiteral("yes")); });
    }
    QLineEdit* first;
    QLineEdit* second;
    QPushButton* yes;
};

// A snackbar with text only.
toolkit::SnackbarSpec message(const QString& text)
{
    toolkit::SnackbarSpec spec;
    spec.text = text;
    return spec;
}

class LayersTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        toolkit::timings().animate = false;
        window_ = std::make_unique<QWidget>();
        window_->resize(460, 800);
        auto* column = new QVBoxLayout(window_.get());
        pageField_ = new QLineEdit(window_.get());
        column->addWidget(pageField_);
        column->addStretch();
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        pageField_->setFocus();
        layers_ = LayerManager::of(pageField_);
    }
    void TearDown() override
    {
        window_.reset();
        toolkit::timings() = {};
    }
    static QVariant finished(QCoro::Task<QVariant>& task)
    {
        if (!test::spinUntil([&] { return task.isReady(); }, 5000)) {
            ADD_FAILURE() << "the layer never answered";
            return QStringLiteral("<no answer>");
        }
        return test::await(std::move(task));
    }
    void clickScrim() { QTest::mouseClick(layers_->topLayer(), Qt::LeftButton, {}, QPoint(10, 10)); }

    std::unique_ptr<QWidget> window_;
    QLineEdit* pageField_ = nullptr;
    LayerManager* layers_ = nullptr;
};

TEST_F(LayersTest, OneManagerPerWindowOwnedByTheWindow)
{
    EXPECT_EQ(LayerManager::of(window_.get()), layers_);
    EXPECT_EQ(layers_->parent(), window_.get());
}

TEST_F(LayersTest, SheetAnswersTheResultItsContentClosesWith)
{
    auto* content = new Choices;
    auto task = layers_->showSheet(content);
    ASSERT_EQ(layers_->layerCount(), 1);
    QTest::mouseClick(content->yes, Qt::LeftButton);
    EXPECT_EQ(finished(task), QVariant(QStringLiteral("yes")));
    EXPECT_EQ(layers_->layerCount(), 0);
    EXPECT_EQ(QApplication::focusWidget(), pageField_) << "focus goes back where it was";
}

TEST_F(LayersTest, ScrimEscAndDraggingDownDismissUnlessTheSheetSaysNot)
{
    struct Case
    {
        const char* name;
        std::function<void(LayersTest*)> gesture;
        bool closes; // for a dismissible sheet
    };
    auto drag = [](LayersTest* t, double fraction) {
        QWidget* panel = t->layers_->topLayer()->panel();
        const QPoint from(panel->width() / 2, 10);
        QTest::mousePress(panel, Qt::LeftButton, {}, from);
        QTest::mouseMove(panel, from + QPoint(0, int(panel->height() * fraction)));
        QTest::mouseRelease(panel, Qt::LeftButton, {}, from + QPoint(0, int(panel->height() * fraction)));
    };
    const Case cases[] = {
        {"a click on the scrim", [](LayersTest* t) { t->clickScrim(); }, true},
        {"Esc", [](LayersTest*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, true},
        {"a long drag down", [&](LayersTest* t) { drag(t, 0.6); }, true},
        {"a short drag down", [&](LayersTest* t) { drag(t, 0.1); }, false},
        {"a click inside the sheet", [](LayersTest* t) {
             QTest::mouseClick(t->layers_->topLayer()->panel(), Qt::LeftButton, {}, QPoint(5, 5)); }, false},
    };
    for (bool dismissible : {true, false}) {
        for (const Case& c : cases) {
            auto* content = new Choices;
            toolkit::SheetOptions options;
            options.dismissible = dismissible;
            auto task = layers_->showSheet(content, options);
            c.gesture(this);
            const bool expectClosed = dismissible && c.closes;
            if (expectClosed) {
                EXPECT_EQ(finished(task), QVariant()) << c.name;
            } else {
                QCoreApplication::processEvents();
                EXPECT_FALSE(task.isReady()) << c.name << (dismissible ? "" : " (not dismissible)");
                EXPECT_EQ(layers_->layerCount(), 1) << c.name;
                QTest::mouseClick(content->yes, Qt::LeftButton);
                EXPECT_EQ(finished(task), QVariant(QStringLiteral("yes"))) << c.name;
            }
        }
    }
}

TEST_F(LayersTest, SheetHeightFollowsItsContentUpToItsLimit)
{
    struct Case
    {
        const char* name;
        int contentHeight;
        toolkit::SheetOptions options;
        int expected; // in a window 800 high
    };
    toolkit::SheetOptions controlled;
    controlled.scrollControlled = true;
    toolkit::SheetOptions eighty;
    eighty.maxHeightFraction = 0.8;
    const Case cases[] = {
        {"short content", 200, {}, 24 + 200},
        {"tall content", 2000, {}, 800 * 9 / 16},
        {"tall content, scroll-controlled", 2000, controlled, 800 - 48},
        {"tall content, at most 80 %", 2000, eighty, 640},
    };
    for (const Case& c : cases) {
        auto* content = new QWidget;
        content->setMinimumHeight(c.contentHeight);
        content->setMaximumHeight(c.contentHeight);
        auto task = layers_->showSheet(content, c.options);
        auto* sheet = static_cast<toolkit::BottomSheet*>(layers_->topLayer());
        EXPECT_EQ(sheet->panel()->height(), c.expected) << c.name;
        EXPECT_EQ(sheet->panel()->geometry().bottom(), window_->height() - 1) << c.name << ": at the bottom edge";
        auto* scroller = sheet->findChild<QScrollArea*>();
        const bool scrolls = scroller->verticalScrollBar()->maximum() > 0;
        EXPECT_EQ(scrolls, c.contentHeight + 24 > c.expected) << c.name << ": tall content scrolls";
        sheet->close();
        EXPECT_EQ(finished(task), QVariant());
    }

    // In a wide window the sheet keeps a readable width in the middle.
    window_->resize(1200, 800);
    auto task = layers_->showSheet(new QWidget);
    QWidget* panel = layers_->topLayer()->panel();
    EXPECT_EQ(panel->width(), 640);
    EXPECT_EQ(panel->x(), (1200 - 640) / 2);
    layers_->topLayer()->close();
    finished(task);
}

TEST_F(LayersTest, TabStaysInsideTheLayerAndKeysDoNotReachThePage)
{
    auto* content = new Choices;
    auto task = layers_->showSheet(content);
    content->first->setFocus();
    QList<QWidget*> visited;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    for (QWidget* w : visited)
        EXPECT_TRUE(layers_->topLayer()->isAncestorOf(w)) << "focus left the sheet";
    EXPECT_TRUE(visited.contains(content->second));
    EXPECT_TRUE(visited.contains(content->first));

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    EXPECT_TRUE(pageField_->text().isEmpty());
    layers_->topLayer()->close();
    finished(task);
}

// Controls built of an inner field that hands its focus to them (a spin box, a date field) are one stop each, as in
// any window: Tab and Shift+Tab move on past them instead of handing the focus back to where it was.
TEST_F(LayersTest, TabAndShiftTabMovePastControlsWithAnInnerField)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* name = new QLineEdit(content);
        auto* hours = new QSpinBox(content);
        auto* minutes = new QSpinBox(content);
        auto* save = new QPushButton(QStringLiteral("Save"), content);
        for (QWidget* w : std::initializer_list<QWidget*>{name, hours, minutes, save})
            column->addWidget(w);
        auto task = layers_->showDialog(content);
        hours->setFocus();
        QSet<QWidget*> reached;
        for (int i = 0; i < 8; ++i) {
            QWidget* before = QApplication::focusWidget();
            QTest::keyClick(before, c.key, c.modifiers);
            EXPECT_NE(QApplication::focusWidget(), before) << c.name << ": the focus stayed put";
            reached << QApplication::focusWidget();
        }
        for (QWidget* w : std::initializer_list<QWidget*>{name, hours, minutes, save})
            EXPECT_TRUE(reached.contains(w)) << c.name;
        for (QWidget* w : reached)
            EXPECT_TRUE(layers_->topLayer()->isAncestorOf(w)) << c.name << ": focus left the dialog";
        layers_->topLayer()->close();
        finished(task);
    }
}

TEST_F(LayersTest, AlertAnswersThePressedActionOrNothingWhenDismissed)
{
    auto ask = [this] {
        toolkit::AlertSpec spec;
        spec.title = QStringLiteral("Delete 3 meetings?");
        spec.body = QStringLiteral("The recordings, transcripts and minutes will be gone.");
        spec.actions.push_back({QStringLiteral("Cancel"), false});
        spec.actions.push_back({QStringLiteral("Delete"), true, toolkit::Button::Variant::Filled});
        return layers_->alert(spec);
    };
    auto pressed = [this](const QString& text) {
        for (QPushButton* b : layers_->topLayer()->findChildren<QPushButton*>()) {
            if (b->text() == text)
                QTest::mouseClick(b, Qt::LeftButton);
        }
    };
    auto deleteTask = ask();
    QWidget* panel = layers_->topLayer()->panel();
    EXPECT_NEAR(panel->geometry().center().x(), window_->width() / 2, 1);
    EXPECT_NEAR(panel->geometry().center().y(), window_->height() / 2, 1);
    pressed(QStringLiteral("Delete"));
    EXPECT_EQ(finished(deleteTask), QVariant(true));

    auto cancelTask = ask();
    pressed(QStringLiteral("Cancel"));
    EXPECT_EQ(finished(cancelTask), QVariant(false));

    auto dismissed = ask();
    clickScrim();
    EXPECT_EQ(finished(dismissed), QVariant());
}

TEST_F(LayersTest, LayersStackAndAWindowThatGoesAnswersEveryWaiter)
{
    auto sheet = layers_->showSheet(new Choices);
    auto dialog = layers_->alert({QStringLiteral("On top"), {}, {}, true});
    EXPECT_EQ(layers_->layerCount(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(finished(dialog), QVariant());
    EXPECT_EQ(layers_->layerCount(), 1) << "Esc closes only the top layer";
    window_.reset();
    EXPECT_EQ(finished(sheet), QVariant());
}

// A layer may close under another (a sheet whose work ends while a dialog it opened still asks): the keyboard stays
// with the layer on top, and the focus goes back to the page only once the last one has closed.
TEST_F(LayersTest, ALayerClosingUnderAnotherLeavesTheKeyboardWithTheTopOne)
{
    struct Case
    {
        const char* name;
        std::vector<int> closingOrder; // of the three layers, bottom 0
    };
    const Case cases[] = {
        {"the bottom one first", {0, 2, 1}},
        {"the middle one first", {1, 2, 0}},
        {"the bottom one, then the middle one", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        pageField_->setFocus();
        std::vector<Choices*> contents;
        std::vector<QPointer<Layer>> layers;
        std::vector<QCoro::Task<QVariant>> tasks;
        for (int i = 0; i < 3; ++i) {
            contents.push_back(new Choices);
            tasks.push_back(i == 0 ? layers_->showSheet(contents.back()) : layers_->showDialog(contents.back()));
            layers.emplace_back(layers_->topLayer());
            contents.back()->second->setFocus();
        }
        for (const int closing : c.closingOrder) {
            layers[std::size_t(closing)]->close();
            EXPECT_EQ(finished(tasks[std::size_t(closing)]), QVariant()) << c.name;
            Layer* top = layers_->topLayer();
            if (!top)
                break;
            QWidget* focus = QApplication::focusWidget();
            EXPECT_TRUE(focus && top->isAncestorOf(focus)) << c.name << ": after layer " << closing << " closed";
            if (focus)
                QTest::keyClicks(focus, QStringLiteral("x"));
            EXPECT_TRUE(pageField_->text().isEmpty()) << c.name << ": a key reached the page under a layer";
        }
        EXPECT_EQ(layers_->layerCount(), 0) << c.name;
        EXPECT_EQ(QApplication::focusWidget(), pageField_) << c.name << ": focus goes back where it was";
        pageField_->clear();
    }
}

// --- snackbars ----------------------------------------------------------------------------------------

TEST_F(LayersTest, SnackbarsShowOneAtATimeInTheOrderAsked)
{
    toolkit::timings().snackbarMs = 1;
    auto& snackbars = layers_->snackbars();
    QStringList events;
    QObject::connect(&snackbars, &toolkit::Snackbars::shown, [&](const QString& t) { events << "show " + t; });
    QObject::connect(&snackbars, &toolkit::Snackbars::hidden, [&](const QString& t) { events << "hide " + t; });
    for (const char* text : {"first", "second", "third"})
        snackbars.show(message(QString::fromLatin1(text)));
    EXPECT_EQ(snackbars.pending(), 2);
    ASSERT_TRUE(test::spinUntil([&] { return events.size() == 6; }));
    EXPECT_EQ(events, (QStringList{"show first", "hide first", "show second", "hide second", "show third",
                                   "hide third"}));
    EXPECT_EQ(snackbars.current(), nullptr);
}

TEST_F(LayersTest, SnackbarActionRunsOnceAndTheNextOneFollows)
{
    toolkit::timings().snackbarMs = 60'000; // stays until acted on
    auto& snackbars = layers_->snackbars();
    int undone = 0;
    snackbars.show({QStringLiteral("Done: Send the deck"), QStringLiteral("UNDO"), [&] { ++undone; }, 5000});
    snackbars.show(message(QStringLiteral("Saved")));
    ASSERT_NE(snackbars.current(), nullptr);
    QPushButton* action = snackbars.current()->actionButton();
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(undone, 1);
    ASSERT_NE(snackbars.current(), nullptr);
    EXPECT_EQ(snackbars.current()->text(), QStringLiteral("Saved"));
    EXPECT_EQ(snackbars.current()->actionButton(), nullptr);

    // Hiding the one showing makes room at once for a new one.
    snackbars.hideCurrent();
    snackbars.show(message(QStringLiteral("Copied")));
    EXPECT_EQ(snackbars.current()->text(), QStringLiteral("Copied"));
    snackbars.clear();
    EXPECT_EQ(snackbars.current(), nullptr);
    EXPECT_EQ(snackbars.pending(), 0);
}

TEST_F(LayersTest, SnackbarStandsAboveAnOpenSheet)
{
    toolkit::timings().snackbarMs = 60'000;
    auto sheet = layers_->showSheet(new Choices);
    layers_->snackbars().show(message(QStringLiteral("Could not save — try again.")));
    toolkit::Snackbar* bar = layers_->snackbars().current();
    const QPoint middle = bar->geometry().center();
    QWidget* hit = window_->childAt(middle);
    EXPECT_TRUE(hit == bar || bar->isAncestorOf(hit)) << "the snackbar is under the sheet";
    // Above the sheet, clear of its rows, rather than over its last ones.
    EXPECT_LE(bar->geometry().bottom(), layers_->topLayer()->panel()->geometry().top());
    EXPECT_NEAR(middle.x(), window_->width() / 2, 1);
    EXPECT_LE(bar->width(), window_->width() - 32);
    layers_->topLayer()->close();
    finished(sheet);
}

TEST_F(LayersTest, LongSnackbarTextIsCutToItsLinesWithAnEllipsis)
{
    toolkit::timings().snackbarMs = 60'000;
    const QString longText = QStringLiteral("Done: ") + QString(QStringLiteral("prepare the quarterly budget review ")).repeated(8);
    layers_->snackbars().show({longText, {}, {}, 5000, 2});
    auto* label = layers_->snackbars().current()->findChild<toolkit::ElidedLabel*>();
    ASSERT_NE(label, nullptr);
    const QStringList lines = label->shownText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    EXPECT_TRUE(longText.startsWith(lines.first()));
}

} // namespace
