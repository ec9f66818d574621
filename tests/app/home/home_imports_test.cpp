/*
 * Exercises the import of audio files from home: which files are uploaded, which paths stay stored
 * for the next start, which messages appear and which page ends up on top. A run asks for the
 * processing options once, then sends its files one after another, and several backend handlers
 * here read the stored list just as a request arrives. Files that come while a run or a recording
 * is under way wait in the shared queue and get a run of their own later. The SharedFiles cases
 * bring them in through the share intake plugin.
 */
#include "home_fixture.h"

#include "app/home/home_widgets.h"
#include "app/home/pending_imports.h"
#include "app/linux/share_intake_plugin.h"
#include "engine/engine.h"
#include "platform/file_dialog.h"
#include "toolkit/controls.h"
#include "toolkit/progress_ring.h"

#include <QFile>
#include <QLabel>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using apitest::Reply;
using apitest::Request;
using hometest::HomeTest;

// The preference that holds the paths still to upload. The tests read it directly, because it is
// what the next start of the app would find.
const QString kPending = QStringLiteral("pending_import_paths");

class Imports : public HomeTest
{
protected:
    // The dialog member is already built when this body runs, so the imports meet the fake from
    // the first click on.
    Imports() { FileDialog::setInstance(dialog); }
    // The instance is shared by the whole process, so the fake is taken out again before the next
    // test.
    ~Imports() override { FileDialog::setInstance(nullptr); }

    // Writes a small file into the temporary directory and returns its full path. The QFile closes
    // as it goes out of scope, so the bytes are on disk before the caller uses the path.
    QString file(const QString& name)
    {
        QFile f(files.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(2048, 'a'));
        return f.fileName();
    }
    // The file each upload carried, in order.
    QStringList uploaded() const
    {
        QStringList names;
        for (const Request& r : backend.requestsTo("POST", "/api/meetings")) {
            const auto audio = r.partsNamed("audio");
            // An upload is expected to carry exactly one audio part. Another count becomes an
            // entry such as "<0 parts>", which makes the comparison fail with a readable value
            // instead of an index out of range.
            names << (audio.size() == 1 ? audio[0].fileName : QStringLiteral("<%1 parts>").arg(audio.size()));
        }
        return names;
    }

    QTemporaryDir files;
    std::shared_ptr<FakeFileDialog> dialog = std::make_shared<FakeFileDialog>();
};

// A failure in the middle does not stop the run: the third file still goes out, and the end
// message counts both outcomes.
TEST_F(Imports, ThreeFilesOfWhichTheSecondFails)
{
    const QStringList paths = {file("a.m4a"), file("b.mp3"), file("c.wav")};
    QList<QStringList> pendingAtUpload;
    int n = 0;
    backend.on("POST", "/api/meetings").handle([&](Request&) {
        pendingAtUpload << prefs->getStringList(kPending).value_or(QStringList{"<none>"});
        ++n;
        // The counter was just raised, so the requests are numbered from 1: a.m4a gets m1, b.mp3
        // the error 500 and c.wav m3.
        return n == 2 ? Reply::json(500, {{"error", "disk full"}}) : Reply::json(200, {{"id", QString("m%1").arg(n).toStdString()}});
    });

    test::await(imports->importPaths(paths));

    EXPECT_EQ(uploaded(), (QStringList{"a.m4a", "b.mp3", "c.wav"}));
    // Before each file the list holds it and every file after it.
    EXPECT_EQ(pendingAtUpload, (QList<QStringList>{paths, paths.mid(1), paths.mid(2)}));
    // The failed b.mp3 is not kept in the stored list either; the user is told to choose it again
    // instead.
    EXPECT_FALSE(prefs->contains(kPending));
    EXPECT_EQ(messages, (QStringList{en().uploadingNofM(1, 3), en().uploadingNofM(2, 3), en().uploadingNofM(3, 3),
                                     en().importPartial(2, 3, 1)}));
    EXPECT_EQ(messages.last(), "2 of 3 imported — 1 failed. Tap Import to retry those files.");
    EXPECT_FALSE(imports->importing());
    // The options are asked for once and the list is reloaded once for the run, not once per file.
    EXPECT_EQ(host.asked, 1);
    EXPECT_EQ(host.loads, 1);
    // One choice of options for the whole run; nothing else travels with an import.
    for (const Request& r : backend.requestsTo("POST", "/api/meetings")) {
        // These are the options FakeHome answers with by default.
        EXPECT_EQ(r.partsNamed("output_language").value(0).text(), "German");
        EXPECT_EQ(r.partsNamed("tier").value(0).text(), "now");
        EXPECT_TRUE(r.partsNamed("started_at").isEmpty());
        EXPECT_TRUE(r.partsNamed("marks").isEmpty());
    }
}

