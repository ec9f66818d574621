#include "app/recording/recording_activity.h"
#include "app/recording/recording_files.h"
#include "app/recording/recording_screen.h"

#include "app/backend/api.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/recording/drafts.h"
#include "app/recording/processing_options_sheet.h"
#include "app/common/app_l10n.h"
#include "app/common/intervals.h"
#include "backend/test_backend.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "support/fake_capture.h"
#include "support/file_modes.h"
#include "support/recording_fixture.h"
#include "support/screen_window.h"
#include "support/wait.h"
#include "toolkit/chip_strip.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/snackbar.h"
#include "toolkit/timings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using testbackend::Reply;
using testbackend::Request;

// A window whose first page stands for the home screen; the recording screen is pushed on it like the home
// screen pushes it. The capture is a fake over a script, the backend a real HTTP server.
class RecordingScreenTest : public test::RecordingFixture
{
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        Clock::setInstance(clock);
        backend.on("GET", "/api/templates").reply(200, {{"templates", Json::array()}});
        backend.on("GET", "/api/teams").reply(200, {{"teams", Json::array()}});
        backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});
        // Each message goes at once, so the next one shows and is seen.
        toolkit::timings().snackbarMs = 1;
        window = home->window.get();
        nav = home->nav;
        layers = home->layers();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override
    {
        RecordingFixture::TearDown();
        Clock::setInstance(nullptr);
        processing_options::setCountdownTick({});
    }

    // Pushes the screen; answers it once its first capture runs (or none when it closed before).
    RecordingScreen* open(RecordingScreen::Args args = {}, bool waitForStart = true)
    {
        push(std::move(args));
        if (waitForStart)
            EXPECT_TRUE(waitUntilStarted()) << "the recording never started";
        return screen;
    }
    // The page's answer: true, false, or none (an invalid QVariant). Finishing stops the capture and uploads over
    // loopback, on other threads and the backend's: a busy machine took longer than 10 s for it.
    QVariant answer()
    {
        if (!test::spinUntil([&] { return result->isReady(); }, 60000)) {
            ADD_FAILURE() << "the page never closed";
            return QStringLiteral("<open>");
        }
        return test::await(std::move(*result));
    }
    // n seconds of real time pass, one tick each.
    void ticks(int n)
    {
        // A page that closed after an earlier failure is gone: say so rather than tick nothing.
        if (!screen) {
            ADD_FAILURE() << "no recording page to tick";
            return;
        }
        for (int i = 0; i < n; ++i) {
            steady->advanceMs(1000);
            screen->tick();
        }
    }
    template <typename T = QAbstractButton>
    T* find(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    void click(const char* name)
    {
        QAbstractButton* button = find(name);
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Presses the button of the open dialog that reads `text`.
    bool press(const QString& text)
    {
        if (!test::spinUntil([&] { return layers->topLayer() != nullptr; }))
            return false;
        for (QPushButton* button : layers->topLayer()->findChildren<QPushButton*>()) {
            auto* kit = qobject_cast<toolkit::Button*>(button);
            if ((kit ? kit->label() : button->text()) == text) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        }
        return false;
    }
    QString dialogText() const
    {
        QStringList texts;
        if (layers->topLayer())
            for (QLabel* label : layers->topLayer()->findChildren<QLabel*>())
                texts << label->text();
        return texts.join('\n');
    }
    bool showed(const QString& text)
    {
        return test::spinUntil([&] { return home->messages.contains(text); });
    }
    QString folder() const { return documents.path() + "/recordings"; }
    QStringList filesLeft() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
    static QString name(const QString& path) { return QFileInfo(path).fileName(); }
    static QString field(const Request& r, const QString& name)
    {
        const auto parts = r.partsNamed(name);
        return parts.isEmpty() ? QString() : parts.first().text();
    }
    int uploads() const { return backend.count("POST", "/api/meetings"); }
    // Opens the page and records 10 s; then the capture stops in `state`, and the segment it closed cannot be
    // mixed: the mix answers `mixFailure`. The messages shown before are cleared. Answers that segment's path.
    QString stopWithASegmentThatCannotBeMixed(CaptureState state, const QString& mixFailure)
    {
        started = false;
        open();
        const QString first = *screen->currentPath();
        ticks(10);
        script.mixSucceeds = false;
        script.recoverSucceeds = false;
        script.recoverFailure = mixFailure;
        home->messages.clear();
        script.interrupt();
        script.emitState(state);
        return first;
    }

    test::FakeCaptureInstaller capture;
    test::FakeCaptureScript& script = capture.script();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    QWidget* window = nullptr;
    toolkit::Navigator* nav = nullptr;
    toolkit::LayerManager* layers = nullptr;
};

TEST_F(RecordingScreenTest, StartSequenceBranches)
{
    struct Case
    {
        const char* name;
        std::function<void(test::FakeCaptureScript&)> script;
        QString pressed;  // the button pressed in the computer-audio question, if it shows
        bool records;     // the recording runs
        QVariant result;  // the page's answer when it closes at once
        QString message;  // the message shown
        bool openedSettings = false;
    };
    const QVariant none;
    const std::vector<Case> cases = {
        {"no microphone permission", [](auto& s) { s.permission = CapturePermission::missing; }, {}, false, none,
         en->micPermissionNeeded()},
        // A sound server that is not there, or too busy to answer, is no refused permission.
        {"no sound server", [](auto& s) { s.permission = CapturePermission::serverNotAnswering; }, {}, false, none,
         en->soundServerNotRunning()},
        {"no answer about the computer audio", [](auto& s) { s.remoteAudio = CapturePermission::serverNotAnswering; },
         {}, false, none, en->soundServerNotRunning()},
        {"no computer audio, record anyway", [](auto& s) { s.remoteAudio = CapturePermission::missing; },
         en->recordAnyway(), true, {}, {}},
        {"no computer audio, cancel", [](auto& s) { s.remoteAudio = CapturePermission::missing; }, en->cancel(), false,
         none, {}},
        {"no computer audio, open settings", [](auto& s) { s.remoteAudio = CapturePermission::missing; },
         en->openSettings(), false, none, {}, true},
        {"start fails", [](auto& s) { s.startFailures = {"start_failed"}; }, {}, false, false, en->couldNotStartRecording()},
        {"started but not recording", [](auto& s) { s.recordsAfterStart = {false}; }, {}, false, false,
         en->couldNotStartRecording()},
    };
    for (const Case& c : cases) {
        script = test::FakeCaptureScript();
        c.script(script);
        home->messages.clear();
        started = false;
        open({}, false);
        if (!c.pressed.isEmpty()) {
            ASSERT_TRUE(test::spinUntil([&] { return dialogText().contains(en->onlyRoomRecordedTitle()); })) << c.name;
            EXPECT_TRUE(recording_activity::active()) << c.name << ": set as the start sequence begins";
            ASSERT_TRUE(press(c.pressed)) << c.name;
        }
        if (c.records) {
            ASSERT_TRUE(test::spinUntil([&] { return started; })) << c.name;
            EXPECT_TRUE(script.recording) << c.name;
            EXPECT_TRUE(prefs->contains("live_recording")) << c.name;
            EXPECT_TRUE(recording_activity::active()) << c.name;
            click("close");
            ASSERT_TRUE(press(en->discard())) << c.name;
            EXPECT_EQ(answer(), QVariant(false)) << c.name;
        } else {
            EXPECT_EQ(answer(), c.result) << c.name;
            EXPECT_FALSE(started) << c.name;
            EXPECT_FALSE(prefs->contains("live_recording")) << c.name << ": a failed start writes no journal";
        }
        if (!c.message.isEmpty())
            EXPECT_TRUE(showed(c.message)) << c.name;
        EXPECT_EQ(script.calls.contains("openPrivacySettings"), c.openedSettings) << c.name;
        ASSERT_TRUE(test::spinUntil([&] { return !screen; })) << c.name;
        EXPECT_FALSE(recording_activity::active()) << c.name;
    }
}

// A start that got through holds the capture even when it records nothing by the time it is asked: the page that
// gives up on it lets the capture go, or no later recording could start.
TEST_F(RecordingScreenTest, AStartThatDoesNotRecordLeavesTheCaptureFreeForTheNextRecording)
{
    script.recordsAfterStart = {false};
    started = false;
    open({}, false);
    EXPECT_EQ(answer(), QVariant(false));
    EXPECT_TRUE(showed(en->couldNotStartRecording()));
    ASSERT_TRUE(test::spinUntil([&] { return !screen; }));

    started = false;
    open({}, false);
    ASSERT_TRUE(test::spinUntil([&] { return started || result->isReady(); }));
    ASSERT_TRUE(started) << "the next recording did not start";
    EXPECT_TRUE(script.recording);
    click("close");
    ASSERT_TRUE(press(en->discard()));
    EXPECT_EQ(answer(), QVariant(false));
    EXPECT_EQ(filesLeft(), QStringList());
}

TEST_F(RecordingScreenTest, LeavingWhileTheCaptureStartsLeavesNothingRecording)
{
    struct Case
    {
        const char* name;
        QString pressed; // in the exit question
    };
    for (const Case& c : {Case{"discard", en->discard()}, Case{"stop and save", en->stopAndSave()}}) {
        script.holdStarts = true;
        started = false;
        open({}, false);
        ASSERT_TRUE(test::spinUntil([&] { return !script.calls.filter("start ").isEmpty(); })) << c.name;
        click("close");
        ASSERT_TRUE(press(c.pressed)) << c.name;
        EXPECT_EQ(answer(), QVariant(false)) << c.name;

        script.releaseStarts();
        ASSERT_TRUE(test::spinUntil([&] { return script.calls.count("stop") >= 2; })) << c.name;
        EXPECT_FALSE(script.recording) << c.name;
        EXPECT_FALSE(started) << c.name;
        EXPECT_FALSE(prefs->contains("live_recording")) << c.name;
        script.calls.clear();
    }
}

// The clock's seconds repaint the clock alone: the page is not laid out again for them, only when the time
// takes a longer shape (the first hour), and then the whole time still fits.
TEST_F(RecordingScreenTest, ClockPassesFromMinutesToHoursAndStandsStillWhilePaused)
{
    open();
    auto* clockLabel = find<QLabel>("clock");
    EXPECT_EQ(clockLabel->text(), "00:00");
    struct Layouts : QObject
    {
        int requests = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            requests += event->type() == QEvent::LayoutRequest;
            return false;
        }
    } layouts;
    for (QWidget* w = clockLabel->parentWidget(); w; w = w->parentWidget())
        w->installEventFilter(&layouts);
    // The page settles first: a pass of the event loop lays nothing out any more.
    ASSERT_TRUE(test::spinUntil([&] {
        const int before = std::exchange(layouts.requests, 0);
        QCoreApplication::processEvents();
        return before == 0 && layouts.requests == 0;
    }));
    const QSize minutesSize = clockLabel->size();
    for (const int seconds : {1, 10, 11, 59, 60, 600, 1111, 2222, 3000, 3599}) {
        ticks(seconds - int(screen->elapsedSeconds()));
        QCoreApplication::processEvents();
        EXPECT_EQ(layouts.requests, 0) << clockLabel->text().toStdString();
        EXPECT_EQ(clockLabel->size(), minutesSize) << clockLabel->text().toStdString();
    }
    EXPECT_EQ(clockLabel->text(), "59:59");
    ticks(1);
    EXPECT_EQ(clockLabel->text(), "1:00:00");
    ASSERT_TRUE(test::spinUntil([&] { return clockLabel->width() > minutesSize.width(); }));
    for (const QString& time : {QStringLiteral("00:00"), QStringLiteral("88:88"), QStringLiteral("1:00:00"), QStringLiteral("8:88:88")})
        EXPECT_LE(clockLabel->fontMetrics().horizontalAdvance(time), clockLabel->contentsRect().width())
            << time.toStdString();
    for (QWidget* w = clockLabel->parentWidget(); w; w = w->parentWidget())
        w->removeEventFilter(&layouts);

    script.emitState(CaptureState::paused);
    EXPECT_TRUE(showed(en->pausedInterrupted()));
    EXPECT_EQ(find<QLabel>("status")->text(), en->paused());
    ticks(5);
    EXPECT_EQ(clockLabel->text(), "1:00:00");
    script.emitLevel(0.8);
    EXPECT_EQ(screen->levelHistory().back(), 0.0) << "levels are drawn as silence while paused";

    script.emitState(CaptureState::recording);
    EXPECT_TRUE(showed(en->recordingResumed()));
    ticks(1);
    EXPECT_EQ(clockLabel->text(), "1:00:01");
    EXPECT_EQ(find<QLabel>("status")->text(), en->meetingListeningHint());
}

