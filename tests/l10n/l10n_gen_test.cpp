#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Runs the built catalogue generator over small data sets written here: it must refuse anything that would
// make a catalogue answer wrongly, and say which file and message are at fault.

namespace {

const char* const kEnglish = R"json({
 "cancel": "Cancel",
 "minutesShort": {"params": [{"name": "minutes", "type": "int"}], "text": "{1} min"},
 "mightBe": {"params": [{"name": "name", "type": "text"}], "text": "Might be: {1}"},
 "nMembers": {"params": [{"name": "count", "type": "int"}], "plural": "count", "forms": {"one": "1 member", "other": "{1} members"}},
 "reminderNonePickable": {"params": [{"name": "count", "type": "int"}], "text": "Found {1} event(s)"}
})json";

struct Outcome
{
    int exitCode;
    QString out;
    QString err;
};

class Generator : public ::testing::Test
{
protected:
    void write(const QString& name, const QByteArray& content)
    {
        QFile f(data_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    Outcome run()
    {
        QProcess p;
        p.start(QStringLiteral(L10N_GEN), {QStringLiteral("--data"), data_.path(), QStringLiteral("--out"), out_.path()});
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir data_;
    QTemporaryDir out_;
};

TEST_F(Generator, RefusesDataThatWouldAnswerWrongly)
{
    struct Case
    {
        const char* what;
        const char* file;
        QByteArray content;
        const char* message; // part of the error, naming file and key
    };
    const Case cases[] = {
        {"a key English does not have", "de.json", R"({"cancelIt": "Abbrechen"})",
         "de.json: 'cancelIt' is not a message of the English catalogue"},
        {"another parameter count", "de.json",
         R"({"mightBe": {"params": [{"name": "a", "type": "text"}, {"name": "b", "type": "text"}], "text": "{1} {2}"}})",
         "de.json: 'mightBe' declares 2 parameters; English has 1"},
        {"another parameter type", "de.json",
         R"({"minutesShort": {"params": [{"name": "minutes", "type": "text"}], "text": "{1} Min."}})",
         "de.json: 'minutesShort' parameter 1 is text; English has int"},
        {"a placeholder beyond the parameters", "de.json", R"({"mightBe": "Vielleicht {2}"})",
         "de.json: 'mightBe' uses unknown placeholder {2}"},
        {"a placeholder counted from zero", "fr.json", R"({"minutesShort": "{0} min"})",
         "fr.json: 'minutesShort' uses unknown placeholder {0}"},
        {"a placeholder in a plain text", "fr.json", R"({"cancel": "Annuler {1}"})",
         "fr.json: 'cancel' uses unknown placeholder {1}"},
        {"a placeholder left out", "de.json", R"({"mightBe": "Vielleicht"})",
         "de.json: 'mightBe' leaves out {1}, which the English text places"},
        {"a count left out of every form", "ru.json", R"({"nMembers": {"forms": {"one": "участник", "other": "участников"}}})",
         "ru.json: 'nMembers' leaves out {1}, which the English text places"},
        {"a count left out of a form that English has not", "pt.json",
         R"({"reminderNonePickable": {"forms": {"one": "um evento", "other": "eventos"}}})",
         "pt.json: 'reminderNonePickable' leaves out {1}, which the English text places"},
        {"a plural without other", "ru.json", R"({"nMembers": {"forms": {"one": "{1} участник", "few": "{1} участника"}}})",
         "ru.json: 'nMembers' gives plural forms without an \"other\" form"},
        {"an unknown plural form", "ru.json", R"({"nMembers": {"forms": {"several": "x", "other": "y"}}})",
         "ru.json: 'nMembers' has unknown plural form \"several\""},
        {"an exact form that names no count", "ru.json", R"({"nMembers": {"forms": {"=one": "x", "other": "y"}}})",
         "ru.json: 'nMembers' has unknown plural form \"=one\""},
        {"an exact form with a placeholder beyond the parameters", "ru.json",
         R"({"nMembers": {"forms": {"=1": "{2}", "other": "{1}"}}})", "ru.json: 'nMembers' (=1) uses unknown placeholder {2}"},
        {"one text for a plural message", "ru.json", R"({"nMembers": "{1} участников"})",
         "ru.json: 'nMembers' is a plural message in English"},
        {"plural forms without anything to count", "pt.json", R"({"mightBe": {"forms": {"other": "{1}"}}})",
         "pt.json: 'mightBe' gives plural forms but has no single int parameter to count"},
        {"a broken file", "de.json", R"({"cancel": )", "de.json: not valid JSON"},
        {"an English plural without other", "en.json",
         R"({"nMembers": {"params": [{"name": "count", "type": "int"}], "plural": "count", "forms": {"one": "1"}}})",
         "en.json: 'nMembers' gives plural forms without an \"other\" form"},
        {"an English parameter of unknown type", "en.json",
         R"({"mightBe": {"params": [{"name": "name", "type": "string"}], "text": "{1}"}})",
         "en.json: 'mightBe': parameter \"name\" has unknown type \"string\""},
    };
    for (const auto& c : cases) {
        QDir(data_.path()).removeRecursively();
        QDir().mkpath(data_.path());
        if (QLatin1String(c.file) != QLatin1String("en.json"))
            write(QStringLiteral("en.json"), kEnglish);
        write(QLatin1String(c.file), c.content);
        const Outcome r = run();
        EXPECT_NE(r.exitCode, 0) << c.what;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << c.what << ": " << r.err.toStdString();
    }
}

TEST_F(Generator, RefusesMissingEnglishAndDivergingScriptVariants)
{
    write(QStringLiteral("de.json"), R"({"cancel": "Abbrechen"})");
    Outcome r = run();
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("en.json is missing"))) << r.err.toStdString();

    write(QStringLiteral("en.json"), kEnglish);
    write(QStringLiteral("zh.json"), R"({"cancel": "取消"})");
    write(QStringLiteral("zh_Hant.json"), R"({"cancel": "取消", "mightBe": "可能是：{1}"})");
    write(QStringLiteral("zh_Hant_TW.json"), R"({"cancel": "取消", "mightBe": "可能是 {1}"})");
    r = run();
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("zh_Hant_TW.json: 'mightBe' differs from zh_Hant.json"))) << r.err.toStdString();

    write(QStringLiteral("sr_Latn.json"), R"({"cancel": "Otkaži"})");
    write(QStringLiteral("zh_Hant_TW.json"), R"({"cancel": "取消", "mightBe": "可能是：{1}"})");
    r = run();
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("sr_Latn.json: there is no sr.json"))) << r.err.toStdString();
}

