// test-env: xvfb pulse keyring
// The whole road through the real program: the test backend program and tessaline run as processes of their
// own, on a real X server, a PulseAudio daemon and a keyring; the test drives the window through the program's
// remote control and plays the call and the voice into the sound server. It signs in with the code the
// backend "e-mails", records five seconds, stops, takes the options sheet, and follows the upload until the
// meeting is ready (the backend finishes it once the list has shown it processing). Then it reads the minutes
// and the transcript, plays from a segment and hears it on the speakers, names a speaker, asks the meeting and
// follows the quote, shows the minutes in another language and back, edits the minutes, fixes a misheard term,
// shares the minutes as a PDF saved through the share sheet (a real PDF with the title) and a seven-day link,
// opens the people and the named speaker's page, creates a team and shares the meeting into it, ticks a task and
// takes the tick back, sets a reminder on a task, opens the notes to self and the statistics,
// switches off the e-mailed minutes in settings and signs out. The road is walked in
// English, in Arabic (right to left) and in German (long words); pictures of each step go to
// TESSALINE_SCREENSHOT_DIR (docs/screenshots) when it is set.
#include "platform/json.h"
#include "support/automation_client.h"
#include "support/notification_server.h"
#include "support/tone_file.h"
#include "support/wait.h"
#include "test_backend/http_client.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

using Sel = QJsonObject;

const QString kEmail = QStringLiteral("ann@example.com");

QString binary(const char* name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
}

// Seconds of audio in a file, as ffprobe reads them; a negative number when it cannot.
double audioSeconds(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("default=nw=1:nk=1"), path});
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = probe.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

// The mean volume of a file in dB (0 is full scale), as ffmpeg measures it; -1000 when it cannot.
double meanVolumeDb(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-i"), path, QStringLiteral("-af"),
                                            QStringLiteral("volumedetect"), QStringLiteral("-f"), QStringLiteral("null"),
                                            QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(20000))
        return -1000;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("mean_volume: (-?[0-9.]+) dB")).match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    return m.hasMatch() ? m.captured(1).toDouble() : -1000;
}

// Digits of any script as ASCII digits (the Arabic clock counts in Arabic-Indic digits).
QString asciiDigits(const QString& text)
{
    QString out;
    for (const QChar c : text)
        out += c.isDigit() ? QChar(u'0' + c.digitValue()) : c;
    return out;
}

// The seconds a recording clock shows ("m:ss" at its end, in any script's digits); -1 when it shows none.
int clockSeconds(const QString& clock)
{
    static const QRegularExpression time(QStringLiteral("(\\d+):(\\d\\d)$"));
    const QRegularExpressionMatch m = time.match(asciiDigits(clock));
    return m.hasMatch() ? m.captured(1).toInt() * 60 + m.captured(2).toInt() : -1;
}

class Road : public ::testing::Test
{
protected:
    void TearDown() override
    {
        stopPlayers();
        app.reset();
        backend.kill();
        backend.waitForFinished();
    }

    // Starts the backend and the program speaking `language`; pictures are named `e2e-<prefix>NN-step.png`.
    void start(const QString& language, const QString& prefix)
    {
        ASSERT_TRUE(dir.isValid());
        shotPrefix = QStringLiteral("e2e-") + prefix;
        t = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(language));
        ASSERT_TRUE(t);
        shots = qEnvironmentVariable("TESSALINE_SCREENSHOT_DIR", dir.filePath(QStringLiteral("shots")));
        QDir().mkpath(shots);