// A single file runs without "n of m" messages and, when it succeeds, opens its meeting. Several
// files are counted aloud and leave home on top.
TEST_F(Imports, EndMessages)
{
    struct Case
    {
        int files;
        int failing; // 0: none; else the file that fails
        // The complete list of messages the case shows, progress included, not just the last one.
        QStringList endMessages;
        // The name of the stub page expected on top; empty when home is to stay the only page.
        QString opens;
    };
    const Case cases[] = {
        {1, 0, {}, "detail:m1"},
        {1, 1, {en().importFailed()}, {}},
        {2, 0, {en().uploadingNofM(1, 2), en().uploadingNofM(2, 2), en().importedAll(2)}, {}},
    };
    for (const Case& c : cases) {
        // The cases share one window and one backend, so messages, snackbars and recorded requests
        // of the case before have to go first.
        messages.clear();
        layers()->snackbars().clear();
        backend.clearRequests();
        int n = 0;
        // Set anew in each round, since the handler refers to this round's counter and case.
        backend.on("POST", "/api/meetings").handle([&](Request&) {
            ++n;
            // The counter is at least 1 here, so a failing value of 0 matches no request.
            return n == c.failing ? Reply::json(500, Json::object()) : Reply::json(200, {{"id", QString("m%1").arg(n).toStdString()}});
        });
        QStringList paths;
        for (int i = 0; i < c.files; ++i)
            paths << file(QString("f%1.m4a").arg(i));
        test::await(imports->importPaths(paths));
        EXPECT_EQ(messages, c.endMessages) << c.files << " " << c.failing;
        if (c.opens.isEmpty()) {
            EXPECT_EQ(nav->depth(), 1);
        } else {
            EXPECT_TRUE(test::spinUntil([&] { return top() == c.opens; }));
            // Back to home alone, so that the depth check of a later case starts from 1.
            nav->popToFirst();
        }
    }
}

TEST_F(Imports, ProgressOfTheCurrentFileAndTheButtonDuringARun)
{
    ImportButton button(*imports, host.catalogue);
    button.show();
    EXPECT_TRUE(button.button()->isEnabled());
    EXPECT_EQ(button.button()->toolTip(), en().importARecording());
    EXPECT_FALSE(button.button()->icon().isNull());

    // Holding the answer freezes the run after its body was sent, which leaves time to look at the
    // button and the ring.
    backend.on("POST", "/api/meetings").next(Reply::json(200, {{"id", "m1"}}).held());
    QList<std::optional<double>> seen;
    // The button is the connection's context, so the recording of progress ends with it.
    QObject::connect(imports, &HomeImports::changed, &button, [&] { seen << imports->importProgress(); });
    auto run = imports->importPaths({file("a.m4a")});
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(imports->importing());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(button.ring()->isVisible());
    // The body is all with the server, which holds its answer: the whole shows only with that answer.
    ASSERT_TRUE(test::spinUntil([&] { return !seen.isEmpty() && seen.last().value_or(0) > 0.99; }));
    // Sent in full but unanswered stays just below 1.0, so the ring does not claim an import the
    // server has not confirmed.
    EXPECT_LT(*seen.last(), 1.0);

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return run.isReady(); }));
    // Looked for anywhere in the list, because the progress is back to none once the run is over.
    EXPECT_TRUE(seen.contains(1.0));
    EXPECT_FALSE(imports->importing());
    EXPECT_EQ(imports->importProgress(), std::nullopt);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_FALSE(button.ring()->isVisible());
}