// Levels come forty times a second for as long as a recording runs: a burst of them is one paint of the meter,
// and only a pause or a resume asks the display server for another pointer over it.
// A busy machine drops ticks: the clock and the upload still say how long the recording really ran, less its
// pauses, to the part of a second, and neither a change of the wall clock nor the time after Finish counts.
TEST_F(RecordingScreenTest, TheClockCountsRealRunningTimeWhatEverTheTicks)
{
    open();
    auto* clockLabel = find<QLabel>("clock");
    ticks(2);
    steady->advanceMs(3000); // three seconds with a single tick
    screen->tick();
    EXPECT_EQ(clockLabel->text(), "00:05");
    EXPECT_EQ(screen->elapsedSeconds(), 5);

    steady->advanceMs(700);
    script.emitState(CaptureState::paused);
    ASSERT_TRUE(showed(en->pausedInterrupted()));
    steady->advanceMs(4000);
    screen->tick();
    EXPECT_EQ(clockLabel->text(), "00:05") << "a pause adds nothing";
    script.emitState(CaptureState::recording);
    ASSERT_TRUE(showed(en->recordingResumed()));
    steady->advanceMs(300);
    screen->tick();
    EXPECT_EQ(clockLabel->text(), "00:06") << "the parts of a second on either side of the pause add up";

    clock->advanceMs(3'600'000);
    steady->advanceMs(1000);
    screen->tick();
    EXPECT_EQ(clockLabel->text(), "00:07") << "the wall clock moved an hour";

    click("finish");
    steady->advanceMs(10'000);
    EXPECT_EQ(answer(), QVariant(true));
    EXPECT_EQ(field(backend.last(), "duration_sec"), "7");
}

TEST_F(RecordingScreenTest, ALevelIsOnePaintAtMostAndTouchesThePointerOnlyWhenPausing)
{
    open();
    QWidget* meter = find<QWidget>("levelMeter");
    ASSERT_TRUE(meter);
    struct Counter : QObject
    {
        int paints = 0;
        int pointers = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            pointers += event->type() == QEvent::CursorChange;
            return false;
        }
    } counter;
    QCoreApplication::processEvents();
    meter->installEventFilter(&counter);

    for (int i = 0; i < 20; ++i)
        script.emitLevel(0.05 * i);
    QCoreApplication::processEvents();
    EXPECT_LE(counter.paints, 1);
    EXPECT_EQ(counter.pointers, 0);
    EXPECT_EQ(meter->cursor().shape(), Qt::ArrowCursor);
    // The last of the burst is shown, even though no level follows it.
    ASSERT_TRUE(test::spinUntil([&] { return counter.paints >= 1; }));
    EXPECT_DOUBLE_EQ(screen->levelHistory().back(), 0.05 * 19);

    script.emitState(CaptureState::paused);
    script.emitLevel(0.5);
    script.emitLevel(0.5);
    EXPECT_EQ(counter.pointers, 1);
    EXPECT_EQ(meter->cursor().shape(), Qt::PointingHandCursor);
    meter->removeEventFilter(&counter);
}