        const QString portFile = dir.filePath(QStringLiteral("port"));
        QObject::connect(&backend, &QProcess::readyReadStandardOutput, [this] { said += backend.readAllStandardOutput(); });
        backend.start(binary("tessaline-test-backend"), {QStringLiteral("--port-file"), portFile, QStringLiteral("--data-dir"),
                                                         dir.filePath(QStringLiteral("backend")),
                                                         QStringLiteral("--processing-seconds"), QStringLiteral("600"),
                                                         QStringLiteral("--print-requests")});
        ASSERT_TRUE(backend.waitForStarted());
        ASSERT_TRUE(test::spinUntil([&] { return QFileInfo(portFile).size() > 0; }));
        QFile port(portFile);
        ASSERT_TRUE(port.open(QIODevice::ReadOnly));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port.readAll());
        env.insert(QStringLiteral("TESSALINE_BACKEND_URL"), base);
        env.insert(QStringLiteral("LANGUAGE"), language);
        env.insert(QStringLiteral("LANG"), language + QStringLiteral(".UTF-8"));
        env.remove(QStringLiteral("LC_ALL"));
        // Every walk is a new computer: its own settings, data and cache.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            env.insert(QString::fromLatin1(name), path);
        }
        // Documents saved through the share sheet start in a folder of the walk's own.
        documents = dir.filePath(QStringLiteral("Documents"));
        QDir().mkpath(documents);
        QFile userDirs(dir.filePath(QStringLiteral("XDG_CONFIG_HOME/user-dirs.dirs")));
        ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
        userDirs.write("XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
        userDirs.close();
        app = std::make_unique<AppProcess>(binary("tessaline"), env, dir.path());
        ASSERT_TRUE(app->start()) << app->output().toStdString();
    }

    // Keeps a picture of the window under the step's name.
    void picture(const char* step)
    {
        const QString name = QStringLiteral("%1%2-%3.png").arg(shotPrefix).arg(++shotNumber, 2, 10, QLatin1Char('0')).arg(QLatin1String(step));
        EXPECT_TRUE(app->grab(QDir(shots).filePath(name))) << name.toStdString();
    }

    // What the backend printed that matches, waiting for it to be printed.
    QRegularExpressionMatch backendSays(const QString& pattern, int timeoutMs = 20000)
    {
        const QRegularExpression re(pattern);
        QRegularExpressionMatch match;
        test::spinUntil([&] {
            match = re.match(QString::fromUtf8(said));
            return match.hasMatch();
        }, timeoutMs);
        return match;
    }

    // Plays a file into a sink until the test ends.
    void play(const QString& file, const QString& sink)
    {
        auto* player = new QProcess;
        player->start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=50"), QStringLiteral("-d"), sink, file});
        players << player;
        EXPECT_TRUE(player->waitForStarted());
    }

    void stopPlayers()
    {
        for (QProcess* player : players) {
            player->kill();
            player->waitForFinished();
            delete player;
        }
        players.clear();
    }

    // The texts on screen; when the program no longer answers, what it printed and how it ended.
    std::string shown()
    {
        const QStringList texts = app->texts();
        if (!texts.isEmpty())
            return texts.join(QLatin1Char('|')).toStdString();
        QProcess& program = app->process();
        return QStringLiteral("(no texts; the program is %1, exit %2)\n")
                   .arg(program.state() == QProcess::Running ? QStringLiteral("running") : QStringLiteral("gone"))
                   .arg(program.exitCode())
                   .toStdString()
               + app->output().toStdString();
    }

    // A message at the bottom of the window has had its few seconds, as a user would wait for it before using
    // what lies under it.
    bool messageGone()
    {
        return test::spinUntil([&] { return !app->exists(AppProcess::byName(QStringLiteral("toolkitSnackbar"))); });
    }

    // Back to the screen before, with the app bar's back button.
    void back()
    {
        ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("toolkitAppBarBack"))));
    }

    void signInAndRecord();
    void readTheMeeting();
    void askAndTranslate();
    void editAndFixATerm();
    void shareThePdfAndALink();
    void leaveTheMeeting();
    void peopleAndTeams();
    void tickAndRemind();
    void selfAndStatistics();
    void settingsAndSignOut();
    void walk()
    {
        // Each stretch starts where the one before ended; a stretch that fails ends the walk.
        for (void (Road::*stretch)() : {&Road::signInAndRecord, &Road::readTheMeeting, &Road::askAndTranslate,
                                        &Road::editAndFixATerm, &Road::shareThePdfAndALink, &Road::leaveTheMeeting,
                                        &Road::peopleAndTeams, &Road::tickAndRemind, &Road::selfAndStatistics,
                                        &Road::settingsAndSignOut}) {
            (this->*stretch)();
            if (HasFatalFailure())
                return;
        }
        closeTheWindow();
    }

    // What the schedule of notifications holds after the walk.
    int scheduledCount() const
    {
        QDirIterator it(dir.filePath(QStringLiteral("XDG_DATA_HOME")), {QStringLiteral("notifications.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
        if (!it.hasNext())
            return 0;
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const Json kept = Json::parse(file.readAll().toStdString(), nullptr, false);
        return kept.is_object() && kept.contains("notifications") ? int(kept["notifications"].size()) : 0;
    }

    // The walk ends as a user ends the day: the window closes. The program runs on without it exactly while
    // reminders are still to come, and the desktop then starts it with the next session.
    void closeTheWindow()
    {
        ASSERT_TRUE(app->request({{"op", "close"}})["ok"].toBool());
        ASSERT_TRUE(test::spinUntil([&] {
            return app->process().state() == QProcess::NotRunning || !app->request({{"op", "window"}})["visible"].toBool();
        }));
        const QString autostart = dir.filePath(QStringLiteral("XDG_CONFIG_HOME/autostart/tessaline.desktop"));
        if (scheduledCount() == 0) {
            ASSERT_TRUE(test::spinUntil([&] { return app->process().state() == QProcess::NotRunning; }))
                << app->output().toStdString();
            EXPECT_EQ(app->process().exitCode(), 0) << app->output().toStdString();
            EXPECT_FALSE(QFile::exists(autostart));
            return;
        }
        EXPECT_TRUE(test::spinUntil([&] { return QFile::exists(autostart); })) << app->output().toStdString();
        EXPECT_EQ(app->process().state(), QProcess::Running);
        app->process().terminate();
        app->process().waitForFinished(10000);
    }

    QTemporaryDir dir;
    QString shots;
    QString shotPrefix;
    int shotNumber = 0;
    std::unique_ptr<AppLocalizations> t;
    QProcess backend;
    QString base;
    QByteArray said;
    QString meetingId;
    QString documents;
    std::unique_ptr<AppProcess> app;
    QList<QProcess*> players;
};

const QString kTask = QStringLiteral("Move the export button next to share");

void Road::signInAndRecord()
{
    // Sign in with the code the backend "e-mails".
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("emailField")))) << app->output().toStdString();
    picture("signin");
    ASSERT_TRUE(app->type(AppProcess::byName(QStringLiteral("emailField")), kEmail));
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("sendCodeButton"))));
    const QString code = backendSays(QStringLiteral("Sign-in code for %1: (\\d{6})").arg(QRegularExpression::escape(kEmail))).captured(1);
    ASSERT_FALSE(code.isEmpty()) << said.toStdString();
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("codeField"))));
    ASSERT_TRUE(app->type(AppProcess::byName(QStringLiteral("codeField")), code));
    picture("code");
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("verifyButton"))));

    // Home asks a new user once for the language of the minutes, then shows the privacy note once.
    ASSERT_TRUE(app->waitFor(AppProcess::byClass(QStringLiteral("HomeScreen")))) << shown();
    const Sel english = AppProcess::byName(QStringLiteral("language:English"));
    ASSERT_TRUE(app->waitFor(english)) << shown();
    picture("language");
    ASSERT_TRUE(app->click(english));
    const Sel gotIt = AppProcess::byName(QStringLiteral("gotItButton"));
    ASSERT_TRUE(app->waitFor(gotIt)) << shown();
    picture("privacy");
    ASSERT_TRUE(app->click(gotIt));
    ASSERT_TRUE(test::spinUntil([&] { return !app->exists(gotIt) && !app->exists(english); }));
    const Sel record = AppProcess::byText(t->recordMeeting());
    ASSERT_TRUE(app->waitFor(record)) << shown();
    picture("home");

    // Record five seconds of a call and a voice.
    const QString call = dir.filePath(QStringLiteral("call.wav"));
    const QString voice = dir.filePath(QStringLiteral("voice.wav"));
    ASSERT_TRUE(test::writeTone(call, 440, 30));
    ASSERT_TRUE(test::writeTone(voice, 660, 30));
    play(call, QStringLiteral("spk"));
    play(voice, QStringLiteral("micsrc"));
    // No recording can hold more than the time that passed from the press of Record to its upload.
    QElapsedTimer sinceRecord;
    sinceRecord.start();
    ASSERT_TRUE(app->click(record));
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("recordingScreen"))));
    // The clock runs once the capture has started: on a busy machine the sound server can take many seconds to
    // give the first capture its streams.
    QString clock;
    ASSERT_TRUE(test::spinUntil([&] {
        clock = app->request({{"op", "find"}, {"sel", AppProcess::byName(QStringLiteral("clock"))}})["text"].toString();
        return clockSeconds(clock) >= 1;
    }, 90000)) << "the clock shows " << clock.toStdString() << "\n" << app->output().toStdString();
    // Five seconds or more: on a busy machine one look at the clock can come more than a second after the last.
    ASSERT_TRUE(test::spinUntil([&] {
        clock = app->request({{"op", "find"}, {"sel", AppProcess::byName(QStringLiteral("clock"))}})["text"].toString();
        return clockSeconds(clock) >= 5;
    }, 20000)) << "the clock shows " << clock.toStdString() << "\n" << app->output().toStdString();
    picture("recording");
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("finish"))));

    // The options before the upload.
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("startButton")))) << app->output().toStdString();
    picture("options");
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("startButton"))));

    // The upload reaches the backend with its audio and fields.
    const QRegularExpressionMatch upload =
        backendSays(QStringLiteral("Upload (\\S+): (\\d+) audio part\\(s\\), (\\d+) bytes in (\\S+); fields (\\S+)"));
    ASSERT_TRUE(upload.hasMatch()) << said.toStdString() << app->output().toStdString();
    const double passedSeconds = double(sinceRecord.elapsed()) / 1000.0;
    meetingId = upload.captured(1);
    EXPECT_EQ(upload.captured(2), QStringLiteral("1"));
    const QStringList fields = upload.captured(5).split(QLatin1Char(','));
    for (const char* field : {"client_upload_id", "started_at", "duration_sec"})
        EXPECT_TRUE(fields.contains(QLatin1String(field))) << field << " in " << upload.captured(5).toStdString();
    const QStringList stored = QDir(upload.captured(4)).entryList({meetingId + QStringLiteral("-*")}, QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    const QString audio = QDir(upload.captured(4)).filePath(stored.first());
    // The recording holds the five seconds the clock showed; its audio is as long as the length the app
    // reported (that is whole seconds, and the capture starts a little before the clock and stops a little
    // after Finish), and neither is longer than the time that passed. A busy machine may make the user's
    // press of Finish late, never the clock wrong.
    const QRegularExpressionMatch lasts =
        backendSays(QStringLiteral("Meeting %1 lasts (\\d+) s").arg(QRegularExpression::escape(meetingId)));
    ASSERT_TRUE(lasts.hasMatch()) << said.toStdString();
    const int durationSec = lasts.captured(1).toInt();
    const double seconds = audioSeconds(audio);
    std::printf("recorded %.2f s of audio, reported %d s, %.2f s passed\n", seconds, durationSec, passedSeconds);
    EXPECT_GE(durationSec, 5);
    EXPECT_GE(seconds, 4.5);
    EXPECT_GE(seconds, durationSec - 0.5);
    EXPECT_LE(seconds, durationSec + 2.0);
    EXPECT_LE(seconds, passedSeconds);
    EXPECT_LE(durationSec, passedSeconds);
    // The call and the voice are in it: far from silence.
    EXPECT_GT(meanVolumeDb(audio), -30.0);
    // From here on only the program plays into the speakers.
    stopPlayers();

    // Back home the meeting is listed while it is processed, then ready with its title.
    ASSERT_TRUE(app->waitFor(AppProcess::byClass(QStringLiteral("HomeScreen"))));
    ASSERT_TRUE(app->waitForText(t->processingEllipsis())) << shown();
    picture("processing");
    // Processing ends once the list has been seen with the meeting processing, so the test never races it.
    ASSERT_EQ(test::HttpClient(base).send("POST", QStringLiteral("/test/finish-processing"), "{}").status, 200);
    ASSERT_TRUE(backendSays(QStringLiteral("Meeting %1 is ready").arg(QRegularExpression::escape(meetingId))).hasMatch());
    ASSERT_TRUE(app->waitForText(QStringLiteral("Weekly product sync"), 30000)) << shown();
    picture("ready");
}

