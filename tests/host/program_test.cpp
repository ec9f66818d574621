#include "support/automation_client.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Finished
{
    int exitCode = -1;
    QString output;
};

Finished runToEnd(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted())
        return {};
    if (!test::spinUntil([&] { return p.state() == QProcess::NotRunning; }, 30000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("(did not end) ") + QString::fromUtf8(p.readAll())};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The program's environment for a start without a display or a backend of its own.
QProcessEnvironment quietEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Nothing listens there: the app starts offline.
    env.insert(QStringLiteral("TESSALINE_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
    return env;
}

// Each folder a program or library has the loader search for the libraries it needs lies in or below the file's
// own folder: a library put in the folder a program is started from (which an empty entry stands for), or in the
// folder it was built in, is never loaded.
void expectOwnFoldersOnly(const QStringList& files)
{
    static const QRegularExpression searchPath(QStringLiteral("Library r(?:un)?path: \\[([^\\]]*)\\]"));
    for (const QString& file : files) {
        const Finished dynamic = runToEnd(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
        ASSERT_EQ(dynamic.exitCode, 0) << file.toStdString();
        QStringList folders;
        for (auto match = searchPath.globalMatch(dynamic.output); match.hasNext();)
            folders << match.next().captured(1).split(u':');
        EXPECT_FALSE(folders.isEmpty()) << file.toStdString();
        for (const QString& folder : folders)
            EXPECT_TRUE(folder.startsWith(QLatin1String("$ORIGIN"))) << file.toStdString() << " searches \"" << folder.toStdString() << '"';
    }
}

TEST(BuildTree, ProgramsAndLibrariesFindLibrariesInTheirOwnFolderOnly)
{
    const QDir bin(QCoreApplication::applicationDirPath());
    QStringList files{bin.filePath(QStringLiteral("tessaline")), QCoreApplication::applicationFilePath()};
    for (const QString& name : bin.entryList({QStringLiteral("libtessaline_*.so"), QStringLiteral("libaurivox*.so")}, QDir::Files))
        files << bin.filePath(name);
    ASSERT_GE(files.size(), 10);
    expectOwnFoldersOnly(files);
}

// The App the program loads offers the host its entry and, so that they stay one in the process, the statics of
// inline functions that the libraries below it share with it (the waiting threads' pool); nothing else of its own
// is looked up by name when it is loaded. The tests' App exports everything.
TEST(BuildTree, ProgramsAppExportsItsEntryAndTheSharedStaticsOnly)
{
    const QDir bin(QCoreApplication::applicationDirPath());
    const auto defined = [&](const char* library) {
        const Finished symbols = runToEnd(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), bin.filePath(QString::fromLatin1(library))});
        EXPECT_EQ(symbols.exitCode, 0) << library;
        // "<value> <kind> <name>" a line
        QStringList names;
        for (const QString& line : symbols.output.split(u'\n', Qt::SkipEmptyParts))
            names << line.section(u' ', 2, 2).section(u'@', 0, 0);
        return names;
    };

    const QStringList program = defined("libtessaline_app.so");
    EXPECT_TRUE(program.contains(QStringLiteral("tessaline_app_main")));
    EXPECT_TRUE(program.contains(QStringLiteral("_ZZ14waitingThreadsvE7threads")));
    QStringList others;
    for (const QString& name : program) {
        if (name != QLatin1String("tessaline_app_main") && !name.startsWith(QLatin1String("_ZZ")) && !name.startsWith(QLatin1String("_ZGVZ")))
            others << name;
    }
    EXPECT_TRUE(others.isEmpty()) << others.size() << " more, among them " << others.mid(0, 5).join(u' ').toStdString();
    EXPECT_GT(defined("libtessaline_app_tests.so").size(), 10 * program.size());
}

// The program as `cmake --install` lays it out, in a prefix of this test's own.
class Installed : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        prefix = new QTemporaryDir;
        const Finished install = runToEnd(QStringLiteral(CMAKE_COMMAND),
                                {QStringLiteral("--install"), QStringLiteral(TESSALINE_BUILD_DIR), QStringLiteral("--prefix"), prefix->path()});
        installed = install.exitCode == 0;
        installLog = install.output;
    }
    static void TearDownTestSuite()
    {
        delete prefix;
        prefix = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed) << installLog.toStdString(); }

    static QString path(const QString& relative) { return QDir(prefix->path()).filePath(relative); }
    static QString libDir() { return path(QStringLiteral(TESSALINE_INSTALL_LIBDIR "/tessaline")); }

    static inline QTemporaryDir* prefix = nullptr;
    static inline bool installed = false;
    static inline QString installLog;
};