// Nobody sees a minimised or hidden window: its meter takes no levels (the capture then sends none, so nothing
// wakes for them) and its clock is left alone; shown again, both are up to date and follow once more.
TEST_F(RecordingScreenTest, AWindowOutOfSightTakesNoLevelsAndCatchesUpWhenShown)
{
    open();
    auto* clockLabel = find<QLabel>("clock");
    EXPECT_EQ(script.levelListeners(), 1);
    for (const bool minimise : {true, false}) {
        SCOPED_TRACE(minimise ? "minimised" : "hidden");
        if (minimise)
            window->showMinimized();
        else
            window->hide();
        ASSERT_TRUE(test::spinUntil([&] { return script.levelListeners() == 0; }));
        const QString shown = clockLabel->text();
        ticks(2);
        EXPECT_EQ(clockLabel->text(), shown);

        window->showNormal();
        ASSERT_TRUE(test::spinUntil([&] { return script.levelListeners() == 1; }));
        EXPECT_EQ(clockLabel->text(), recording_files::clockText(screen->elapsedSeconds()));
        script.emitLevel(0.625);
        EXPECT_EQ(screen->levelHistory().back(), 0.625);
    }
}

TEST_F(RecordingScreenTest, BackInTheForegroundAStoppedCaptureStartsTheNextSegment)
{
    struct Case
    {
        const char* name;
        bool interrupted;    // the system stopped the capture meanwhile
        QStringList starts;  // failure codes of the restarts ("" succeeds)
        int segments;        // segment files begun afterwards
        bool paused;
        QString message;
    };
    const std::vector<Case> cases = {
        {"still recording", false, {}, 1, false, {}},
        {"stopped, restarted", true, {""}, 2, false, {}},
        {"stopped, no restart", true, {"start_failed"}, 1, true, en->pausedTapResume()},
    };
    for (const Case& c : cases) {
        started = false;
        open();
        const QString first = *screen->currentPath();
        ticks(10);
        if (c.interrupted)
            script.interrupt();
        script.startFailures = {c.starts.begin(), c.starts.end()};
        home->messages.clear();
        screen->appResumed();
        if (!c.message.isEmpty())
            EXPECT_TRUE(showed(c.message)) << c.name;
        ASSERT_TRUE(test::spinUntil([&] { return int(screen->finishedSegments().size()) + 1 == c.segments; })) << c.name;
        EXPECT_EQ(screen->isPaused(), c.paused) << c.name;
        ticks(5);
        EXPECT_EQ(screen->elapsedSeconds(), c.paused ? 10 : 15) << c.name;
        if (c.segments == 2)
            EXPECT_EQ(*screen->currentPath(), recording_files::segmentPath(first, 2)) << c.name;
        EXPECT_EQ(prefs->getString("live_recording").value_or("").contains(QString("\"segments\":%1").arg(c.segments)), true)
            << c.name;

        if (c.paused) {
            // Paused: the next return tries again; a failure says so, a success records on.
            script.startFailures = {"start_failed"};
            screen->appResumed();
            EXPECT_TRUE(showed(en->couldNotRestartMic())) << c.name;
            EXPECT_TRUE(screen->isPaused()) << c.name;
            screen->appResumed();
            ASSERT_TRUE(test::spinUntil([&] { return !screen->isPaused(); })) << c.name;
            EXPECT_TRUE(script.calls.contains("resume")) << c.name;
        }
        // The system stops it once more and says so: the next segment starts at once.
        const int before = int(screen->finishedSegments().size());
        script.interrupt();
        script.emitState(CaptureState::stopped);
        ASSERT_TRUE(test::spinUntil([&] { return int(screen->finishedSegments().size()) == before + 1; })) << c.name;
        EXPECT_TRUE(showed(en->recordingResumed())) << c.name;

        click("close");
        ASSERT_TRUE(press(en->discard())) << c.name;
        EXPECT_EQ(answer(), QVariant(false)) << c.name;
        EXPECT_EQ(filesLeft(), QStringList()) << c.name;
    }
}