void Road::readTheMeeting()
{
    // The meeting opens from its row on its minutes.
    ASSERT_TRUE(app->clickRow(AppProcess::byClass(QStringLiteral("HomeListView")), QStringLiteral("Weekly product sync")));
    const Sel summary = AppProcess::byName(QStringLiteral("summary"));
    ASSERT_TRUE(app->waitFor(summary)) << shown();
    EXPECT_TRUE(app->request({{"op", "find"}, {"sel", summary}})["text"].toString().startsWith(QLatin1String("The team reviewed")));
    ASSERT_TRUE(app->waitForText(QStringLiteral("Move the onboarding release to the 14th."))) << shown();
    picture("minutes");

    // The transcript, from its tab.
    ASSERT_TRUE(app->clickTab(AppProcess::byName(QStringLiteral("detailTabs")), t->tabTranscript()));
    ASSERT_TRUE(app->waitForText(QStringLiteral("Okay, let's start with the beta feedback."))) << shown();
    picture("transcript");

    // Played from the first segment, the recording reaches the speakers.
    QProcess monitor;
    const QString heard = dir.filePath(QStringLiteral("heard.raw"));
    monitor.setStandardOutputFile(heard);
    monitor.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("spk.monitor"), QStringLiteral("--raw"),
                                            QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                                            QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=50")});
    ASSERT_TRUE(monitor.waitForStarted());
    const Sel transcript = AppProcess::byName(QStringLiteral("transcriptList"));
    // The player has opened the recording once its play button replaces the spinner.
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("playPause")), 30000)) << shown();
    ASSERT_TRUE(app->clickRow(transcript, QStringLiteral("Okay, let's start with the beta feedback."), QStringLiteral("time")));
    // Loud: a stretch of a tenth of a second whose peak passes a tenth of full scale.
    const auto loud = [&] {
        QFile raw(heard);
        if (!raw.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = raw.readAll();
        const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
        int run = 0;
        for (qsizetype i = 0; i < bytes.size() / 2; ++i) {
            run = std::abs(int(samples[i])) > 3276 ? run + 1 : std::max(0, run - 1);
            if (run > 400)
                return true;
        }
        return false;
    };
    const bool played = test::spinUntil(loud, 20000);
    picture("playing");
    monitor.kill();
    monitor.waitForFinished();
    const auto barText = [&](const char* name) {
        return app->request({{"op", "find"}, {"sel", AppProcess::byName(QLatin1String(name))}})["text"].toString().toStdString();
    };
    EXPECT_TRUE(played) << "heard " << QFileInfo(heard).size() << " bytes; the bar at " << barText("playbackPosition") << " of "
                        << barText("playbackTotal") << "\n"
                        << app->output().toStdString();

    // A speaker named from the transcript.
    ASSERT_TRUE(app->clickRow(transcript, QStringLiteral("People love the timeline"), QStringLiteral("name")));
    const Sel pickerField = AppProcess::byName(QStringLiteral("pickerField"));
    ASSERT_TRUE(app->waitFor(pickerField)) << shown();
    ASSERT_TRUE(app->type(pickerField, QStringLiteral("Dana")));
    const Sel typed = AppProcess::byName(QStringLiteral("pickerTypedName"));
    ASSERT_TRUE(app->waitFor(typed)) << shown();
    picture("name-speaker");
    ASSERT_TRUE(app->click(typed));
    ASSERT_TRUE(backendSays(QStringLiteral("Request PATCH /api/meetings/%1 \\{.*Dana").arg(QRegularExpression::escape(meetingId))).hasMatch())
        << said.toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return !app->exists(pickerField); })) << shown();
    picture("speaker-named");
    ASSERT_TRUE(app->clickTab(AppProcess::byName(QStringLiteral("detailTabs")), t->tabMinutes()));
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("summary")))) << shown();
}