// Three clicks go through the three outcomes of the picker: it cannot open, it is closed without a
// choice, and it returns files.
TEST_F(Imports, TheImportButtonOpensTheFileDialog)
{
    ImportButton button(*imports, host.catalogue);
    button.show();
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m1"}});

    dialog->unavailable = true;
    QTest::mouseClick(button.button(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return messages == QStringList{en().couldNotOpenFilePicker()}; }));

    dialog->unavailable = false;
    // An empty answer stands for a dialog closed without a choice: no question is asked and
    // nothing is uploaded.
    dialog->answer = {};
    QTest::mouseClick(button.button(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The failed attempt counts as opened too, hence 2.
    EXPECT_EQ(dialog->opened, 2);
    EXPECT_EQ(host.asked, 0);

    dialog->answer = {file("RECORDING.M4A"), file("two.ogg")};
    QTest::mouseClick(button.button(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return messages.endsWith(en().importedAll(2)); }));
    EXPECT_EQ(uploaded(), (QStringList{"RECORDING.M4A", "two.ogg"}));
    // The patterns come as one string separated by spaces. Both spellings have to be in it for
    // RECORDING.M4A to be offered where patterns are matched by case.
    EXPECT_TRUE(dialog->lastPatterns.split(' ').contains("*.M4A"));
    EXPECT_TRUE(dialog->lastPatterns.split(' ').contains("*.m4a"));
}

TEST_F(Imports, ARunCutOffMidwayIsTakenUpAfterARestart)
{
    const QString settings = files.filePath("settings.conf");
    // Preferences backed by a file, so that a second instance over the same path can play the next
    // start.
    Preferences::setInstance(std::make_shared<SettingsPreferences>(settings));
    const QStringList paths = {file("a.m4a"), file("b.m4a"), file("c.m4a")};
    // The first upload is answered and the second held, so the run stops with a.m4a done and b.m4a
    // on its way.
    backend.on("POST", "/api/meetings").next(Reply::json(200, {{"id", "m1"}})).next(Reply::json(200, {{"id", "m2"}}).held());

    // The app ends while the second file goes out.
    {
        auto run = imports->importPaths(paths);
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        // Deleting the imports under a suspended run stands in for the end of the app. The
        // fixture's pointer dangles from here on and must not be used again.
        delete imports;
        backend.dropHeld();
        // The result is ignored on purpose: this only gives the abandoned run a chance to unwind
        // before the next start.
        test::spinUntil([&] { return run.isReady(); });
    }

    // The next start, over the preferences on disk.
    Preferences::setInstance(std::make_shared<SettingsPreferences>(settings));
    backend.clearRequests();
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m9"}});
    layers()->snackbars().clear();
    messages.clear();
    HomeImports again(host);
    test::await(again.resumePendingImports());

    // b.m4a goes out again, because its upload was never answered and the stored list still held
    // it; a.m4a does not.
    EXPECT_EQ(uploaded(), (QStringList{"b.m4a", "c.m4a"}));
    EXPECT_EQ(messages,
              (QStringList{en().finishingUploads(2), en().uploadingNofM(1, 2), en().uploadingNofM(2, 2),
                           en().importedAll(2)}));
    // Asked of the current instance, since the preferences were replaced within this test.
    EXPECT_EQ(Preferences::instance().getStringList(kPending), std::nullopt);
    // With the list used up, a second resume adds no upload and the count stays at 2.
    test::await(again.resumePendingImports());
    EXPECT_EQ(backend.count("POST", "/api/meetings"), 2);
}

TEST_F(Imports, HomeGoneDuringTheQuestionUploadsNothing)
{
    pending_imports::savePendingImports({file("left.m4a")});
    // Home disappears while the question is open, so the run finds no home when the answer
    // arrives.
    host.onAsk = [&] { host.home = nullptr; };
    test::await(imports->importPaths({file("a.m4a")}));
    EXPECT_EQ(backend.count("POST", "/api/meetings"), 0);
    // The list is as it was before: a.m4a was not added and left.m4a was not dropped.
    EXPECT_EQ(prefs->getStringList(kPending), QStringList{files.filePath("left.m4a")});
    EXPECT_FALSE(imports->importing());
}