// A track that cannot be written halts the capture: the page pauses at once and says why. While the halted
// segment still cannot be saved nothing new starts, and the page says the disk is full only when that is why the
// capture halted, or why its mix fails; once it is saved, a click on the pause sign records on in the next segment.
// A capture paused by a lost side whose segment then cannot be mixed is held back the same way, with no word of a
// full disk unless the mix finds it full.
TEST_F(RecordingScreenTest, AHaltedCapturePausesAtOnceAndResumesOnceItsSegmentIsSaved)
{
    struct Case
    {
        CaptureState state;
        QString mixFailure; // what the mix of the halted segment answers
        QString message;
        QString heldBack; // said while the halted segment still cannot be saved
    };
    const QString failed = QStringLiteral("recover_failed");
    const QString noRoom = QStringLiteral("disk_full");
    const Case cases[] = {
        {CaptureState::diskFull, failed, en->recordingPausedDiskFull(), en->recordingPausedDiskFull()},
        {CaptureState::writeFailed, failed, en->pausedTapResume(), en->couldNotSaveTryAgain()},
        {CaptureState::paused, failed, en->pausedInterrupted(), en->couldNotSaveTryAgain()},
        {CaptureState::paused, noRoom, en->pausedInterrupted(), en->recordingPausedDiskFull()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString() + " " + c.mixFailure.toStdString());
        const QString first = stopWithASegmentThatCannotBeMixed(c.state, c.mixFailure);
        EXPECT_TRUE(showed(c.message));
        EXPECT_TRUE(screen->isPaused());
        EXPECT_EQ(find<QLabel>("status")->text(), en->paused());
        ticks(5);
        EXPECT_EQ(screen->elapsedSeconds(), 10);

        // Back while the segment still cannot be mixed: it stays as its tracks, and no second one begins.
        home->messages.clear();
        screen->appResumed();
        EXPECT_TRUE(showed(c.heldBack));
        if (c.heldBack != en->recordingPausedDiskFull())
            EXPECT_FALSE(home->messages.contains(en->recordingPausedDiskFull()));
        EXPECT_TRUE(screen->isPaused());
        EXPECT_TRUE(script.calls.contains("recover " + first));
        EXPECT_FALSE(script.calls.contains("start " + recording_files::segmentPath(first, 2)));
        EXPECT_EQ(filesLeft(), QStringList({name(recording_files::trackPaths(first)[1]),
                                            name(recording_files::trackPaths(first)[0])}));

        script.mixSucceeds = true;
        script.recoverSucceeds = true;
        QTest::mouseClick(find<QWidget>("levelMeter"), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return !screen->isPaused(); }));
        EXPECT_EQ(screen->finishedSegments(), QStringList{first});
        EXPECT_EQ(*screen->currentPath(), recording_files::segmentPath(first, 2));
        EXPECT_TRUE(QFileInfo(first).size() > 0);
        ticks(3);
        EXPECT_EQ(screen->elapsedSeconds(), 13);

        click("close");
        ASSERT_TRUE(press(en->discard()));
        EXPECT_EQ(answer(), QVariant(false));
        EXPECT_EQ(filesLeft(), QStringList());
        script.calls.clear();
    }
}