void Road::askAndTranslate()
{
    // A question to the meeting; its quote leads to the transcript.
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("ask"))));
    const Sel question = AppProcess::byName(QStringLiteral("question"));
    ASSERT_TRUE(app->waitFor(question)) << shown();
    ASSERT_TRUE(app->type(question, QStringLiteral("When do we move the onboarding release?")));
    ASSERT_TRUE(app->click(Sel{{"name", "send"}, {"class", "QToolButton"}}));
    const Sel quote = AppProcess::byName(QStringLiteral("quote:6"));
    ASSERT_TRUE(app->waitFor(quote)) << shown() << said.toStdString();
    ASSERT_TRUE(app->waitForText(QStringLiteral("In this meeting: So we move the onboarding release"))) << shown();
    picture("ask");
    ASSERT_TRUE(app->click(quote));
    ASSERT_TRUE(test::spinUntil([&] { return !app->exists(AppProcess::byName(QStringLiteral("askSheet"))); })) << shown();
    ASSERT_TRUE(test::spinUntil([&] { return !app->exists(AppProcess::byName(QStringLiteral("summary"))); })) << shown();
    ASSERT_TRUE(app->waitForText(QStringLiteral("So we move the onboarding release to the fourteenth."))) << shown();
    picture("ask-citation");
    ASSERT_TRUE(app->clickTab(AppProcess::byName(QStringLiteral("detailTabs")), t->tabMinutes()));
    const Sel summary = AppProcess::byName(QStringLiteral("summary"));
    ASSERT_TRUE(app->waitFor(summary)) << shown();

    // Another language, and back to the one spoken.
    const auto summaryText = [&] { return app->request({{"op", "find"}, {"sel", summary}})["text"].toString(); };
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("language"))));
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("languageSheet")))) << shown();
    picture("languages");
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("language:Spanish"))));
    ASSERT_TRUE(test::spinUntil([&] { return summaryText().startsWith(QLatin1String("[Spanish] The team reviewed")); })) << shown();
    picture("translated");
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("language"))));
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("language:original")))) << shown();
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("language:original"))));
    ASSERT_TRUE(test::spinUntil([&] { return summaryText().startsWith(QLatin1String("The team reviewed")); })) << shown();
}

