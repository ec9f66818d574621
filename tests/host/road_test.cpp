// test-env: xvfb pulse keyring
// The whole road through the real program: the test backend program and tessaline run as processes of their
// own, on a real X server, a PulseAudio daemon and a keyring; the test drives the window through the program's
// remote control and plays the call and the voice into the sound server. It signs in with the code the
// backend "e-mails", records five seconds, stops, takes the options sheet, and follows the upload until the
// meeting is ready (the backend finishes it once the list has shown it processing). Pictures of each step go to TESSALINE_SCREENSHOT_DIR (docs/screenshots) when it is set.
#include "support/automation_client.h"
#include "support/tone_file.h"
#include "support/wait.h"
#include "test_backend/http_client.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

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

class Road : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        shots = qEnvironmentVariable("TESSALINE_SCREENSHOT_DIR", dir.filePath(QStringLiteral("shots")));
        QDir().mkpath(shots);

        const QString portFile = dir.filePath(QStringLiteral("port"));
        QObject::connect(&backend, &QProcess::readyReadStandardOutput, [this] { said += backend.readAllStandardOutput(); });
        backend.start(binary("tessaline-test-backend"), {QStringLiteral("--port-file"), portFile, QStringLiteral("--data-dir"),
                                                         dir.filePath(QStringLiteral("backend")),
                                                         QStringLiteral("--processing-seconds"), QStringLiteral("600")});
        ASSERT_TRUE(backend.waitForStarted());
        ASSERT_TRUE(test::spinUntil([&] { return QFileInfo(portFile).size() > 0; }));
        QFile port(portFile);
        ASSERT_TRUE(port.open(QIODevice::ReadOnly));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port.readAll());
        env.insert(QStringLiteral("TESSALINE_BACKEND_URL"), base);
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        app = std::make_unique<AppProcess>(binary("tessaline"), env, dir.path());
    }

    void TearDown() override
    {
        for (QProcess* player : players) {
            player->kill();
            player->waitForFinished();
            delete player;
        }
        app.reset();
        backend.kill();
        backend.waitForFinished();
    }

    // Keeps a picture of the window under the step's name.
    void picture(const char* name)
    {
        EXPECT_TRUE(app->grab(QDir(shots).filePath(QString::fromLatin1(name)))) << name;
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

    QTemporaryDir dir;
    QString shots;
    QProcess backend;
    QString base;
    QByteArray said;
    std::unique_ptr<AppProcess> app;
    QList<QProcess*> players;
};

TEST_F(Road, SignInRecordUploadAndTheMeetingTurnsReady)
{
    ASSERT_TRUE(app->start()) << app->output().toStdString();

    // Sign in with the code the backend "e-mails".
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("emailField")))) << app->output().toStdString();
    picture("e2e-1-signin.png");
    ASSERT_TRUE(app->type(AppProcess::byName(QStringLiteral("emailField")), kEmail));
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("sendCodeButton"))));
    const QString code = backendSays(QStringLiteral("Sign-in code for %1: (\\d{6})").arg(QRegularExpression::escape(kEmail))).captured(1);
    ASSERT_FALSE(code.isEmpty()) << said.toStdString();
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("codeField"))));
    ASSERT_TRUE(app->type(AppProcess::byName(QStringLiteral("codeField")), code));
    picture("e2e-2-code.png");
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("verifyButton"))));

    // Home asks a new user once for the language of the minutes, then shows the privacy note once.
    ASSERT_TRUE(app->waitFor(AppProcess::byClass(QStringLiteral("HomeScreen")))) << app->texts().join(QLatin1Char('|')).toStdString();
    const QJsonObject english = AppProcess::byName(QStringLiteral("language:English"));
    ASSERT_TRUE(app->waitFor(english)) << app->texts().join(QLatin1Char('|')).toStdString();
    picture("e2e-3-language.png");
    ASSERT_TRUE(app->click(english));
    const QJsonObject gotIt = AppProcess::byName(QStringLiteral("gotItButton"));
    ASSERT_TRUE(app->waitFor(gotIt)) << app->texts().join(QLatin1Char('|')).toStdString();
    picture("e2e-4-privacy.png");
    ASSERT_TRUE(app->click(gotIt));
    ASSERT_TRUE(test::spinUntil([&] { return !app->exists(gotIt) && !app->exists(english); }));
    const QJsonObject record = AppProcess::byText(QStringLiteral("Record meeting"));
    ASSERT_TRUE(app->waitFor(record));
    picture("e2e-5-home.png");

    // Record five seconds of a call and a voice.
    const QString call = dir.filePath(QStringLiteral("call.wav"));
    const QString voice = dir.filePath(QStringLiteral("voice.wav"));
    ASSERT_TRUE(test::writeTone(call, 440, 30));
    ASSERT_TRUE(test::writeTone(voice, 660, 30));
    play(call, QStringLiteral("spk"));
    play(voice, QStringLiteral("micsrc"));
    ASSERT_TRUE(app->click(record));
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("recordingScreen"))));
    ASSERT_TRUE(test::spinUntil([&] {
        const QString clock = app->request({{"op", "find"}, {"sel", AppProcess::byName(QStringLiteral("clock"))}})["text"].toString();
        return clock.endsWith(QLatin1String(":05"));
    }, 20000)) << app->output().toStdString();
    picture("e2e-6-recording.png");
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("finish"))));

    // The options before the upload.
    ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("startButton")))) << app->output().toStdString();
    picture("e2e-7-options.png");
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("startButton"))));

    // The upload reaches the backend with its audio and fields.
    const QRegularExpressionMatch upload =
        backendSays(QStringLiteral("Upload (\\S+): (\\d+) audio part\\(s\\), (\\d+) bytes in (\\S+); fields (\\S+)"));
    ASSERT_TRUE(upload.hasMatch()) << said.toStdString() << app->output().toStdString();
    const QString id = upload.captured(1);
    EXPECT_EQ(upload.captured(2), QStringLiteral("1"));
    const QStringList fields = upload.captured(5).split(QLatin1Char(','));
    for (const char* field : {"client_upload_id", "started_at", "duration_sec"})
        EXPECT_TRUE(fields.contains(QLatin1String(field))) << field << " in " << upload.captured(5).toStdString();
    const QStringList stored = QDir(upload.captured(4)).entryList({id + QStringLiteral("-*")}, QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    const QString audio = QDir(upload.captured(4)).filePath(stored.first());
    EXPECT_NEAR(audioSeconds(audio), 5.0, 1.5);
    // The call and the voice are in it: far from silence.
    EXPECT_GT(meanVolumeDb(audio), -30.0);

    // Back home the meeting is listed while it is processed, then ready with its title.
    ASSERT_TRUE(app->waitFor(AppProcess::byClass(QStringLiteral("HomeScreen"))));
    ASSERT_TRUE(app->waitForText(QStringLiteral("Processing"))) << app->texts().join(QLatin1Char('|')).toStdString();
    picture("e2e-8-processing.png");
    // Processing ends once the list has been seen with the meeting processing, so the test never races it.
    ASSERT_EQ(test::HttpClient(base).send("POST", QStringLiteral("/test/finish-processing"), "{}").status, 200);
    ASSERT_TRUE(backendSays(QStringLiteral("Meeting %1 is ready").arg(QRegularExpression::escape(id))).hasMatch());
    ASSERT_TRUE(app->waitForText(QStringLiteral("Weekly product sync"), 30000)) << app->texts().join(QLatin1Char('|')).toStdString();
    picture("e2e-9-ready.png");

    EXPECT_EQ(app->closeAndWait(), 0) << app->output().toStdString();
}

} // namespace
