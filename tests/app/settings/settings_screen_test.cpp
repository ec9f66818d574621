/*
 * Drives the settings screen with scripted backend replies, local preferences and replaceable
 * hooks, then checks three outcomes: what the tiles show, what is stored on this computer, and
 * what reaches the backend. A test usually scripts replies and sets hooks or preferences first,
 * opens the screen, clicks a tile by its name and spins the event loop until the effect arrives.
 * The waits for patches, messages and shares compare running totals, so a new step inside a test
 * must continue its count. The later tests share a second fixture that adds helpers for downloads
 * and export.
 */
#include "settings_fixture.h"

#include "app/minutes/glossary_sheet.h"
#include "app/minutes/glossary_sheet_state.h"
#include "app/recording/processing_options.h"
#include "app/settings/font_prefs.h"
#include "app/common/navigation.h"
#include "toolkit/completion.h"
#include "toolkit/sheet_row.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>

namespace {

using namespace settingstest;

class Settings : public SettingsTest
{
protected:
    // The font size is reached through a static accessor, not through the fixture, so a size
    // picked in one test would still hold in the next. Putting "small" back here gives each test
    // of this class the same start.
    ~Settings() override { FontPrefs::size().setValue(QStringLiteral("small")); }
};

TEST_F(Settings, ShowsTheProfileAndTheLocalChoices)
{
    // Both preferences are written before the screen opens, so the checks below see what it makes
    // of values already stored.
    prefs->setBool("speaker_pastel", false);
    prefs->setString("preferred_language", "German");
    // Changes are made to a copy; the shared profile stays as the other tests expect it.
    Json me = kProfile;
    me.update({{"brand_name", "Velmora Labs"}, {"brand_logo", true}, {"ready_email_opt_out", true},
               {"local_only_meetings", true}, {"font_size", "large"}});
    open(me);
    EXPECT_EQ(tile("account")->title(), "ann@example.com");
    EXPECT_EQ(tile("account")->subtitle(), "Signed in with Email");
    EXPECT_EQ(tile("language")->subtitle(), en->myLanguageSubtitle("German"));
    EXPECT_EQ(tile("glossary")->subtitle(), en->glossaryCountSubtitle(2));
    EXPECT_EQ(tile("letterhead")->subtitle(), "Velmora Labs · logo");
    EXPECT_FALSE(switchOn("chatBubbles"));
    EXPECT_TRUE(switchOn("tasks"));
    EXPECT_FALSE(switchOn("reminders"));
    EXPECT_EQ(tile("reminderTime"), nullptr); // only while reminders are on
    EXPECT_EQ(tile("processing"), nullptr);   // nothing remembered
    // The profile flag says the opposite of the switch: ready_email_opt_out is true here, so the
    // email switch shows off.
    EXPECT_FALSE(switchOn("emailMinutes"));
    EXPECT_TRUE(switchOn("localOnly"));
    EXPECT_FALSE(switchOn("autoDelete"));
    // The profile's PDF text size becomes this computer's.
    EXPECT_TRUE(test::spinUntil([] { return FontPrefs::size().value() == "large"; }));
    EXPECT_EQ(prefs->getString("font_size"), "large");
    EXPECT_TRUE(test::spinUntil([&] { return tile("textSize")->subtitle() == en->textSizeSubtitle("Large"); }));
    EXPECT_EQ(screen->findChild<QLabel*>("version")->text(), "Tessaline 1.3.2");
}

TEST(SettingsTileTest, ANewLeadingWidgetShowsAtOnce)
{
    // The account tile takes a new avatar at each redraw; a picture taken before the next turn of the event loop
    // must not find the tile without one.
    QWidget window;
    auto* tile = new SettingsTile(new QLabel(QStringLiteral("old")), SettingsTile::End::Chevron, &window);
    // The window must be visible before the avatar is swapped. Qt does not show a child at once
    // when it joins a parent already on screen, and that is the case under test.
    window.show();
    auto* avatar = new QLabel(QStringLiteral("A"));
    tile->setLeading(avatar);
    // No events are processed between the swap and this check, so a show that is merely queued
    // would fail it.
    EXPECT_TRUE(avatar->isVisible());
}

TEST_F(Settings, WithoutAProfileTheAccountTileOffersSignIn)
{
    backend.on("GET", "/api/me").reply(500);
    int asked = 0;
    // The sign-in sheet is replaced before the screen receives the sheets; the counter later
    // proves that one tap asked exactly once.
    sheets.signIn = [&](QWidget*) -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    };
    window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
    screen = new SettingsScreen(nullptr, hooks, sheets);
    pushed.emplace(window->nav->push(screen));
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("GET", "/api/me") == 1; }));
    // The count above says only that the request reached the backend. This turn of the event loop
    // lets the screen deal with the failed answer before its tiles are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(tile("account")->title(), en->signInTitle());
    EXPECT_FALSE(screen->accountMenu()->isEnabled());
    EXPECT_TRUE(switchOn("emailMinutes")); // the profile's switches show their defaults

    // Signing in from the tile loads the profile again.
    backend.on("GET", "/api/me").reply(200, kProfile);
    click(tile("account"));
    ASSERT_TRUE(test::spinUntil([&] { return tile("account")->title() == "ann@example.com"; }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(screen->accountMenu()->isEnabled());
}

TEST_F(Settings, EachSwitchReachesTheBackendOrThePreferences)
{
    open();
    // A row names either a preference or a patch and leaves the other null; the null decides which
    // check runs. The stored value is read for preference rows alone, so in the patch rows it has
    // no effect.
    struct Case
    {
        const char* tile;
        const char* preference; // or the profile update it sends
        const char* patch;
        bool stored;
    };
    const Case cases[] = {
        {"chatBubbles", "speaker_pastel", nullptr, false},
        {"tasks", "show_tasks", nullptr, false},
        {"emailMinutes", nullptr, R"({"ready_email_opt_out":true})", false},
        {"autoDelete", nullptr, R"({"wipe_audio_after_processing":true})", false},
    };
    // Running total of profile updates, raised just before each wait: emailMinutes waits for 1,
    // autoDelete for 2, and the switch back after the loop for 3. Preference rows leave it alone.
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        const bool before = switchOn(c.tile);
        click(tile(c.tile));
        EXPECT_NE(switchOn(c.tile), before);
        if (c.preference) {
            EXPECT_EQ(prefs->getBool(c.preference), c.stored);
        } else {
            ASSERT_TRUE(waitForPatches(++sent));
            // The whole body is compared, so an update carrying a second field would fail.
            // Switching the email off sends true, because the field records an opt-out.
            EXPECT_EQ(patches().last(), c.patch);
        }
    }
    // Switching back stores and sends the other value.
    click(tile("emailMinutes"));
    ASSERT_TRUE(waitForPatches(++sent));
    EXPECT_EQ(patches().last(), R"({"ready_email_opt_out":false})");
    EXPECT_TRUE(switchOn("emailMinutes"));
}