void Road::editAndFixATerm()
{
    // A decision added in the editor is kept by the backend and shown on the page.
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("edit"))));
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("editMinutesScreen")))) << shown();
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("addDecision"))));
    const Sel added = AppProcess::byName(QStringLiteral("decision:2"));
    ASSERT_TRUE(app->waitFor(added)) << shown();
    const QString decision = QStringLiteral("Ship the beta to everyone on Friday.");
    ASSERT_TRUE(app->type(added, decision));
    ASSERT_TRUE(test::spinUntil([&] { return app->request({{"op", "find"}, {"sel", added}})["text"].toString() == decision; }));
    picture("edit");
    ASSERT_TRUE(app->click(Sel{{"name", "save"}, {"class", "QAbstractButton"}}));
    ASSERT_TRUE(backendSays(QStringLiteral("Request PATCH /api/meetings/%1/minutes").arg(QRegularExpression::escape(meetingId))).hasMatch())
        << said.toStdString();
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("summary")))) << shown();
    ASSERT_TRUE(app->waitForText(decision)) << shown();

    // "Timelyne" was heard as "timeline": the sheet finds the places and replaces them.
    // The page's actions wait while the saved minutes come back; a user waits for the button too.
    const Sel fixTerm = AppProcess::byName(QStringLiteral("fixTerm"));
    ASSERT_TRUE(test::spinUntil([&] { return app->request({{"op", "find"}, {"sel", fixTerm}})["enabled"].toBool(); })) << shown();
    ASSERT_TRUE(app->click(fixTerm)) << shown();
    const Sel correct = AppProcess::byName(QStringLiteral("correct"));
    ASSERT_TRUE(app->waitFor(correct)) << shown();
    ASSERT_TRUE(app->type(correct, QStringLiteral("Timelyne")));
    const Sel main = Sel{{"name", "main"}, {"class", "QAbstractButton"}};
    ASSERT_TRUE(test::spinUntil([&] { return app->request({{"op", "find"}, {"sel", main}})["enabled"].toBool(); })) << shown();
    ASSERT_TRUE(app->click(main));
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("foundHeading")))) << shown() << said.toStdString();
    picture("fix-term");
    // The spelling found is listed, ticked from the start.
    ASSERT_TRUE(app->waitForText(QStringLiteral("“timeline”"))) << shown();
    ASSERT_TRUE(test::spinUntil([&] { return app->request({{"op", "find"}, {"sel", main}})["enabled"].toBool(); })) << shown();
    ASSERT_TRUE(app->click(main));
    ASSERT_TRUE(backendSays(QStringLiteral("Request POST /api/meetings/%1/replace-term").arg(QRegularExpression::escape(meetingId))).hasMatch())
        << said.toStdString();
    ASSERT_TRUE(app->waitForText(QStringLiteral("Beta users like the new Timelyne but find the export button hard to find."))) << shown();
    picture("term-fixed");
}

