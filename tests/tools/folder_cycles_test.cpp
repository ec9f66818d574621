// The folder check of the build: tools/folder_cycles.py passes on the project's own app/ and fails, naming the
// folders and the files that close the circle, on trees made here.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <initializer_list>
#include <utility>

namespace {

struct Outcome
{
    int status = -1;
    QString errors;
};

Outcome check(const QString& appDir, const QStringList& more = {})
{
    QProcess process;
    process.start(QStringLiteral(PYTHON3),
                  QStringList{QStringLiteral(TESSALINE_SOURCE_DIR "/tools/folder_cycles.py"), appDir} + more);
    EXPECT_TRUE(process.waitForFinished(120'000)) << "the script did not finish";
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// A tree of files below app/, each with the given text.
void write(const QTemporaryDir& dir, std::initializer_list<std::pair<const char*, const char*>> files)
{
    for (const auto& [path, text] : files) {
        const QString full = dir.filePath(QString::fromUtf8(path));
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
}

TEST(FolderCycles, TheProjectsAppHasNone)
{
    const Outcome run = check(QStringLiteral(TESSALINE_SOURCE_DIR "/app"));
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
}

TEST(FolderCycles, TreesOfTheirOwn)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> files;
        int status;
        QStringList named; // what the report must say
    };
    const Case cases[] = {
        {"one way down",
         {{"shell/root.cpp", "#include \"app/home/home.h\"\n#include \"app/common/icons.h\"\n"},
          {"home/home.h", "#include \"app/common/icons.h\"\n"},
          {"common/icons.h", "#include \"app/backend/api.h\"\n"},
          {"backend/api.h", "#include <QString>\n"}},
         0,
         {}},
        {"a file including its own folder's header is no cycle",
         {{"home/home.cpp", "#include \"app/home/home.h\"\n"}, {"home/home.h", ""}},
         0,
         {}},
        {"two folders including each other",
         {{"detail/page.cpp", "#include \"app/people/chips.h\"\n"},
          {"people/chips.h", ""},
          {"people/person.cpp", "#include \"app/detail/widgets.h\"\n"},
          {"detail/widgets.h", ""}},
         1,
         {"detail -> people -> detail", "app/detail/page.cpp", "app/people/person.cpp"}},
        {"a circle through three folders, one step from a header",
         {{"settings/state.cpp", "  #  include \"app/home/state.h\"\n"},
          {"home/state.h", "#include \"app/shell/gate.h\"\n"},
          {"shell/gate.cpp", "#include \"app/settings/page.h\"\n"},
          {"shell/gate.h", ""},
          {"settings/page.h", ""}},
         1,
         {"home -> shell -> settings -> home", "app/home/state.h"}},
        {"a nested folder counts on its own",
         {{"packages/aurivox/aurivox.cpp", "#include \"app/capture/capture.h\"\n"},
          {"capture/capture.cpp", "#include \"app/packages/aurivox/aurivox.h\"\n"},
          {"capture/capture.h", ""},
          {"packages/aurivox/aurivox.h", ""}},
         1,
         {"capture -> packages/aurivox -> capture"}},
        {"an include in a comment or a system include is not read",
         {{"home/home.cpp", "// #include \"app/shell/gate.h\"\n#include <app/shell/gate.h>\n"},
          {"shell/gate.cpp", "#include \"app/home/home.h\"\n"},
          {"home/home.h", ""}},
         0,
         {}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        write(dir, c.files);
        const Outcome run = check(dir.path());
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.errors.toStdString();
        for (const QString& text : c.named)
            EXPECT_TRUE(run.errors.contains(text)) << c.name << ": says " << text.toStdString() << "\n"
                                                   << run.errors.toStdString();
    }
}

TEST(FolderCycles, TheStampIsWrittenOnlyWhenThereIsNoCycle)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    write(dir, {{"a/x.h", "#include \"app/b/y.h\"\n"}, {"b/y.h", "#include \"app/a/x.h\"\n"}});
    const QString stamp = dir.filePath(QStringLiteral("checked.stamp"));
    EXPECT_EQ(check(dir.path(), {QStringLiteral("--stamp"), stamp}).status, 1);
    EXPECT_FALSE(QFile::exists(stamp)) << "a failed check must not let the build go on as checked";

    write(dir, {{"b/y.h", ""}});
    EXPECT_EQ(check(dir.path(), {QStringLiteral("--stamp"), stamp}).status, 0);
    EXPECT_TRUE(QFile::exists(stamp));
}

} // namespace
