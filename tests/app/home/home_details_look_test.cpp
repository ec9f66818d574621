// test-env: xvfb
// Details of the home screen drawn by a real X server: the ⋮ menu, the folder chips, the search bar and the
// import dialog show whole and readable; their pictures are kept (look.h) as home-menu.png, home-chips.png,
// search-light.png, search-dark.png and import-dialog-dark.png.
#include "home_screen_fixture.h"

#include "app/home/home_view.h"
#include "app/search/search_screen.h"
#include "support/look.h"

#include "platform/file_dialog.h"
#include "toolkit/chip.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QToolButton>

namespace {

using namespace homescreentest;

// Keeps a picture of a widget that is not the 460 by 900 window (a menu, a dialog).
void keep(QWidget* widget, const QString& fileName)
{
    // A variable that is set, even to an empty value, replaces the default, which is a "shots"
    // folder in the temporary directory.
    const QString dir = qEnvironmentVariable("TESSALINE_SCREENSHOT_DIR", QDir::temp().filePath(QStringLiteral("shots")));
    // Saving a pixmap does not create missing folders, so the folder is made first; mkpath also
    // succeeds when it already exists.
    QDir().mkpath(dir);
    EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(fileName)));
}

// The contrast between the darkest and the lightest pixel of a widget: text against its background.
double inkContrast(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    // The two start at the opposite extremes so that real pixels replace them: an all-grey widget
    // ends with the same grey in both, and so with no contrast. The widget needs a size, because
    // without pixels the starting pair itself is compared.
    QColor darkest = Qt::white;
    QColor lightest = Qt::black;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightnessF() < darkest.lightnessF())
                darkest = c;
            if (c.lightnessF() > lightest.lightnessF())
                lightest = c;
        }
    }
    return toolkit::Theme::contrast(darkest, lightest);
}

class HomeDetailsLook : public HomeTest
{
protected:
    // The theme belongs to the whole application, so the light one is applied before a test opens
    // its window and again afterwards. The destructor also runs when a failed ASSERT leaves a test
    // body early, so a dark theme does not reach the next test.
    HomeDetailsLook() { toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp); }
    ~HomeDetailsLook() override { toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), false).apply(*qApp); }

    // Whatever the server should list has to be set before this call, since the home screen loads
    // here. The resize comes after loading, and the settling lets the layout follow it before
    // anything is measured.
    void openAt460()
    {
        openLoaded();
        window->resize(460, 900);
        for (int i = 0; i < 3; ++i)
            looktest::settle();
    }
};

TEST_F(HomeDetailsLook, TheMenuShowsItsTextsAsWritten)
{
    openAt460();
    QTest::mouseClick(view()->moreButton(), Qt::LeftButton);
    QMenu* menu = view()->moreMenu();
    ASSERT_TRUE(test::spinUntil([&] { return menu->isVisible(); }));
    looktest::settle();
    QStringList shown;
    for (QAction* action : menu->actions()) {
        // What the menu draws: "&&" shows as "&", a lone "&" would vanish into a shortcut mark.
        QString text = action->text();
        // The pairs are taken out of a copy, leaving the text whole for the next step. "People &&
        // emails" has no ampersand left and passes; "People & emails" keeps one and fails.
        EXPECT_FALSE(QString(text).remove(QStringLiteral("&&")).contains(u'&')) << text.toStdString();
        shown << text.replace(QStringLiteral("&&"), QStringLiteral("&"));
        // The width is measured on the text as drawn, with one ampersand where the action holds
        // two.
        EXPECT_GE(menu->actionGeometry(action).width(), menu->fontMetrics().horizontalAdvance(shown.last()));
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("People & emails")));
    keep(menu, QStringLiteral("home-menu.png"));
    menu->close();
}

TEST_F(HomeDetailsLook, TheNewFolderChipStaysInViewHoweverManyFoldersThereAre)
{
    serverMeetings = Json::array({meeting("a", "2026-03-01T09:00:00Z")});
    for (int i = 1; i <= 6; ++i)
        serverFolders.push_back({{"id", "f" + std::to_string(i)}, {"name", "Client project " + std::to_string(i)}});
    openAt460();
    toolkit::Chip* add = view()->chipRow()->newFolderChip();
    ASSERT_TRUE(add);
    ASSERT_TRUE(add->isVisible());
    EXPECT_TRUE(window->rect().contains(QRect(add->mapTo(window, QPoint()), add->size())));
    // Lying inside the window is not enough, because a narrower parent would still clip the chip.
    EXPECT_TRUE(looktest::notCutByItsRows(add, window));
    // A layout short of room may squeeze a chip below its size hint.
    EXPECT_GE(add->width(), add->sizeHint().width());
    looktest::picture(window, QStringLiteral("home-chips.png"));

    // It still makes a folder.
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    EXPECT_TRUE(test::spinUntil([&] { return layers()->topLayer() != nullptr; }));
    QTest::keyClick(layers()->topLayer(), Qt::Key_Escape);
}