void Road::shareThePdfAndALink()
{
    // The minutes as a PDF, saved through the share sheet and the file dialog into Documents. The term fix's
    // message would lie over the sheets' buttons.
    ASSERT_TRUE(messageGone()) << shown();
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("share"))));
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("shareMenu")))) << shown();
    picture("share");
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("pdf"))));
    const Sel format = AppProcess::byName(QStringLiteral("shareFormat"));
    ASSERT_TRUE(app->waitFor(format)) << shown();
    picture("share-pdf");
    ASSERT_TRUE(app->click(format));
    const Sel save = AppProcess::byName(QStringLiteral("shareSave"));
    ASSERT_TRUE(app->waitFor(save, 30000)) << shown() << said.toStdString();
    picture("share-sheet");
    ASSERT_TRUE(app->click(save));
    const Sel fileDialog = AppProcess::byClass(QStringLiteral("QFileDialog"));
    ASSERT_TRUE(app->waitFor(fileDialog)) << shown();
    ASSERT_TRUE(app->click(Sel{{"role", "accept"}, {"class", "QPushButton"}}));
    QString pdf;
    ASSERT_TRUE(test::spinUntil([&] {
        const QStringList saved = QDir(documents).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        pdf = saved.isEmpty() ? QString() : QDir(documents).filePath(saved.first());
        return !pdf.isEmpty() && !app->exists(fileDialog) && QFileInfo(pdf).size() > 0;
    })) << shown() << QDir(documents).entryList().join(QLatin1Char(' ')).toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-") << pdf.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    EXPECT_EQ(text.exitCode(), 0) << text.readAllStandardError().toStdString();
    EXPECT_TRUE(text.readAllStandardOutput().contains("Weekly product sync")) << pdf.toStdString();

    // A link to the minutes that works for seven days, copied from the share sheet.
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("share"))));
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("shareMenu")))) << shown();
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("userLink"))));
    const Sel sevenDays = AppProcess::byName(QStringLiteral("sevenDays"));
    ASSERT_TRUE(app->waitFor(sevenDays)) << shown();
    picture("share-link-lifetime");
    ASSERT_TRUE(app->click(sevenDays));
    ASSERT_TRUE(backendSays(QStringLiteral("Request POST /api/meetings/%1/share-link").arg(QRegularExpression::escape(meetingId))).hasMatch())
        << said.toStdString();
    const Sel copy = AppProcess::byName(QStringLiteral("shareCopy"));
    ASSERT_TRUE(app->waitFor(copy)) << shown();
    picture("share-link");
    ASSERT_TRUE(app->click(copy));
    ASSERT_TRUE(test::spinUntil([&] { return !app->exists(copy); })) << shown();
}

