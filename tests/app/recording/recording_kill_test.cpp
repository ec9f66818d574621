// test-env: pulse
#include "app/packages/aurivox/linux/aurivox_plugin.h"
#include "app/recording/drafts.h"
#include "app/recording/recording_recovery.h"
#include "app/recording/recording_files.h"
#include "aurivox/sound_feeder.h"
#include "engine/engine.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What ffprobe reads of a file: "key=value" lines of its audio stream and its format.
QMap<QString, QString> probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                                              "-show_entries", "format=duration", "-of", "default=nw=1", path});
    QMap<QString, QString> out;
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return out;
    for (const QByteArray& line : ffprobe.readAllStandardOutput().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            out.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)).trimmed());
    }
    return out;
}

// The app is killed in the middle of a recording (a child process records through the recording screen and the
// real plug-in). At the next start the interrupted recording is reported as recoverable, and what its capture had
// written is mixed into a playable draft.
TEST(RecordingKilled, TheNextStartMixesItIntoAPlayableDraft)
{
    test::pactl({"set-default-sink", "spk"});
    test::pactl({"set-default-source", "mic"});
    test::SoundFeeder feeder;
    feeder.play({{"spk", test::sine(440, 1.0), true}, {"micsrc", test::sine(1000, 1.0), true}});

    QTemporaryDir documents;
    const QString settings = documents.filePath("prefs.ini");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QDir(QCoreApplication::applicationDirPath()).filePath("recording_child"), {documents.path(), settings});
    ASSERT_TRUE(child.waitForStarted());

    QString first;
    QByteArray said;
    while (first.isEmpty()) {
        ASSERT_TRUE(child.waitForReadyRead(20000)) << "the child never started recording";
        said += child.readAllStandardOutput();
        const qsizetype at = said.indexOf("recording ");
        const qsizetype end = said.indexOf('\n', at);
        if (at >= 0 && end > at)
            first = QString::fromLocal8Bit(said.mid(at + 10, end - at - 10));
    }
    // Both tracks hold a good half second of sound (16 kHz float) before the kill.
    const QStringList tracks = recording_files::trackPaths(first);
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo(tracks[0]).size() > 40000 && QFileInfo(tracks[1]).size() > 40000; },
                                20000));
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_FALSE(QFileInfo::exists(first)) << "the segment file is only written when its capture stops";

    // The next start of the app, with the plug-in registered as the host does.
    folders::setDocumentsOverride(documents.path());
    Preferences::setInstance(std::make_shared<SettingsPreferences>(settings));
    AurivoxPlugin::registerWith(Engine::instance().pluginRegistry().registrarFor(QStringLiteral("AurivoxPlugin")));

    const std::optional<OrphanedRecording> orphan = test::await(recording_recovery::takeOrphanedRecording());
    ASSERT_TRUE(orphan);
    EXPECT_TRUE(orphan->recoverable);
    EXPECT_EQ(orphan->segments, 1);
    EXPECT_EQ(orphan->path, first);
    EXPECT_EQ(drafts::pendingDrafts(), QStringList{first});
    EXPECT_FALSE(QFileInfo::exists(tracks[0]));
    EXPECT_FALSE(QFileInfo::exists(tracks[1]));

    const QMap<QString, QString> probed = probe(first);
    EXPECT_EQ(probed.value("codec_name"), "aac");
    EXPECT_EQ(probed.value("sample_rate"), "16000");
    EXPECT_EQ(probed.value("channels"), "1");
    EXPECT_GT(probed.value("duration").toDouble(), 0.4);

    // Reported once.
    EXPECT_FALSE(test::await(recording_recovery::takeOrphanedRecording()));
    folders::setDocumentsOverride({});
    Preferences::setInstance(nullptr);
}

} // namespace
