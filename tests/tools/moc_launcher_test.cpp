// The build's moc launcher keeps what moc writes in a cache of its own: it serves an output again only while the
// header and every file that header included are as they were, and it never serves a damaged one; what it
// serves is what moc itself would write.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <string>
#include <utility>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

class MocLauncher : public ::testing::Test
{
public:
    QTemporaryDir dir;
    QString header = dir.filePath(QStringLiteral("tone.h"));
    QString included = dir.filePath(QStringLiteral("tone_signals.h"));
    QString cache = dir.filePath(QStringLiteral("cache"));
    QString log = dir.filePath(QStringLiteral("cache.log"));
    QString output = dir.filePath(QStringLiteral("out/moc_tone.cpp"));

    void SetUp() override
    {
#ifndef MOC_LAUNCHER
        GTEST_SKIP() << "the build runs moc without its launcher";
#endif
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
        // The signals come from the included header: a change there changes what moc writes.
        writeFile(included, "#define TONE_SIGNALS void started(); void stopped();\n");
        writeFile(header, "#include <QObject>\n#include \"tone_signals.h\"\n"
                          "class Tone : public QObject\n{\n    Q_OBJECT\nsignals:\n    TONE_SIGNALS\n};\n");
    }

    // Runs PROGRAM as the build runs moc, into TARGET; answers whether it succeeded.
    bool run(const QString& program, const QString& target, const QProcessEnvironment& extra = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("CCACHE_DISABLE"));
        environment.insert(QStringLiteral("TESSALINE_MOC_CACHE"), cache);
        environment.insert(QStringLiteral("TESSALINE_MOC_CACHE_LOG"), log);
        for (const QString& key : extra.keys())
            environment.insert(key, extra.value(key));
        process.setProcessEnvironment(environment);
        process.start(program, { QStringLiteral("-I") + dir.path(), QStringLiteral("-o"), target,
                                 QStringLiteral("--output-dep-file"), header });
        EXPECT_TRUE(process.waitForFinished(120'000));
        EXPECT_EQ(process.readAllStandardError(), QByteArray());
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // What moc itself writes for the files as they are now, with the launcher's output path in it.
    QByteArray mocOutput()
    {
        const QString plain = dir.filePath(QStringLiteral("plain/moc_tone.cpp"));
        EXPECT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("plain"))));
        EXPECT_TRUE(run(QStringLiteral(MOC), plain));
        return readAll(plain);
    }

    // Runs the launcher after its output is gone; answers the cache's word on it ("hit" or "miss").
    std::string launch(const QProcessEnvironment& extra = {})
    {
        QFile::remove(output);
        QFile::remove(output + QStringLiteral(".d"));
        QFile::remove(log);
        #ifdef MOC_LAUNCHER
        EXPECT_TRUE(run(QStringLiteral(MOC_LAUNCHER), output, extra));
#endif
        return QString::fromUtf8(readAll(log)).section(QLatin1Char(' '), 0, 0).toStdString();
    }
};

TEST_F(MocLauncher, ServesWhatMocWroteUntilAnIncludedHeaderChanges)
{
    const QByteArray first = mocOutput();
    ASSERT_TRUE(first.contains("stopped"));

    EXPECT_EQ(launch(), "miss");
    EXPECT_EQ(readAll(output), first);
    const QByteArray dependencies = readAll(output + QStringLiteral(".d"));
    EXPECT_TRUE(dependencies.contains(included.toUtf8())) << dependencies.toStdString();

    EXPECT_EQ(launch(), "hit");
    EXPECT_EQ(readAll(output), first);
    EXPECT_EQ(readAll(output + QStringLiteral(".d")), dependencies);

    // The header moc read through the include, not the one it was given, is edited.
    writeFile(included, "#define TONE_SIGNALS void started(); void paused(); void stopped();\n");
    const QByteArray edited = mocOutput();
    ASSERT_NE(edited, first);
    EXPECT_EQ(launch(), "miss");
    EXPECT_EQ(readAll(output), edited);
    EXPECT_TRUE(readAll(output).contains("paused"));
    EXPECT_EQ(launch(), "hit");
    EXPECT_EQ(readAll(output), edited);

    // Back as it was: the first output serves again.
    writeFile(included, "#define TONE_SIGNALS void started(); void stopped();\n");
    EXPECT_EQ(launch(), "hit");
    EXPECT_EQ(readAll(output), first);
}

TEST_F(MocLauncher, ADamagedOrUnusableCacheStillGivesMocsOutput)
{
    const QByteArray expected = mocOutput();
    EXPECT_EQ(launch(), "miss");

    // Every stored output cut short.
    int damaged = 0;
    for (const QString& sub : QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& slot : QDir(cache + "/" + sub).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& entry : QDir(cache + "/" + sub + "/" + slot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString stored = cache + "/" + sub + "/" + slot + "/" + entry + "/out";
                writeFile(stored, readAll(stored).left(40));
                ++damaged;
            }
    ASSERT_EQ(damaged, 1);
    EXPECT_EQ(launch(), "miss");
    EXPECT_EQ(readAll(output), expected);
    // The damaged one gave way to a whole one.
    EXPECT_EQ(launch(), "hit");
    EXPECT_EQ(readAll(output), expected);

    // A file where the cache's folder would be: nothing is kept, and moc's output is still there.
    ASSERT_TRUE(QDir(cache).removeRecursively());
    writeFile(cache, "not a folder");
    EXPECT_EQ(launch(), "miss");
    EXPECT_EQ(readAll(output), expected);
    EXPECT_EQ(launch(), "miss");
    EXPECT_EQ(readAll(output), expected);
}

TEST_F(MocLauncher, ACacheTurnedOffRunsMocEveryTime)
{
    const QByteArray expected = mocOutput();
    for (const auto& [name, value] : { std::pair { "CCACHE_DISABLE", "1" }, std::pair { "TESSALINE_MOC_CACHE", "off" } }) {
        SCOPED_TRACE(name);
        QProcessEnvironment off;
        off.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(launch(off), "") << "no cache was asked";
            EXPECT_EQ(readAll(output), expected);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(cache));
}

} // namespace