TEST_F(RecordingScreenTest, MarksNeedFiveSecondsAndLiveInOneFileAcrossSegments)
{
    open();
    const QString first = *screen->currentPath();
    const QString marksFile = drafts::marksFile(first);
    ticks(8);
    click("mark");
    ticks(4);
    click("mark"); // 12 s: too close to 8 s
    EXPECT_EQ(screen->marks(), (QList<int>{8}));
    ticks(1);
    click("mark");
    EXPECT_EQ(screen->marks(), (QList<int>{8, 13}));
    EXPECT_EQ(find<toolkit::Button>("mark")->label(), en->markN(2));

    // The system stopped the capture while the app was in the background: a second segment starts.
    script.interrupt();
    screen->appResumed();
    ASSERT_TRUE(test::spinUntil([&] { return screen->currentPath() != first; }));
    EXPECT_EQ(name(*screen->currentPath()), name(recording_files::segmentPath(first, 2)));
    EXPECT_EQ(screen->finishedSegments(), QStringList{first});
    ticks(10);
    click("mark");
    QFile file(marksFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[8,13,23]");
    file.close();
    // The marks and the folder of the recordings are the user's alone.
    EXPECT_EQ(test::modeOf(marksFile), 0600);
    EXPECT_EQ(test::modeOf(QFileInfo(first).path()), 0700);

    click("finish");
    EXPECT_EQ(answer(), QVariant(true));
    const Request& r = backend.last();
    EXPECT_EQ(field(r, "marks"), "[8,13,23]");
    EXPECT_EQ(field(r, "duration_sec"), "23");
    const auto audio = r.partsNamed("audio");
    ASSERT_EQ(audio.size(), 2);
    EXPECT_EQ(audio[0].fileName, name(first));
    EXPECT_EQ(audio[1].fileName, name(recording_files::segmentPath(first, 2)));
    EXPECT_EQ(filesLeft(), QStringList()) << "uploaded segments and their marks file are deleted";
    EXPECT_FALSE(prefs->contains("live_recording"));
}

// A mark names its moment in the sound: a pause for a lost side, while the capture records the other on, is part of
// the sound though the clock stands still; a capture halted on a full disk holds nothing of its pause.
TEST_F(RecordingScreenTest, AMarkAfterAPauseCountsTheSoundTheCaptureHeldMeanwhile)
{
    struct Case
    {
        const char* name;
        std::function<void()> pause;
        std::function<void()> recordOn;
        int mark; // after 5 s, a pause of 10 s and 1 s
    };
    const std::vector<Case> cases = {
        {"a side lost", [&] { script.emitState(CaptureState::paused); },
         [&] { script.emitState(CaptureState::recording); }, 16},
        {"halted on a full disk",
         [&] {
             script.interrupt();
             script.emitState(CaptureState::diskFull);
         },
         [&] { QTest::mouseClick(find<QWidget>("levelMeter"), Qt::LeftButton); }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        started = false;
        open();
        ticks(5);
        c.pause();
        ASSERT_TRUE(test::spinUntil([&] { return screen->isPaused(); }));
        steady->advanceMs(10'000);
        c.recordOn();
        ASSERT_TRUE(test::spinUntil([&] { return !screen->isPaused(); }));
        ticks(1);
        click("mark");
        EXPECT_EQ(screen->elapsedSeconds(), 6) << "the clock stood still";
        EXPECT_EQ(screen->marks(), QList<int>{c.mark});
        click("finish");
        EXPECT_EQ(answer(), QVariant(true));
        EXPECT_EQ(field(backend.last(), "marks").toStdString(), "[" + std::to_string(c.mark) + "]");
    }
}

TEST_F(RecordingScreenTest, FinishingDropsUnderThreeSecondsAndAsksWhenMuchAudioIsMissing)
{
    struct Case
    {
        const char* name;
        int seconds;
        qint64 bytes;     // in the segment file
        QString pressed;  // in the partial-capture question; empty: no question expected
        QVariant result;
        bool uploaded;
        std::optional<double> captured = {}; // seconds the capture says it delivered; none: it cannot tell
    };
    const std::vector<Case> cases = {
        {"2 s is dropped", 2, 8000, {}, false, false},
        {"3 s is kept", 3, 12000, {}, true, true},
        {"59 s never asks", 59, 4000, {}, true, true},
        {"4 of 10 min, discard", 600, 960000, en->discard(), false, false},
        {"4 of 10 min, save", 600, 960000, en->saveWhatWeHave(), true, true},
        // Silence compresses to a few hundred bytes a second: the capture's own count decides.
        {"10 min of silence, all delivered", 600, 76200, {}, true, true, 600.4},
        {"4 of 10 min delivered, a file of full size", 600, 2400000, en->saveWhatWeHave(), true, true, 240.9},
    };
    for (const Case& c : cases) {
        backend.clearRequests();
        script.segmentBytes = {c.bytes};
        script.segmentSeconds.clear();
        if (c.captured)
            script.segmentSeconds = {*c.captured};
        started = false;
        open();
        ticks(c.seconds);
        click("mark");
        click("finish");
        if (!c.pressed.isEmpty()) {
            ASSERT_TRUE(test::spinUntil([&] { return dialogText().contains(en->partNotCapturedTitle()); })) << c.name;
            EXPECT_TRUE(dialogText().contains(en->partNotCapturedBody(4, 10))) << c.name;
            ASSERT_TRUE(press(c.pressed)) << c.name;
        }
        EXPECT_EQ(answer(), c.result) << c.name;
        EXPECT_EQ(uploads() == 1, c.uploaded) << c.name;
        EXPECT_EQ(filesLeft(), QStringList()) << c.name;
        EXPECT_FALSE(prefs->contains("live_recording")) << c.name;
    }
}

TEST_F(RecordingScreenTest, ASegmentClosedByAFailedRestartIsKept)
{
    // The capture ends by itself; the next segment cannot start. The closed one is all there is.
    open();
    const QString first = *screen->currentPath();
    ticks(10);
    script.interrupt();
    script.startFailures = {"start_failed"};
    script.emitState(CaptureState::stopped);
    EXPECT_TRUE(showed(en->pausedUntilCallEnds()));
    EXPECT_TRUE(screen->isPaused());
    EXPECT_EQ(screen->finishedSegments(), QStringList());

    click("finish");
    EXPECT_EQ(answer(), QVariant(true));
    ASSERT_EQ(uploads(), 1);
    const auto audio = backend.last().partsNamed("audio");
    ASSERT_EQ(audio.size(), 1);
    EXPECT_EQ(audio[0].fileName, name(first));
    EXPECT_EQ(filesLeft(), QStringList());
}

// The capture ends by itself and the segment it closed cannot be mixed: nothing records on until it is saved, so the
// page does not promise that the recording resumes when the call ends. It says what holds it back, as it does back
// in the window: a full disk only when the mix found no room.
TEST_F(RecordingScreenTest, ASegmentThatCannotBeSavedAfterTheCaptureEndedByItselfSaysSo)
{
    struct Case
    {
        QString mixFailure;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("recover_failed"), en->couldNotSaveTryAgain()},
        {QStringLiteral("disk_full"), en->recordingPausedDiskFull()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mixFailure.toStdString());
        script = test::FakeCaptureScript();
        const QString first = stopWithASegmentThatCannotBeMixed(CaptureState::stopped, c.mixFailure);
        ASSERT_TRUE(test::spinUntil([&] { return script.calls.contains("recover " + first) && !home->messages.isEmpty(); }));
        EXPECT_EQ(home->messages.join(u'|'), c.message);
        EXPECT_TRUE(screen->isPaused());
        EXPECT_FALSE(script.calls.contains("start " + recording_files::segmentPath(first, 2)));

        click("close");
        ASSERT_TRUE(press(en->discard()));
        EXPECT_EQ(answer(), QVariant(false));
        EXPECT_EQ(filesLeft(), QStringList());
    }
}

// A segment whose tracks never got a frame (no sound came, or the disk was full from its first write) has nothing
// to mix: that is no full disk. It is let go, and the recording finishes or records on with what it holds.
TEST_F(RecordingScreenTest, ASegmentThatCapturedNothingIsNoFullDisk)
{
    struct Case
    {
        const char* name;
        bool firstCaptures;        // the first segment holds sound
        bool haltedThenResumed;    // the empty second segment halts, and a click on the pause sign records on
        std::vector<int> uploaded; // the segments uploaded, by number; none: nothing is
        QVariant result;
    };
    const std::vector<Case> cases = {
        {"the only segment captured nothing", false, false, {}, QVariant(false)},
        {"the last segment captured nothing", true, false, {1}, QVariant(true)},
        {"a halted segment captured nothing", true, true, {1, 3}, QVariant(true)},
    };
    const auto segment = [](const QString& first, int number) {
        return number == 1 ? first : recording_files::segmentPath(first, number);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = test::FakeCaptureScript();
        script.capturesSound = c.firstCaptures;
        started = false;
        open();
        const QString first = *screen->currentPath();
        ticks(10);
        if (c.firstCaptures) {
            script.interrupt();
            script.capturesSound = false;
            screen->appResumed();
            ASSERT_TRUE(test::spinUntil([&] { return screen->finishedSegments() == QStringList{first}; }));
            ticks(5);
        }
        if (c.haltedThenResumed) {
            script.interrupt();
            script.emitState(CaptureState::diskFull);
            ASSERT_TRUE(showed(en->recordingPausedDiskFull()));
            script.capturesSound = true;
            home->messages.clear();
            QTest::mouseClick(find<QWidget>("levelMeter"), Qt::LeftButton);
            ASSERT_TRUE(test::spinUntil([&] {
                return !screen->isPaused() || home->messages.contains(en->recordingPausedDiskFull());
            }));
            EXPECT_FALSE(screen->isPaused());
            EXPECT_EQ(*screen->currentPath(), segment(first, 3));
            ticks(5);
        }

        home->messages.clear();
        const int uploadsBefore = uploads();
        click("finish");
        ASSERT_TRUE(test::spinUntil(
            [&] { return result->isReady() || home->messages.contains(en->recordingPausedDiskFull()); }, 60000));
        ASSERT_FALSE(home->messages.contains(en->recordingPausedDiskFull()));
        EXPECT_EQ(answer(), c.result);
        ASSERT_EQ(uploads() - uploadsBefore, c.uploaded.empty() ? 0 : 1);
        if (!c.uploaded.empty()) {
            QStringList expected;
            for (const int number : c.uploaded)
                expected << name(segment(first, number));
            QStringList sent;
            for (const auto& part : backend.last().partsNamed("audio"))
                sent << part.fileName;
            EXPECT_EQ(sent, expected);
        }
        EXPECT_EQ(filesLeft(), QStringList());
        EXPECT_FALSE(prefs->contains("live_recording"));
        ASSERT_TRUE(test::spinUntil([&] { return !screen; }));
    }
}

// A first segment that captured nothing leaves no file of its own: the sound of the segments after it is still
// the recording that home lists by its first file, and uploads from there when the upload at the finish fails.
TEST_F(RecordingScreenTest, AFirstSegmentThatCapturedNothingStillNamesTheDraft)
{
    struct Case
    {
        const char* name;
        int uploadStatus;
        bool draftKept;
    };
    const std::vector<Case> cases = {
        {"the upload goes through", 200, false},
        {"the upload fails", 503, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.uploadStatus == 200)
            backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});
        else
            backend.on("POST", "/api/meetings").reply(c.uploadStatus, {{"error", "busy"}});
        script = test::FakeCaptureScript();
        script.capturesSound = false;
        started = false;
        open();
        const QString first = *screen->currentPath();
        ticks(10);
        script.interrupt();
        script.capturesSound = true;
        screen->appResumed();
        ASSERT_TRUE(test::spinUntil([&] { return script.recording; }));
        ticks(10);

        const int uploadsBefore = uploads();
        click("finish");
        EXPECT_EQ(answer(), QVariant(true));
        ASSERT_EQ(uploads() - uploadsBefore, 1);
        // The sound uploaded is the sound recorded after the empty start.
        EXPECT_EQ(backend.last().partsNamed("audio").size(), 1);
        if (c.draftKept) {
            ASSERT_EQ(drafts::pendingDrafts(folder()), QStringList{first});
            QStringList files = drafts::draftSegments(first);
            files.prepend(first);
            qint64 bytes = 0;
            for (const QString& file : files)
                bytes += QFileInfo(file).size();
            EXPECT_EQ(bytes, script.defaultSegmentBytes);
            recording_files::deleteRecording(files, drafts::marksFile(first));
        }
        EXPECT_EQ(filesLeft(), QStringList());
        ASSERT_TRUE(test::spinUntil([&] { return !screen; }));
    }
}