TEST_F(Generator, RefusesAGapInALocaleListedAsComplete)
{
    write(QStringLiteral("en.json"), kEnglish);
    const QByteArray wholeGerman = R"({"cancel": "Abbrechen", "minutesShort": "{1} Min.", "mightBe": "Vielleicht: {1}",
        "nMembers": {"forms": {"one": "1 Mitglied", "other": "{1} Mitglieder"}}, "reminderNonePickable": "{1} Termin(e) gefunden"})";
    write(QStringLiteral("de.json"), wholeGerman);
    write(QStringLiteral("fr.json"), R"({"cancel": "Annuler"})");
    write(QStringLiteral("complete.txt"), "# whole ones\nen de  # German too\n");
    Outcome r = run();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("de "))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("fr 4"))) << r.out.toStdString();

    QJsonObject german = QJsonDocument::fromJson(wholeGerman).object();
    german.remove(QStringLiteral("mightBe"));
    write(QStringLiteral("de.json"), QJsonDocument(german).toJson());
    r = run();
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("de.json: 'mightBe' has no text, and de is listed as complete"))) << r.err.toStdString();

    write(QStringLiteral("de.json"), wholeGerman);
    write(QStringLiteral("complete.txt"), "en de it\n");
    r = run();
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("complete.txt: there is no it.json"))) << r.err.toStdString();
}

TEST_F(Generator, FillsGapsAndCountsWhatEachLocaleLacks)
{
    write(QStringLiteral("en.json"), kEnglish);
    write(QStringLiteral("de.json"), R"({"cancel": "Abbrechen", "mightBe": "Vielleicht: {1}"})");
    write(QStringLiteral("pt.json"),
          R"({"cancel": "Cancelar", "minutesShort": "{1} min", "mightBe": "Talvez: {1}", "nMembers": {"forms": {"one": "1 membro", "other": "{1} membros"}},
              "reminderNonePickable": {"forms": {"one": "{1} evento", "other": "{1} eventos"}}})");
    const Outcome r = run();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("de 3"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("pt "))) << r.out.toStdString();

    const QDir gen(out_.filePath(QStringLiteral("app/l10n/gen")));
    for (const char* name : {"app_localizations.h", "app_localizations.cpp", "app_localizations_messages.h",
                             "app_localizations_de.h", "app_localizations_de.cpp", "app_localizations_en.cpp",
                             "app_localizations_pt.cpp"})
        EXPECT_TRUE(gen.exists(QLatin1String(name))) << name;
    QFile de(gen.filePath(QStringLiteral("app_localizations_de.cpp")));
    ASSERT_TRUE(de.open(QIODevice::ReadOnly));
    const QByteArray source = de.readAll();
    // The German class answers English where it has no text, and its own text where it has one.
    EXPECT_TRUE(source.contains("QStringLiteral(\" members\")")) << source.constData();
    EXPECT_TRUE(source.contains("QStringLiteral(\"Vielleicht: \") + name"));
    // Portuguese counts the events in forms although English does not.
    QFile pt(gen.filePath(QStringLiteral("app_localizations_pt.cpp")));
    ASSERT_TRUE(pt.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pt.readAll().contains("choosePluralForm(localeTag, count, l10n::PluralForms(One), true)"));
}

TEST_F(Generator, AnExactCountAnswersBeforeTheCategories)
{
    // "Один учасник" for 1 alone; 21, in the one category, takes the one form that writes the count.
    write(QStringLiteral("en.json"), kEnglish);
    write(QStringLiteral("uk.json"),
          R"({"nMembers": {"forms": {"=1": "Один учасник", "one": "{1} учасник", "few": "{1} учасники", "other": "{1} учасників"}}})");
    const Outcome r = run();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile uk(out_.filePath(QStringLiteral("app/l10n/gen/app_localizations_uk.cpp")));
    ASSERT_TRUE(uk.open(QIODevice::ReadOnly));
    const QByteArray source = uk.readAll();
    const qsizetype exact = source.indexOf("if (count == 1)\n        return QStringLiteral(\"\\u041E");
    const qsizetype choice = source.indexOf("choosePluralForm(localeTag, count, l10n::PluralForms(One | Few), true)");
    EXPECT_GE(exact, 0) << source.constData();
    EXPECT_GT(choice, exact) << source.constData();
}

} // namespace