void Road::leaveTheMeeting()
{
    back();
    ASSERT_TRUE(app->waitFor(AppProcess::byText(t->recordMeeting()))) << shown();
    // The meeting's last message lies over the bottom of the next screens until it has had its few seconds.
    ASSERT_TRUE(messageGone()) << shown();
}

void Road::peopleAndTeams()
{
    // The speaker named on the transcript is one of the people, with a page of their own.
    ASSERT_TRUE(app->click(AppProcess::byTooltip(t->more())));
    ASSERT_TRUE(app->chooseFromMenu(t->menuPeople()));
    const Sel people = AppProcess::byName(QStringLiteral("people"));
    ASSERT_TRUE(app->waitFor(people)) << shown();
    ASSERT_TRUE(app->waitForText(QStringLiteral("Dana"))) << shown();
    picture("people");
    ASSERT_TRUE(app->clickRow(people, QStringLiteral("Dana")));
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("metLine")))) << shown();
    ASSERT_TRUE(app->waitForText(QStringLiteral("Weekly product sync"))) << shown();
    picture("person");
    back();
    ASSERT_TRUE(app->waitFor(people)) << shown();
    back();
    ASSERT_TRUE(app->waitFor(AppProcess::byText(t->recordMeeting()))) << shown();

    // A new team opens on its page; the meeting shared into it is listed there.
    ASSERT_TRUE(app->click(AppProcess::byTooltip(t->more())));
    ASSERT_TRUE(app->chooseFromMenu(t->menuTeams()));
    const Sel newTeam = AppProcess::byName(QStringLiteral("newTeam"));
    ASSERT_TRUE(app->waitFor(newTeam)) << shown();
    picture("teams");
    ASSERT_TRUE(app->click(newTeam));
    const Sel field = AppProcess::byName(QStringLiteral("field"));
    ASSERT_TRUE(app->waitFor(field)) << shown();
    ASSERT_TRUE(app->type(field, QStringLiteral("Product team")));
    picture("new-team");
    ASSERT_TRUE(app->click(Sel{{"name", "save"}, {"class", "QAbstractButton"}}));
    ASSERT_TRUE(backendSays(QStringLiteral("Request POST /api/teams \\{\"name\":\"Product team\"")).hasMatch()) << said.toStdString();
    const Sel share = AppProcess::byName(QStringLiteral("shareMeeting"));
    ASSERT_TRUE(app->waitFor(share)) << shown();
    ASSERT_TRUE(app->click(share));
    const Sel shareable = AppProcess::byName(QStringLiteral("shareable"));
    ASSERT_TRUE(app->waitFor(shareable)) << shown();
    picture("share-to-team");
    ASSERT_TRUE(app->clickRow(shareable, QStringLiteral("Weekly product sync")));
    ASSERT_TRUE(backendSays(QStringLiteral("Request POST /api/teams/\\S+/meetings \\{\"meeting_id\":\"%1\"\\}")
                                .arg(QRegularExpression::escape(meetingId)))
                    .hasMatch())
        << said.toStdString();
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("sharedMeetings")))) << shown();
    ASSERT_TRUE(app->waitForText(QStringLiteral("Weekly product sync"))) << shown();
    picture("team");
    back();
    ASSERT_TRUE(app->waitFor(newTeam)) << shown();
    ASSERT_TRUE(app->waitForText(QStringLiteral("Product team"))) << shown();
    back();
    ASSERT_TRUE(app->waitFor(AppProcess::byText(t->recordMeeting()))) << shown();
}