TEST_F(HomeDetailsLook, TheSearchFieldFillsTheBarWithoutABorderAndShowsItsWholeHint)
{
    openAt460();
    // Both rounds use the same window, so the second also covers a change of theme on a home
    // screen already open. The pop at the end brings home back for the next click on its search
    // button.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), dark).apply(*qApp);
        QTest::mouseClick(view()->searchButton(), Qt::LeftButton);
        // This dynamic_cast is what makes the static_cast below valid.
        ASSERT_TRUE(test::spinUntil([&] { return dynamic_cast<SearchScreen*>(navigator->top()) != nullptr; }));
        auto* search = static_cast<SearchScreen*>(navigator->top());
        for (int i = 0; i < 3; ++i)
            looktest::settle();
        QLineEdit* field = search->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        QWidget* bar = field->parentWidget();
        // Wider than every other thing in the bar together, and its hint shows whole.
        EXPECT_GE(field->width(), bar->width() / 2);
        const int hint = field->fontMetrics().horizontalAdvance(field->placeholderText());
        EXPECT_LE(hint, field->width() - 8);
        EXPECT_GE(field->height(), field->fontMetrics().height());
        // No outline: the field's edge is the colour of its inside.
        const QImage image = window->grab().toImage();
        // In a field 300 wide the two points lie at x = 299 and x = 294, at the same height: an
        // outline would colour the first but not the second. Widget coordinates serve as image
        // pixels here, which holds at a device pixel ratio of 1.
        const QPoint edge = field->mapTo(window, QPoint(field->width() - 1, field->height() / 2));
        const QPoint barColour = field->mapTo(window, QPoint(field->width() - 6, field->height() / 2));
        EXPECT_EQ(image.pixelColor(edge), image.pixelColor(barColour));
        looktest::picture(window, dark ? QStringLiteral("search-dark.png") : QStringLiteral("search-light.png"));
        navigator->pop();
        ASSERT_TRUE(test::spinUntil([&] { return navigator->depth() == 1; }));
    }
}

TEST_F(HomeDetailsLook, TheImportDialogStartsAmongTheUsersRecordingsAndReadsInTheDarkTheme)
{
    const QDir home = QDir::home();
    const QString music = home.filePath(QStringLiteral("Music"));
    const QString videos = home.filePath(QStringLiteral("Videos"));
    struct Case {
        bool music;
        bool videos;
        QString start;
    };
    // Music wins when both folders exist, Videos counts when it is alone, and home itself is the
    // fallback.
    for (const Case& c : {Case{true, true, music}, Case{false, true, videos}, Case{false, false, home.path()}}) {
        // Both folders go first, so that one made for the previous case cannot decide this one.
        QDir(music).removeRecursively();
        QDir(videos).removeRecursively();
        if (c.music)
            QDir().mkpath(music);
        if (c.videos)
            QDir().mkpath(videos);
        // Comparing QDir objects rather than strings lets two spellings of one folder match.
        EXPECT_EQ(QDir(FileDialog::importStartFolder()), QDir(c.start)) << c.start.toStdString();
    }
    // The last case left neither folder, so Music is made again for the dialog to open in.
    QDir().mkpath(music);
    QFile recording(QDir(music).filePath(QStringLiteral("Standup.m4a")));
    ASSERT_TRUE(recording.open(QIODevice::WriteOnly));
    recording.close();

    openAt460();
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), true).apply(*qApp);
    SystemFileDialog system;
    // The result is awaited only after the dialog is rejected below; awaiting it here would block
    // on an answer that the test itself has to give.
    auto chosen = system.openFiles(window, QStringLiteral("Import a recording"), QStringLiteral("Audio (*.m4a)"));
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        dialog = window->findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(QDir(dialog->directory()), QDir(music));
    dialog->resize(640, 420);
    // Without a visible header the loop below would check nothing and still pass.
    ASSERT_TRUE(test::spinUntil([&] {
        looktest::settle();
        const auto headers = dialog->findChildren<QHeaderView*>();
        return std::any_of(headers.begin(), headers.end(), [](QHeaderView* h) { return h->isVisible(); });
    }));
    for (QHeaderView* header : dialog->findChildren<QHeaderView*>()) {
        if (header->isVisible())
            EXPECT_GE(inkContrast(header), 3.0);
    }
    keep(dialog, QStringLiteral("import-dialog-dark.png"));
    dialog->reject();
    // A cancelled dialog yields an empty list.
    EXPECT_TRUE(test::await(std::move(chosen)).isEmpty());
}

} // namespace