// A change the backend refused must not look saved: the switch goes back and the page says so.
TEST_F(Settings, ARefusedUpdatePutsTheValueBackAndSaysSo)
{
    backend.on("PATCH", "/api/me").reply(500, {{"error", "down"}});
    open();
    // Taken before the first refusal, so the check after the loop also notices if putting
    // autoDelete back disturbed the email switch.
    const bool emailBefore = switchOn("emailMinutes");
    int refused = 0;
    for (const char* name : {"autoDelete", "emailMinutes"}) {
        SCOPED_TRACE(name);
        const bool before = switchOn(name);
        click(tile(name));
        // The switch moves at the click, before the backend has answered; the refusal then has
        // something to undo.
        EXPECT_NE(switchOn(name), before);
        ++refused;
        // Messages add up over the test: 1 after autoDelete, 2 after emailMinutes, and 3 after the
        // text size below.
        ASSERT_TRUE(test::spinUntil([&] { return messages().size() == refused; }));
        // The message can be recorded before the tile has caught up, so pending events run before
        // the switch is read again.
        QCoreApplication::processEvents();
        EXPECT_EQ(switchOn(name), before);
        EXPECT_EQ(messages().last(), en->couldNotSaveTryAgain());
    }
    EXPECT_EQ(switchOn("emailMinutes"), emailBefore);

    // The PDF text size goes back too, here and on this computer.
    const QString sizeBefore = tile("textSize")->subtitle();
    click(tile("textSize"));
    auto* size = inTop<QAbstractButton>("size:large");
    ASSERT_TRUE(size);
    size->click();
    ASSERT_TRUE(test::spinUntil([&] { return messages().size() == refused + 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(messages().last(), en->couldNotSaveTryAgain());
    EXPECT_EQ(tile("textSize")->subtitle(), sizeBefore);
    // Only the refused value is ruled out here; the size that comes back is compared through the
    // subtitle above.
    ASSERT_TRUE(test::spinUntil([&] { return FontPrefs::size().value() != "large"; }));
    EXPECT_NE(prefs->getString("font_size"), "large");
}

TEST_F(Settings, ChoiceSheetsStoreAndSend)
{
    open();
    // The language, chosen again as it is, is stored and sent again.
    click(tile("language"));
    // Read from the state instead of written out, so the row clicked is the current choice
    // whatever language the screen starts with.
    const QString current = screen->state()->language;
    auto* row = inTop<toolkit::SheetRow>("language:" + current);
    ASSERT_TRUE(row);
    row->click();
    ASSERT_TRUE(waitForPatches(1));
    EXPECT_EQ(patches().last(), QString(R"({"preferred_language":"%1"})").arg(current));
    EXPECT_EQ(prefs->getString("preferred_language"), current);

    click(tile("language"));
    // Looked up afresh, since the earlier pointer belongs to the sheet's first opening.
    row = inTop<toolkit::SheetRow>("language:Spanish");
    ASSERT_TRUE(row);
    row->click();
    ASSERT_TRUE(waitForPatches(2));
    EXPECT_EQ(patches().last(), R"({"preferred_language":"Spanish"})");
    EXPECT_EQ(tile("language")->subtitle(), en->myLanguageSubtitle("Spanish"));

    // The PDF text size.
    click(tile("textSize"));
    auto* size = inTop<QAbstractButton>("size:medium");
    ASSERT_TRUE(size);
    size->click();
    ASSERT_TRUE(waitForPatches(3));
    EXPECT_EQ(patches().last(), R"({"font_size":"medium"})");
    EXPECT_EQ(prefs->getString("font_size"), "medium");
    EXPECT_EQ(tile("textSize")->subtitle(), en->textSizeSubtitle("Medium"));
}

TEST_F(Settings, TheRememberedProcessingOptionsAreForgottenByOneTap)
{
    // Options left at their defaults still count as remembered: it is the act of remembering that
    // brings the tile, not any particular value. It has to happen before the screen opens.
    processing_options::rememberProcessingOptions({});
    open();
    ASSERT_TRUE(tile("processing"));
    click(tile("processing"));
    // Checked straight after the click with no wait, so the tile must go within the click itself
    // and without a question.
    EXPECT_EQ(tile("processing"), nullptr);
    EXPECT_FALSE(processing_options::savedProcessingOptions());
    // A preference that was removed and one stored as false both pass.
    EXPECT_FALSE(prefs->getBool("proc_opts_remember").value_or(false));
}

TEST_F(Settings, OnlyOnThisDeviceAsksBeforeItTurnsOn)
{
    open();
    click(tile("localOnly"));
    QPushButton* cancel = alertButton(en->cancel());
    ASSERT_TRUE(cancel);
    // Behind its question the switch still shows what holds: off.
    EXPECT_FALSE(switchOn("localOnly"));
    cancel->click();
    ASSERT_TRUE(test::spinUntil([&] { return layerCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->state()->profileFlag("local_only_meetings"));
    EXPECT_FALSE(switchOn("localOnly"));
    // A cancelled question must leave no starting time behind.
    EXPECT_FALSE(prefs->contains("local_only_since"));

    click(tile("localOnly"));
    QPushButton* turnOn = alertButton(en->onlyOnThisDeviceTurnOn());
    ASSERT_TRUE(turnOn);
    turnOn->click();
    ASSERT_TRUE(waitForPatches(1));
    // Comparing the whole list, not just its last entry, also proves that the cancelled attempt
    // sent nothing.
    EXPECT_EQ(patches(), QStringList{R"({"local_only_meetings":true})"});
    EXPECT_EQ(prefs->getString("local_only_since"), "2026-03-10T08:00:00.000Z");
    EXPECT_TRUE(switchOn("localOnly"));

    // Off asks nothing and keeps the time it was turned on.
    clock->advanceMs(60'000);
    click(tile("localOnly"));
    ASSERT_TRUE(waitForPatches(2));
    EXPECT_EQ(patches().last(), R"({"local_only_meetings":false})");
    EXPECT_EQ(layerCount(), 0);
    EXPECT_EQ(prefs->getString("local_only_since"), "2026-03-10T08:00:00.000Z");
}

// The "Daily reminder" tile opens the reminder's own sheet over Settings, not the space of notes.
TEST_F(Settings, TheDailyReminderTileOpensItsSheet)
{
    open();
    const int depth = window->nav->depth();
    click(tile("dailyReminder"));
    QWidget* top = topLayer();
    ASSERT_TRUE(top);
    // The top layer may be the sheet itself or a wrapper around it, so both are accepted.
    EXPECT_TRUE(top->objectName() == "dailyReminderSheet" || top->findChild<QWidget*>("dailyReminderSheet"))
        << top->objectName().toStdString();
    // An unchanged depth means the sheet lies over the page as a layer; a pushed page would have
    // raised it.
    EXPECT_EQ(window->nav->depth(), depth);
    EXPECT_EQ(window->nav->top(), screen);
}

TEST_F(Settings, MeetingRemindersNeedTheCalendar)
{
    open();
    // No calendar: the switch stays off and nothing is planned.
    calendarAllowed = false;
    click(tile("reminders"));
    ASSERT_TRUE(test::spinUntil([&] { return messages().size() == 1; }));
    EXPECT_EQ(messages().last(), en->settingsNeedsCalendarAccess());
    EXPECT_FALSE(switchOn("reminders"));
    // The refusal has to come before any planning: not even a call with false is made.
    EXPECT_TRUE(enabledCalls.isEmpty());

    // Notifications refused alone: told, but the reminders go on.
    navigation::hideMessage(screen);
    calendarAllowed = true;
    notificationsAllowed = false;
    status = Json{{"state", "no_notif"}};
    click(tile("reminders"));
    ASSERT_TRUE(test::spinUntil([&] { return enabledCalls.size() == 1; }));
    EXPECT_TRUE(test::spinUntil([&] { return messages().size() == 2; }));
    EXPECT_TRUE(switchOn("reminders"));
    EXPECT_EQ(enabledCalls, QList<bool>{true});
    EXPECT_TRUE(test::spinUntil([&] { return tile("reminders")->subtitle() == en->reminderNoNotif(); }));

    // The lead time shows while they are on.
    status = Json{{"state", "no_events"}};
    click(tile("reminderTime"));
    auto* five = inTop<toolkit::SheetRow>("lead:5");
    ASSERT_TRUE(five);
    five->click();
    ASSERT_TRUE(test::spinUntil([&] { return leadCalls == QList<int>{5}; }));
    EXPECT_TRUE(test::spinUntil([&] { return tile("reminders")->subtitle() == en->reminderNoEvents(); }));
    EXPECT_EQ(tile("reminderTime")->subtitle(), en->reminderTimeSubtitle(5));

    // Off: planned off, the status forgotten.
    click(tile("reminders"));
    ASSERT_TRUE(test::spinUntil([&] { return enabledCalls.size() == 2; }));
    EXPECT_EQ(enabledCalls.last(), false);
    EXPECT_EQ(tile("reminders")->subtitle(), en->reminderSubtitleOff());
    // The lead time tile goes away together with the reminders.
    EXPECT_EQ(tile("reminderTime"), nullptr);
}

// The switch moved back off while the calendar's permission is still being asked: once it is granted the
// reminders stay off, as the switch shows, instead of the earlier move turning them on.
TEST_F(Settings, RemindersTurnedOffWhileThePermissionIsAskedStayOff)
{
    const auto granted = toolkit::Completion::create();
    bool asked = false;
    // The hook waits until the test completes it, which holds the permission question open between
    // the two clicks. The captures live in the stored lambda, not in the coroutine's frame, so the
    // lambda must outlive the wait.
    hooks.calendarPermission = [granted, &asked]() -> QCoro::Task<bool> {
        const QVariant answer = co_await granted->wait();
        asked = true;
        co_return answer.toBool();
    };
    open();
    click(tile("reminders"));
    EXPECT_TRUE(switchOn("reminders"));
    click(tile("reminders"));
    // The second click plans the reminders off at once, without waiting for the answer still due
    // from the first.
    ASSERT_TRUE(test::spinUntil([&] { return enabledCalls == QList<bool>{false}; }));
    granted->complete(true);
    ASSERT_TRUE(test::spinUntil([&] { return asked; }));
    // The flag is set inside the hook, before the screen has resumed with the answer. Without this
    // turn the checks below could pass before the first click had its chance to turn the reminders
    // on.
    QCoreApplication::processEvents();
    EXPECT_EQ(enabledCalls, QList<bool>{false});
    EXPECT_FALSE(switchOn("reminders"));
    EXPECT_FALSE(screen->state()->meetingReminders);
    EXPECT_EQ(tile("reminders")->subtitle(), en->reminderSubtitleOff());
}

// The glossary sheet saves its whole list with every change: opened while the profile could not be read, its first
// change would replace the terms the backend holds. The profile is read first; the sheet opens over its terms, or
// not at all when it still cannot be read.
TEST_F(Settings, TheGlossaryOpensOnlyOverTheTermsTheBackendHolds)
{
    struct Case
    {
        int reread; // the status of the profile's second reading
        bool opens;
    };
    for (const Case c : {Case{200, true}, Case{500, false}}) {
        SCOPED_TRACE(c.reread);
        int reads = 0;
        // The first reading always fails; the second follows the case. With 200 the replies are
        // 500 then the profile, with 500 they are 500 twice. The handler refers to this round's
        // counter and case, so each round registers its own before building its screen.
        backend.on("GET", "/api/me").handle([&](Request&) {
            return ++reads == 1 || c.reread != 200 ? Reply::json(500, {{"error", "Could not load."}})
                                                   : Reply::json(200, kProfile);
        });
        window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        screen = new SettingsScreen(nullptr, hooks, sheets);
        pushed.emplace(window->nav->push(screen));
        ASSERT_TRUE(test::spinUntil([&] { return reads == 1; }));
        EXPECT_FALSE(screen->state()->me);
        click(tile("glossary"));
        if (c.opens) {
            QWidget* top = topLayer();
            ASSERT_TRUE(top);
            // The sheet can be the layer itself or sit inside it.
            auto* sheet = qobject_cast<GlossarySheet*>(top);
            if (!sheet)
                sheet = top->findChild<GlossarySheet*>();
            ASSERT_TRUE(sheet);
            EXPECT_EQ(sheet->state()->terms, (QStringList{"Velmora", "QMTRA"}));
        } else {
            ASSERT_TRUE(test::spinUntil([&] { return messages().size() == 1; }));
            EXPECT_EQ(layerCount(), 0);
        }
        // One reading at opening and one for the tap; the sheet must not open on the strength of
        // the first.
        EXPECT_EQ(reads, 2);
        // Opening the sheet, or failing to, must write nothing: a list goes out only with a
        // change.
        EXPECT_EQ(backend.count("PUT", "/api/me/glossary"), 0);
        // Emptied so that a following round's wait for one message counts from zero.
        messages().clear();
    }
}

TEST_F(Settings, TheRealRemindersRefuseWithoutACalendar)
{
    hooks = SettingsHooks::defaults();
    hooks.notificationPermission = []() -> QCoro::Task<bool> { co_return true; };
    open();
    click(tile("reminders"));
    ASSERT_TRUE(test::spinUntil([&] { return messages().size() == 1; }));
    EXPECT_FALSE(switchOn("reminders"));
    EXPECT_FALSE(prefs->getBool("meeting_reminders").value_or(false));
}

// Adds export helpers to the settings fixture: one scripts the archive and its file name, the
// others read back what was written and wait for the end.
class Export : public Settings
{
protected:
    QString downloads() const { return export_file::downloadsFolder(); }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened yields a marker instead of empty bytes, so it can't be
        // mistaken for an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The name goes into the header exactly as given, with no escaping, so path parts and
    // backslashes reach the client raw. A double quote in it would end the value early.
    void answer(const QByteArray& bytes, const QByteArray& name)
    {
        backend.on("GET", "/api/export")
            .reply(Reply::raw(200, bytes, "application/zip")
                       .withHeader("Content-Disposition", "attachment; filename=\"" + name + "\""));
    }
    // True at once when no export is running, so wait for a sign that one has started, such as a
    // share, before relying on it.
    bool exportDone() { return test::spinUntil([&] { return !screen->state()->exporting; }); }
};

TEST_F(Export, TheArchiveLandsInDownloadsUnderTheServersName)
{
    answer("PK-one", "tessaline-export-2026-03-10.zip");
    open();
    click(tile("export"));
    ASSERT_TRUE(test::spinUntil([&] { return share->shared.size() == 1; }));
    const QString kept = downloads() + "/tessaline-export-2026-03-10.zip";
    EXPECT_EQ(read(kept), "PK-one");
    EXPECT_EQ(share->shared[0].files, QStringList{kept});
    EXPECT_EQ(share->shared[0].subject, "My Tessaline data");
    EXPECT_TRUE(exportDone());
    EXPECT_TRUE(QDir(downloadsDir.path()).entryList({"*.zip"}, QDir::Files).isEmpty()); // nothing beside it
}

TEST_F(Export, AHostileNameStaysInDownloads)
{
    for (const QByteArray& name : {QByteArray("../../.bashrc"), QByteArray(".bashrc"), QByteArray(".."),
                                  QByteArray("..\\..\\x.zip"), QByteArray("/etc/cron.d/x")}) {
        SCOPED_TRACE(name.toStdString());
        // Each round starts from nothing shared, so the wait for one share below can't be met by
        // the round before.
        share->shared.clear();
        // Two of these names may end up the same once cleaned. A file left from an earlier round
        // would then raise the question about replacing it, and the wait for the share would time
        // out.
        QDir(downloads()).removeRecursively();
        answer("PK", name);
        if (!screen)
            open();
        click(tile("export"));
        ASSERT_TRUE(test::spinUntil([&] { return share->shared.size() == 1; }));
        ASSERT_TRUE(exportDone());
        // value(0) gives an empty path when no file was shared, so the checks fail instead of
        // reading past the list.
        const QString path = share->shared[0].files.value(0);
        EXPECT_EQ(QFileInfo(path).absolutePath(), downloads());
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith('.'));
    }
    // Nothing landed above the folder.
    EXPECT_EQ(QDir(downloadsDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(Export, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    QDir().mkpath(downloads());
    const QString kept = downloads() + "/data.zip";
    {
        // The inner scope closes the file, and so flushes "OLD" to disk, before the export meets
        // it.
        QFile old(kept);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("OLD");
    }
    answer("PK-new", "data.zip");
    open();
    click(tile("export"));
    QPushButton* cancel = alertButton(en->cancel());
    ASSERT_TRUE(cancel);
    QStringList texts;
    for (QLabel* label : window->layers()->topLayer()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(en->nameAlreadyExists("data.zip"))) << texts.join(" | ").toStdString();
    cancel->click();
    ASSERT_TRUE(test::spinUntil([&] { return share->shared.size() == 1; }));
    EXPECT_EQ(read(kept), "OLD");
    // The archive is still handed on from the app's own folder, so it can be saved elsewhere.
    EXPECT_EQ(read(share->shared[0].files.value(0)), "PK-new");
    EXPECT_NE(share->shared[0].files.value(0), kept);
    // A tap during a running export is ignored, so the first must have ended before the tile is
    // clicked again.
    ASSERT_TRUE(exportDone());

    click(tile("export"));
    QPushButton* replace = alertButton(en->replaceAction());
    ASSERT_TRUE(replace);
    replace->click();
    ASSERT_TRUE(test::spinUntil([&] { return share->shared.size() == 2; }));
    EXPECT_EQ(read(kept), "PK-new");
    EXPECT_EQ(share->shared[1].files, QStringList{kept});
}

TEST_F(Export, JustExportedShowsItsTextAndASecondTapWaits)
{
    // The reply is held back until the test releases it, which keeps the first export running
    // while the second tap is made.
    backend.on("GET", "/api/export").next(Reply::json(429, {{"error", "Slow down"}}).held());
    open();
    click(tile("export"));
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(screen->state()->exporting);
    click(tile("export")); // while the first runs
    backend.releaseHeld();
    ASSERT_TRUE(exportDone());
    // Still one request after the first has finished: the second tap was dropped, not queued.
    EXPECT_EQ(backend.count("GET", "/api/export"), 1);
    // Status 429 gets the app's own wording; the server's "Slow down" is not shown.
    EXPECT_EQ(messages(), QStringList{"You just exported — try again in an hour."});
    EXPECT_TRUE(share->shared.isEmpty());
}

} // namespace