TEST_F(Installed, LaysOutTheProgramItsLibrariesAndTheDesktopEntry)
{
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("bin/tessaline"))).isExecutable());
    for (const char* library : {"libtessaline_app.so", "libtessaline_engine.so", "libtessaline_toolkit.so",
                                "libtessaline_platform.so", "libaurivox.so", "libaurivox_aac.so", "libtessaline_keychain.so",
                                "libtessaline_calendar.so", "libtessaline_player.so"})
        EXPECT_TRUE(QFile::exists(QDir(libDir()).filePath(QString::fromLatin1(library)))) << library;
    // Test tools stay in the build tree, and so does the App the tests link.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("bin/libtessaline_automation.so"))));
    EXPECT_FALSE(QFile::exists(QDir(libDir()).filePath(QStringLiteral("libtessaline_app_tests.so"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("bin/tessaline-test-backend"))));

    const QString entry = readAll(path(QStringLiteral("share/applications/tessaline.desktop")));
    EXPECT_TRUE(entry.startsWith(QLatin1String("[Desktop Entry]")));
    EXPECT_TRUE(entry.contains(QLatin1String("\nExec=tessaline %U\n")));
    EXPECT_TRUE(entry.contains(QLatin1String("\nIcon=tessaline\n")));
    EXPECT_TRUE(entry.contains(QLatin1String("x-scheme-handler/tessaline;")));
    const QString icon = readAll(path(QStringLiteral("share/icons/hicolor/scalable/apps/tessaline.svg")));
    EXPECT_TRUE(icon.contains(QLatin1String("<svg")));
}

TEST_F(Installed, FindsItsLibrariesBesideItselfOnly)
{
    QStringList files{path(QStringLiteral("bin/tessaline"))};
    for (const QString& name : QDir(libDir()).entryList({QStringLiteral("*.so")}, QDir::Files))
        files << QDir(libDir()).filePath(name);
    expectOwnFoldersOnly(files);
    const Finished version = runToEnd(path(QStringLiteral("bin/tessaline")), {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output.trimmed(), QStringLiteral("Tessaline 1.0.0"));
}

// Qt Multimedia, with the sound server's client and the codec libraries it brings, is the player module's alone:
// neither the program nor App needs it to start.
TEST_F(Installed, NeedsNoMediaLibrariesToStart)
{
    for (const QString& file : {path(QStringLiteral("bin/tessaline")), QDir(libDir()).filePath(QStringLiteral("libtessaline_app.so"))}) {
        const Finished needs = runToEnd(QStringLiteral("ldd"), {file});
        ASSERT_EQ(needs.exitCode, 0) << file.toStdString();
        EXPECT_TRUE(needs.output.contains(QLatin1String("libQt6Widgets.so"))) << needs.output.toStdString();
        for (const char* library : {"libQt6Multimedia.so", "libpulse.so"})
            EXPECT_FALSE(needs.output.contains(QLatin1String(library))) << file.toStdString() << " needs " << library;
    }
    const Finished player = runToEnd(QStringLiteral("ldd"), {QDir(libDir()).filePath(QStringLiteral("libtessaline_player.so"))});
    EXPECT_TRUE(player.output.contains(QLatin1String("libQt6Multimedia.so"))) << player.output.toStdString();
}

TEST_F(Installed, StartsWithAppInItsWindowTakesOverLaterStartsAndEndsWhenTheWindowCloses)
{
    // The remote control is never installed; this test puts it beside the installed program.
    const QString automation = path(QStringLiteral("bin/libtessaline_automation.so"));
    ASSERT_TRUE(QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libtessaline_automation.so")), automation));

    QTemporaryDir sockets;
    AppProcess first(path(QStringLiteral("bin/tessaline")), quietEnvironment(), sockets.path());
    ASSERT_TRUE(first.start()) << first.output().toStdString();

    const QJsonObject window = first.request({{"op", "window"}});
    EXPECT_EQ(window["width"].toInt(), 460);
    EXPECT_EQ(window["height"].toInt(), 900);
    EXPECT_EQ(window["minWidth"].toInt(), 380);
    EXPECT_EQ(window["minHeight"].toInt(), 600);
    // App's entry routine has put its first screen in the window.
    EXPECT_TRUE(test::spinUntil([&] { return !first.texts().isEmpty(); })) << first.output().toStdString();

    // The player's module and the media backend's plug-in, with the resampling libraries it shares with the
    // capture, are loaded on a worker thread once the window has shown its first frame, before any page plays. The capture plug-in waits
    // for the first recording; nothing uses Qt's OAuth.
    const auto mapped = [&] {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(first.process().processId()));
        return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    };
    EXPECT_TRUE(test::spinUntil([&] { return mapped().contains("libffmpegmediaplugin.so"); }, 120000))
        << "the media backend was not loaded ahead";
    EXPECT_TRUE(mapped().contains("libtessaline_player.so")) << "the player's module was not loaded ahead";
    const QByteArray loaded = mapped();
    for (const char* library : {"libaurivox.so", "libQt6NetworkAuth.so"})
        EXPECT_FALSE(loaded.contains(library)) << library << " is loaded at the start";

    // A later start hands its link to the running program and ends at once, without a window of its own.
    const Finished later = runToEnd(path(QStringLiteral("bin/tessaline")), {QStringLiteral("tessaline://record")}, quietEnvironment());
    EXPECT_EQ(later.exitCode, 0) << later.output.toStdString();
    EXPECT_EQ(first.process().state(), QProcess::Running);

    EXPECT_EQ(first.closeAndWait(), 0) << first.output().toStdString();
    QFile::remove(automation);
}

} // namespace