// What the last run left stays stored until a run takes it up: the app may end while a recording holds the
// files back, or while the run's question is open.
TEST_F(Imports, FilesLeftByTheLastRunStayStoredUntilARunTakesThemUp)
{
    const QStringList left = {file("a.m4a"), file("b.m4a")};
    pending_imports::savePendingImports(left);
    host.recording = true;
    test::await(imports->resumePendingImports());
    EXPECT_EQ(imports->sharedQueue(), left);
    EXPECT_EQ(prefs->getStringList(kPending), left);

    host.recording = false;
    QStringList storedAtQuestion;
    host.onAsk = [&] {
        storedAtQuestion = prefs->getStringList(kPending).value_or(QStringList{"<none>"});
        // Taking home away ends this run at its question, so the files must outlive it in the
        // preferences.
        host.home = nullptr;
    };
    test::await(imports->drainSharedQueue());
    EXPECT_EQ(storedAtQuestion, left);
    EXPECT_EQ(backend.count("POST", "/api/meetings"), 0);
    EXPECT_EQ(prefs->getStringList(kPending), left);
}

// Another run that comes first (the import button once the recording has closed) neither stores its own files
// over those the last run left nor takes them off the disk at its end: they stay until their own run.
TEST_F(Imports, FilesLeftByTheLastRunStayStoredThroughAnotherRunThatComesFirst)
{
    const QStringList left = {file("a.m4a"), file("b.m4a")};
    pending_imports::savePendingImports(left);
    host.recording = true;
    test::await(imports->resumePendingImports());
    host.recording = false;

    const QString chosen = file("chosen.m4a");
    QList<QStringList> pendingAtUpload;
    backend.on("POST", "/api/meetings").handle([&](Request&) {
        pendingAtUpload << prefs->getStringList(kPending).value_or(QStringList{"<none>"});
        return Reply::json(200, {{"id", "m1"}});
    });
    QStringList storedAtQuestion;
    host.onAsk = [&] {
        // FakeHome counts before it calls this, so 1 is the question for chosen.m4a and 2 the one
        // for the files left over, which the first run's end brings up by itself.
        if (host.asked < 2)
            return;
        storedAtQuestion = prefs->getStringList(kPending).value_or(QStringList{"<none>"});
        host.home = nullptr;
    };
    test::await(imports->importPaths({chosen}));

    EXPECT_EQ(uploaded(), QStringList{"chosen.m4a"});
    // The stored list at the upload is the run's own file followed by the two left over.
    EXPECT_EQ(pendingAtUpload, (QList<QStringList>{QStringList{chosen} + left}));
    EXPECT_EQ(host.asked, 2);
    EXPECT_EQ(storedAtQuestion, left);
    EXPECT_EQ(prefs->getStringList(kPending), left);
}

// ---- files shared into the app ----

class SharedFiles : public Imports
{
protected:
    SharedFiles()
    {
        imports->setMessenger(&engine.appMessenger());
        imports->listenForSharedFiles();
    }
    Engine engine;
    // Declared after the engine whose messenger it uses, so it is built later and destroyed first.
    ShareIntakePlugin intake{engine.platformMessenger()};
};

// notes.txt is dropped, which leaves one file, and a single import opens its meeting.
TEST_F(SharedFiles, ImportableFilesCloseTheScreensAboveHomeAndAreImported)
{
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m5"}});
    pushStub("detail:m1");
    pushStub("tasks");
    // A question home asks (not dismissible) and a page's dialog over it: both go with the screens.
    toolkit::SheetOptions fixed;
    fixed.dismissible = false;
    auto question = layers()->showSheet(new QLabel(QStringLiteral("question")), fixed);
    auto dialog = layers()->showDialog(new QLabel(QStringLiteral("dialog"), nav->top()));
    ASSERT_EQ(layers()->layerCount(), 2);
    intake.addFiles({file("RECORDING.M4A"), file("notes.txt")});

    ASSERT_TRUE(test::spinUntil([&] { return top() == "detail:m5"; }));
    EXPECT_EQ(stack(), (QStringList{"home", "detail:m5"}));
    EXPECT_EQ(uploaded(), QStringList{"RECORDING.M4A"});
    EXPECT_EQ(layers()->layerCount(), 0);
    // Both futures are finished, so whoever awaited the question or the dialog is not left
    // hanging.
    EXPECT_TRUE(question.isReady());
    EXPECT_TRUE(dialog.isReady());
}