void Road::tickAndRemind()
{
    // A notification server on the session bus: reminders are offered only where notifications can show.
    test::NotificationServer notifications;
    ASSERT_TRUE(notifications.registered());

    ASSERT_TRUE(app->click(AppProcess::byTooltip(t->tasksFromAllMeetings())));
    const Sel list = AppProcess::byName(QStringLiteral("taskList"));
    ASSERT_TRUE(app->waitForText(kTask)) << shown();
    picture("tasks");

    // A tick reaches the server at once, and UNDO takes it back. Its message stays until UNDO is pressed, as long
    // as a busy machine takes to get there after the picture.
    ASSERT_TRUE(app->request({{"op", "snackbars"}, {"ms", 600'000}})["ok"].toBool());
    ASSERT_TRUE(app->clickRow(list, kTask, QStringLiteral("check")));
    const QString done = QStringLiteral("Request POST /api/meetings/%1/tasks/0/done \\{\"done\":%2\\}");
    ASSERT_TRUE(backendSays(done.arg(QRegularExpression::escape(meetingId), QStringLiteral("true"))).hasMatch()) << said.toStdString();
    const Sel undo = AppProcess::byText(t->undo());
    ASSERT_TRUE(app->waitFor(undo)) << shown();
    picture("task-done");
    ASSERT_TRUE(app->click(undo));
    ASSERT_TRUE(backendSays(done.arg(QRegularExpression::escape(meetingId), QStringLiteral("false"))).hasMatch()) << said.toStdString();
    ASSERT_TRUE(app->request({{"op", "snackbars"}})["ok"].toBool());

    // A reminder: the task's sheet, a day and a time.
    ASSERT_TRUE(app->clickRow(list, kTask));
    const Sel remind = AppProcess::byName(QStringLiteral("remind"));
    ASSERT_TRUE(app->waitFor(remind)) << shown();
    picture("task-sheet");
    ASSERT_TRUE(app->click(remind));
    ASSERT_TRUE(app->waitFor(AppProcess::byClass(QStringLiteral("toolkit::DatePickerContent")))) << shown();
    // A week ahead: the time offered is the next full hour, which late in the evening is already tomorrow's.
    ASSERT_TRUE(app->key(AppProcess::byName(QStringLiteral("qt_calendar_calendarview")), QStringLiteral("Down")));
    picture("reminder-day");
    ASSERT_TRUE(app->click(AppProcess::byRole(QStringLiteral("accept"))));
    const Sel time = AppProcess::byClass(QStringLiteral("toolkit::TimePickerContent"));
    ASSERT_TRUE(app->waitFor(time)) << shown();
    picture("reminder-time");
    ASSERT_TRUE(app->click(AppProcess::byRole(QStringLiteral("accept"))));
    ASSERT_TRUE(test::spinUntil([&] { return !app->exists(time); }));
    // The reminder is kept where the program finds it again after a restart.
    QString kept;
    ASSERT_TRUE(test::spinUntil([&] {
        QDirIterator it(dir.filePath(QStringLiteral("XDG_DATA_HOME")), {QStringLiteral("notifications.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
        if (!it.hasNext())
            return false;
        QFile file(it.next());
        kept = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        return kept.contains(kTask);
    })) << kept.toStdString() << shown();
    picture("reminder-set");

    back();
    ASSERT_TRUE(app->waitFor(AppProcess::byText(t->recordMeeting()))) << shown();
    // The message stays over home's buttons for its few seconds, as it would for a user.
    ASSERT_TRUE(messageGone()) << shown();
}

void Road::selfAndStatistics()
{
    ASSERT_TRUE(app->click(AppProcess::byTooltip(t->selfFabTooltip())));
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("talkToSelf")))) << shown();
    picture("self");
    back();
    ASSERT_TRUE(app->waitFor(AppProcess::byText(t->recordMeeting()))) << shown();

    ASSERT_TRUE(app->click(AppProcess::byTooltip(t->more())));
    ASSERT_TRUE(app->chooseFromMenu(t->menuStats()));
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("tile:0")))) << shown();
    picture("statistics");
    back();
    ASSERT_TRUE(app->waitFor(AppProcess::byText(t->recordMeeting()))) << shown();
}

void Road::settingsAndSignOut()
{
    ASSERT_TRUE(app->click(AppProcess::byTooltip(t->more())));
    ASSERT_TRUE(app->chooseFromMenu(t->menuSettings()));
    const Sel email = AppProcess::byName(QStringLiteral("tile:emailMinutes"));
    ASSERT_TRUE(app->waitFor(email)) << shown();
    picture("settings");

    // The e-mailed minutes switched off reach the account.
    ASSERT_TRUE(app->click(email));
    ASSERT_TRUE(backendSays(QStringLiteral("Request PATCH /api/me \\{.*\"ready_email_opt_out\":true")).hasMatch()) << said.toStdString();
    picture("setting-changed");

    // Signing out ends at the sign-in gate.
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("accountMenu"))));
    ASSERT_TRUE(app->chooseFromMenu(t->signOutAction()));
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("emailField")))) << shown();
    picture("signed-out");
}

TEST_F(Road, InEnglish)
{
    start(QStringLiteral("en"), {});
    if (!HasFatalFailure())
        walk();
}

TEST_F(Road, RightToLeftInArabic)
{
    start(QStringLiteral("ar"), QStringLiteral("ar-"));
    if (!HasFatalFailure())
        walk();
}

TEST_F(Road, LongWordsInGerman)
{
    start(QStringLiteral("de"), QStringLiteral("de-"));
    if (!HasFatalFailure())
        walk();
}

} // namespace