// The capture stopped by itself and the screen moves on to a next segment when the user ends the recording: while
// the move still saves the last segment (the mix of a long one takes a while), or while the next segment's capture
// still starts. The end takes in every segment: finishing uploads them instead of calling the disk full, and a
// discard leaves nothing behind that would come back as a draft.
TEST_F(RecordingScreenTest, EndingWhileTheMoveToTheNextSegmentIsUnderWayKeepsItsSegments)
{
    struct Case
    {
        const char* name;
        bool saving; // else the next segment starts
        bool finish; // else discard
    };
    const Case cases[] = {
        {"finish while the last segment is saved", true, true},
        {"discard while the last segment is saved", true, false},
        {"finish while the next segment starts", false, true},
        {"discard while the next segment starts", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = test::FakeCaptureScript();
        started = false;
        open();
        const QString first = *screen->currentPath();
        const QString second = recording_files::segmentPath(first, 2);
        ticks(10);
        script.holdStops = c.saving;
        script.holdStarts = !c.saving;
        script.interrupt();
        screen->appResumed();
        const QString held = c.saving ? QStringLiteral("stop") : "start " + second;
        ASSERT_TRUE(test::spinUntil([&] { return script.calls.contains(held); }));

        home->messages.clear();
        const int uploadsBefore = uploads();
        if (c.finish) {
            click("finish");
        } else {
            click("close");
            ASSERT_TRUE(press(en->discard()));
        }
        const auto diskFull = [&] { return home->messages.contains(en->recordingPausedDiskFull()); };
        if (c.saving) {
            ASSERT_TRUE(test::spinUntil([&] { return !screen || screen->isFinishing() || diskFull(); }));
            script.releaseStops();
            ASSERT_TRUE(test::spinUntil([&] { return result->isReady() || diskFull(); }, 60000));
            ASSERT_FALSE(diskFull());
        } else {
            ASSERT_TRUE(test::spinUntil([&] { return screen && screen->isFinishing(); }));
            script.releaseStarts();
        }
        EXPECT_EQ(answer(), QVariant(c.finish));
        ASSERT_EQ(uploads() - uploadsBefore, c.finish ? 1 : 0);
        if (c.finish) {
            QStringList sent;
            for (const auto& part : backend.last().partsNamed("audio"))
                sent << part.fileName;
            EXPECT_EQ(sent, c.saving ? QStringList{name(first)} : (QStringList{name(first), name(second)}));
        }
        EXPECT_EQ(filesLeft(), QStringList());
        EXPECT_FALSE(prefs->contains("live_recording"));
        EXPECT_FALSE(script.recording);
        ASSERT_TRUE(test::spinUntil([&] { return !screen; }));
    }
}

// A move to the next segment that the end of the recording overtakes (the capture stopped by itself, found stopped
// back in the foreground, or paused and resumed) gives up without a word: the user is not told that the recording
// they finished or discarded stands paused or could not restart, neither on the page nor on home once it is gone.
TEST_F(RecordingScreenTest, AnEndThatOvertakesTheMoveToTheNextSegmentSaysNothingOfAPause)
{
    enum class Move
    {
        stoppedByItself,
        backInTheForeground,
        resumedAfterAPause,
    };
    struct Case
    {
        const char* name;
        Move move;
        bool finish; // else discard
    };
    const Case cases[] = {
        {"stopped by itself, finish", Move::stoppedByItself, true},
        {"stopped by itself, discard", Move::stoppedByItself, false},
        {"back in the foreground, finish", Move::backInTheForeground, true},
        {"back in the foreground, discard", Move::backInTheForeground, false},
        {"resumed after a pause, finish", Move::resumedAfterAPause, true},
        {"resumed after a pause, discard", Move::resumedAfterAPause, false},
    };
    const QStringList ofAMove = {en->pausedTapResume(), en->pausedUntilCallEnds(), en->couldNotRestartMic(),
                                 en->couldNotSaveTryAgain(), en->recordingPausedDiskFull(), en->recordingResumed()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = test::FakeCaptureScript();
        started = false;
        open();
        ticks(10);
        if (c.move == Move::resumedAfterAPause) {
            script.emitState(CaptureState::paused);
            ASSERT_TRUE(screen->isPaused());
        }
        script.holdStops = true;
        script.interrupt();
        if (c.move == Move::stoppedByItself)
            script.emitState(CaptureState::stopped);
        else
            screen->appResumed();
        ASSERT_TRUE(test::spinUntil([&] { return script.calls.contains("stop"); }));

        home->messages.clear();
        if (c.finish) {
            click("finish");
        } else {
            click("close");
            ASSERT_TRUE(press(en->discard()));
        }
        ASSERT_TRUE(test::spinUntil([&] { return !screen || screen->isFinishing(); }));
        script.releaseStops();
        EXPECT_EQ(answer(), QVariant(c.finish));
        ASSERT_TRUE(test::spinUntil([&] { return !screen; }));
        for (const QString& message : home->messages)
            EXPECT_FALSE(ofAMove.contains(message)) << message.toStdString();
        EXPECT_EQ(filesLeft(), QStringList());
    }
}

TEST_F(RecordingScreenTest, AFailedUploadKeepsTheDraftAndAnswersTrue)
{
    backend.on("POST", "/api/meetings").reply(503, {{"error", "busy"}});
    open();
    const QString first = *screen->currentPath();
    ticks(30);
    click("mark");
    click("finish");
    EXPECT_EQ(answer(), QVariant(true));
    EXPECT_TRUE(showed(en->noConnectionDraftSaved()));
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(drafts::pendingDrafts(folder()), QStringList{first});
    EXPECT_EQ(drafts::draftMarks(first), (QList<qint64>{30}));
    EXPECT_FALSE(prefs->contains("live_recording"));
}

TEST_F(RecordingScreenTest, DiscardDeletesSegmentsMarksAndTracks)
{
    open();
    const QString first = *screen->currentPath();
    ticks(6);
    click("mark");
    script.interrupt();
    screen->appResumed();
    ASSERT_TRUE(test::spinUntil([&] { return screen->finishedSegments().size() == 1; }));
    ASSERT_EQ(filesLeft().size(), 4) << filesLeft().join(", ").toStdString(); // first, marks, two tracks

    click("close");
    ASSERT_TRUE(test::spinUntil([&] { return dialogText().contains(en->stopRecordingTitle()); }));
    ASSERT_TRUE(press(en->discard()));
    EXPECT_EQ(answer(), QVariant(false));
    EXPECT_EQ(filesLeft(), QStringList());
    EXPECT_EQ(uploads(), 0);
    EXPECT_FALSE(prefs->contains("live_recording"));
    EXPECT_FALSE(script.recording);
}

TEST_F(RecordingScreenTest, AFailedMixKeepsTheTracksAndSaysSo)
{
    script.mixSucceeds = false;
    script.recoverSucceeds = false;
    open();
    const QString first = *screen->currentPath();
    ticks(20);
    // The disk filled under the recording: the capture halted and said so.
    script.interrupt();
    script.emitState(CaptureState::diskFull);
    ASSERT_TRUE(showed(en->recordingPausedDiskFull()));
    home->messages.clear();
    click("finish");
    // What keeps it from saving is the full disk, and the page says so in the recording's own words.
    ASSERT_TRUE(showed(en->recordingPausedDiskFull()));
    EXPECT_FALSE(home->messages.contains(en->couldNotSaveTryAgain()));
    EXPECT_FALSE(result->isReady()) << "the page stays, so Finish can try again";
    EXPECT_EQ(uploads(), 0);
    const QStringList tracks = recording_files::trackPaths(first);
    EXPECT_EQ(filesLeft(), QStringList({name(tracks[1]), name(tracks[0])})) << "the tracks stay, nothing else";
    EXPECT_TRUE(screen->isPaused());

    // Back in the foreground nothing starts recording again.
    screen->appResumed();
    EXPECT_FALSE(script.recording);

    script.recoverSucceeds = true;
    click("finish");
    EXPECT_EQ(answer(), QVariant(true));
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(backend.last().partsNamed("audio").first().fileName, name(first));
    EXPECT_EQ(filesLeft(), QStringList());
}

// The last segment's mix fails at Finish also with room on the disk (a track cannot be read to its end, the disk
// cannot confirm the mixed file): the page says the disk is full only when the capture halted on a full disk or the
// mix found no room, and that its recording could not be saved otherwise. The tracks stay either way, for Finish to
// try again.
TEST_F(RecordingScreenTest, AFailedMixAtFinishSaysTheDiskIsFullOnlyWhenItIs)
{
    struct Case
    {
        const char* name;
        std::optional<CaptureState> halt; // how the capture halted before Finish, if it did
        bool resumedBeforeFinish;         // the halted segment was saved, and the recording went on in the next
        QString mixFailure;               // what the mix at Finish answers
        QString message;
        QString notMessage;
    };
    const QString failed = QStringLiteral("recover_failed");
    const QString noRoom = QStringLiteral("disk_full");
    const Case cases[] = {
        {"halted on a full disk", CaptureState::diskFull, false, failed, en->recordingPausedDiskFull(),
         en->couldNotSaveTryAgain()},
        {"halted on a failing write", CaptureState::writeFailed, false, failed, en->couldNotSaveTryAgain(),
         en->recordingPausedDiskFull()},
        {"no halt, a track that cannot be read", std::nullopt, false, failed, en->couldNotSaveTryAgain(),
         en->recordingPausedDiskFull()},
        {"a full disk freed, a later mix failing", CaptureState::diskFull, true, failed, en->couldNotSaveTryAgain(),
         en->recordingPausedDiskFull()},
        {"no halt, a mix that fills the disk", std::nullopt, false, noRoom, en->recordingPausedDiskFull(),
         en->couldNotSaveTryAgain()},
        {"a full disk freed, a later mix that fills it again", CaptureState::diskFull, true, noRoom,
         en->recordingPausedDiskFull(), en->couldNotSaveTryAgain()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        started = false;
        script.mixSucceeds = false;
        script.recoverSucceeds = false;
        script.recoverFailure = c.mixFailure;
        open();
        ticks(10);
        if (c.halt) {
            script.interrupt();
            script.emitState(*c.halt);
            ASSERT_TRUE(test::spinUntil([&] { return screen->isPaused(); }));
        }
        if (c.resumedBeforeFinish) {
            script.mixSucceeds = true;
            script.recoverSucceeds = true;
            QTest::mouseClick(find<QWidget>("levelMeter"), Qt::LeftButton);
            ASSERT_TRUE(test::spinUntil([&] { return !screen->isPaused(); }));
            ASSERT_EQ(screen->finishedSegments().size(), 1);
            ticks(5);
            script.mixSucceeds = false;
            script.recoverSucceeds = false;
        }
        const QString last = *screen->currentPath();
        home->messages.clear();
        click("finish");
        ASSERT_TRUE(showed(c.message));
        EXPECT_FALSE(home->messages.contains(c.notMessage));
        EXPECT_FALSE(result->isReady()) << "the page stays, so Finish can try again";
        EXPECT_EQ(uploads(), 0);
        for (const QString& track : recording_files::trackPaths(last))
            EXPECT_TRUE(QFileInfo::exists(track)) << name(track).toStdString();

        click("close");
        ASSERT_TRUE(press(en->discard()));
        EXPECT_EQ(answer(), QVariant(false));
        EXPECT_EQ(filesLeft(), QStringList());
        script.calls.clear();
    }
}

TEST_F(RecordingScreenTest, ClosingTheWindowWhileRecordingAsksFirst)
{
    open();
    const QString first = *screen->currentPath();
    ticks(12);

    window->close();
    ASSERT_TRUE(test::spinUntil([&] { return dialogText().contains(en->stopRecordingTitle()); }));
    ASSERT_TRUE(press(en->cancel()));
    ASSERT_TRUE(test::spinUntil([&] { return layers->layerCount() == 0; }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(script.recording);

    window->close();
    ASSERT_TRUE(press(en->stopAndSave()));
    ASSERT_TRUE(test::spinUntil([&] { return !window->isVisible(); }));
    EXPECT_FALSE(script.recording);
    EXPECT_EQ(drafts::pendingDrafts(folder()), QStringList{first}) << "kept as a draft, not uploaded";
    EXPECT_EQ(uploads(), 0);
    EXPECT_FALSE(prefs->contains("live_recording"));
}

TEST_F(RecordingScreenTest, APageTakenAwayWhileRecordingKeepsADraft)
{
    open();
    const QString first = *screen->currentPath();
    ticks(12);
    nav->popToFirst();
    EXPECT_FALSE(answer().isValid());
    ASSERT_TRUE(test::spinUntil([&] { return !script.recording && !prefs->contains("live_recording"); }));
    EXPECT_EQ(drafts::pendingDrafts(folder()), QStringList{first});
    EXPECT_FALSE(recording_activity::active());
}

TEST_F(RecordingScreenTest, ChoicesTravelWithTheUpload)
{
    backend.on("GET", "/api/templates").reply(200, {{"templates", {{{"id", "standup"}, {"label", "Stand-up"}}}}});
    backend.on("GET", "/api/teams").reply(200, {{"teams", {{{"id", "t1"}, {"name", "Design"}}, {{"id", "t2"}}}}});
    prefs->setString("record_team_id", "gone");
    open({.parentId = "m0", .parentTitle = "Kick-off"});
    ASSERT_TRUE(test::spinUntil([&] { return find<QWidget>("teamChips")->isVisible() && find<QWidget>("templateChips")->isVisible(); }));

    const auto strip = [&](const char* row) { return screen->findChild<toolkit::ChipStrip*>(QString::fromLatin1(row)); };
    const auto chips = [&](const char* row) {
        QStringList out;
        const QAbstractItemModel* model = strip(row)->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex chip = model->index(i, 0);
            out << chip.data().toString() + (chip.data(toolkit::ChipStrip::CheckedRole).toBool() ? "*" : "");
        }
        return out;
    };
    // A stored team that is gone selects Personal and stays stored until a chip is picked.
    EXPECT_EQ(chips("teamChips"), QStringList({"Personal*", "Design", "Team"}));
    EXPECT_EQ(prefs->getString("record_team_id"), "gone");
    EXPECT_EQ(chips("templateChips"), QStringList({"General*", "Stand-up"}));

    // Clicks the chip that reads `text`; false when none does.
    const auto clickChip = [&](const char* row, const QString& text) {
        const QAbstractItemModel* model = strip(row)->model();
        const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        strip(row)->scrollTo(found.first());
        QTest::mouseClick(strip(row)->viewport(), Qt::LeftButton, {}, strip(row)->visualRect(found.first()).center());
        return true;
    };
    ASSERT_TRUE(clickChip("teamChips", "Design"));
    EXPECT_EQ(prefs->getString("record_team_id"), "t1");
    ASSERT_TRUE(clickChip("templateChips", "Stand-up"));
    click("consent");
    QTest::keyClicks(find<QLineEdit>("titleField"), "  Design review ");
    EXPECT_EQ(find<toolkit::ElidedLabel>("followUp")->text(), en->followUpOf("Kick-off"));

    ticks(5);
    click("finish");
    EXPECT_EQ(answer(), QVariant(true));
    const Request& r = backend.last();
    EXPECT_EQ(field(r, "team_id"), "t1");
    EXPECT_EQ(field(r, "template"), "standup");
    EXPECT_EQ(field(r, "consent_noted"), "true");
    EXPECT_EQ(field(r, "title"), "Design review");
    EXPECT_EQ(field(r, "parent_id"), "m0");
    EXPECT_EQ(field(r, "output_language"), "English");
    EXPECT_EQ(field(r, "tier"), "now");
    EXPECT_TRUE(r.partsNamed("marks").isEmpty());

    // Personal removes the stored team.
    started = false;
    open();
    ASSERT_TRUE(test::spinUntil([&] { return strip("teamChips")->model()->rowCount() == 3; }));
    EXPECT_EQ(chips("teamChips"), QStringList({"Personal", "Design*", "Team"}));
    ASSERT_TRUE(clickChip("teamChips", "Personal"));
    EXPECT_FALSE(prefs->contains("record_team_id"));
    click("close");
    ASSERT_TRUE(press(en->discard()));
    EXPECT_EQ(answer(), QVariant(false));
    EXPECT_EQ(backend.count("GET", "/api/templates"), 1) << "templates are fetched once per run";
}

TEST_F(RecordingScreenTest, ANoteToSelfHasNoChoicesAndTheSelfTemplate)
{
    open({.brief = LastTimeBrief{{"Ship it", "Hire", "Move", "Fourth"}, {"Write docs — Ana"}}, .selfNote = true});
    EXPECT_EQ(find<QLineEdit>("titleField")->placeholderText(), en->nameThisNoteHint());
    EXPECT_EQ(find<QLabel>("status")->text(), en->selfListeningHint());
    EXPECT_FALSE(find<QWidget>("teamChips")->isVisible());
    EXPECT_FALSE(find<QWidget>("templateChips")->isVisible());
    EXPECT_EQ(find("consent"), nullptr);
    QStringList brief;
    for (toolkit::ElidedLabel* line : find<QWidget>("lastTime")->findChildren<toolkit::ElidedLabel*>())
        brief << line->text();
    EXPECT_EQ(brief, QStringList({"✔ Ship it", "✔ Hire", "✔ Move", "◻ Write docs — Ana"}));

    ticks(4);
    click("finish");
    EXPECT_EQ(answer(), QVariant(true));
    EXPECT_EQ(field(backend.last(), "template"), "self");
    EXPECT_TRUE(backend.last().partsNamed("team_id").isEmpty());
    EXPECT_EQ(backend.count("GET", "/api/teams"), 0);
}

TEST_F(RecordingScreenTest, FinishAsksForTheOptionsThenShowsTheUpload)
{
    processing_options::forgetProcessingOptions();
    processing_options::setCountdownTick(std::chrono::hours(1));
    backend.on("POST", "/api/meetings").reply(Reply::json(200, {{"id", "m7"}}).held());
    open();
    ticks(5);
    click("finish");
    ASSERT_TRUE(test::spinUntil([&] { return find("startButton") != nullptr; }));
    EXPECT_FALSE(find("finish")->isVisible());
    EXPECT_TRUE(find<QWidget>("uploadBar")->isVisible());

    // Back does nothing once finishing has begun.
    click("startButton");
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(test::spinUntil([&] { return find<QLabel>("uploadText")->text() == en->uploadingPercent(100); }))
        << "every byte was sent";
    click("close");
    EXPECT_EQ(layers->layerCount(), 0);
    backend.releaseHeld();
    EXPECT_EQ(answer(), QVariant(true));
    EXPECT_EQ(field(backend.last(), "tier"), "now");
}

} // namespace