TEST_F(SharedFiles, NothingImportableOrNoServiceChangesNothing)
{
    pushStub("tasks");
    intake.addFiles({file("notes.txt")});
    test::await(imports->onSharedFiles());
    // An engine without the intake plugin: nobody answers the imports' call for shared files.
    Engine lonely;
    imports->setMessenger(&lonely.appMessenger());
    test::await(imports->onSharedFiles());
    QCoreApplication::processEvents();
    EXPECT_EQ(stack(), (QStringList{"home", "tasks"}));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(host.asked, 0);
}

TEST_F(SharedFiles, FilesSharedDuringARunWaitAndGetARunOfTheirOwn)
{
    backend.on("POST", "/api/meetings").next(Reply::json(200, {{"id", "m1"}}).held()).reply(200, {{"id", "m2"}});
    auto run = imports->importPaths({file("first.m4a")});
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));

    pushStub("tasks");
    intake.addFiles({file("shared.MP3")});
    ASSERT_TRUE(test::spinUntil([&] { return imports->sharedQueue().size() == 1; }));
    EXPECT_EQ(backend.count("POST", "/api/meetings"), 1);
    EXPECT_EQ(top(), "tasks");

    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return run.isReady(); }));
    // The future of the first run becomes ready only after the queued file has gone out as well.
    EXPECT_EQ(uploaded(), (QStringList{"first.m4a", "shared.MP3"}));
    EXPECT_EQ(host.asked, 2);
    EXPECT_TRUE(imports->sharedQueue().isEmpty());
}

// A run is under way from its question on: files shared while the question is open wait for it, instead of a
// second run starting beside it, whose stored list and end would take the first run's files off the disk.
TEST_F(SharedFiles, FilesSharedWhileARunAsksItsQuestionWaitForIt)
{
    const QString left = file("left.m4a");
    pending_imports::savePendingImports({left});
    QPromise<void> answer;
    answer.start();
    host.questionOpen = answer.future();
    QList<QStringList> pendingAtUpload;
    backend.on("POST", "/api/meetings").handle([&](Request&) {
        pendingAtUpload << prefs->getStringList(kPending).value_or(QStringList{"<none>"});
        return Reply::json(200, {{"id", "m1"}});
    });

    auto resumed = imports->resumePendingImports();
    ASSERT_TRUE(test::spinUntil([&] { return host.asked == 1; }));
    const QString shared = file("shared.m4a");
    intake.addFiles({shared});
    // A second question also ends the wait, so that a run started beside the first fails at the
    // next check instead of by timeout.
    ASSERT_TRUE(test::spinUntil([&] { return imports->sharedQueue() == QStringList{shared} || host.asked > 1; }));
    EXPECT_EQ(host.asked, 1);
    EXPECT_EQ(backend.count("POST", "/api/meetings"), 0);

    // The open question waits on its own copy of the future, so clearing this leaves it alone and
    // lets the second run's question be answered at once.
    host.questionOpen.reset();
    answer.finish();
    ASSERT_TRUE(test::spinUntil([&] { return resumed.isReady(); }));
    EXPECT_EQ(uploaded(), (QStringList{"left.m4a", "shared.m4a"}));
    EXPECT_EQ(pendingAtUpload, (QList<QStringList>{{left}, {shared}}));
    EXPECT_FALSE(prefs->contains(kPending));
    EXPECT_EQ(host.asked, 2);
    EXPECT_FALSE(imports->importing());
}

TEST_F(SharedFiles, FilesSharedWhileRecordingWaitForTheRecordingScreenToClose)
{
    backend.on("POST", "/api/meetings").reply(200, {{"id", "m3"}});
    host.recording = true;
    pushStub("recording");
    intake.addFiles({file("later.m4a")});
    ASSERT_TRUE(test::spinUntil([&] { return imports->sharedQueue().size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(top(), "recording");
    EXPECT_EQ(backend.count("POST", "/api/meetings"), 0);

    host.recording = false;
    nav->popToFirst();
    // With no recording active any more, the drain takes up the file that was held back.
    test::await(imports->drainSharedQueue());
    EXPECT_EQ(uploaded(), QStringList{"later.m4a"});
}

} // namespace
