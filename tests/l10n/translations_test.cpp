#include "app/detail/detail_rules.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/gen/app_localizations_messages.h"
#include "app/l10n/l10n.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

// A locale listed as complete must speak its own language everywhere: no message may answer with a run of two
// English words from the English text of that message. Names on the allow-list (the product, brands, sample
// names, words the language shares with English) are cut out of both texts first. Texts built from two messages
// read whole, and Malayalam keeps its texts as given.

namespace {

namespace messages = app_localizations::messages;

QStringList completeLocales()
{
    QFile f(QStringLiteral(L10N_DATA_DIR "/complete.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList tags;
    for (QString line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        line = line.section(u'#', 0, 0);
        for (const QString& tag : line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            if (tag != QLatin1String("en"))
                tags << tag;
    }
    return tags;
}

// The allowed phrases for a locale, its own and those for every locale, as one pattern that matches any of them
// as whole words, longest first so that a name is cut out before a shorter name inside it.
QRegularExpression allowedNames(const QString& tag)
{
    QStringList phrases;
    for (const QString& file : {QStringLiteral("all"), tag}) {
        QFile f(QStringLiteral(ALLOW_DIR "/") + file + QStringLiteral(".json"));
        if (f.open(QIODevice::ReadOnly))
            phrases << QJsonDocument::fromJson(f.readAll()).object().keys();
    }
    std::sort(phrases.begin(), phrases.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (QString& p : phrases)
        p = QRegularExpression::escape(p).replace(QStringLiteral("\\ "), QStringLiteral("\\s+"));
    // The sample arguments ("<name>") go too.
    phrases << QStringLiteral("<[A-Za-z]+>");
    return QRegularExpression(QStringLiteral("(?<![\\p{L}'])(?:") + phrases.join(u'|') + QStringLiteral(")(?![\\p{L}'])"),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

bool isEnglishWord(QStringView word)
{
    return word.size() >= 2 && std::all_of(word.begin(), word.end(), [](QChar c) {
               return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'\'';
           }) && word.front() != u'\'';
}

// The runs of two words in a text, lower-cased, once the names are cut out; a word is a run of letters (and
// apostrophes), a pair two words with only spaces between them. With `englishOnly`, both words are English
// (Latin letters, two or more).
QSet<QString> wordPairs(QString text, const QRegularExpression& names, bool englishOnly)
{
    text.replace(names, QStringLiteral("|"));
    QSet<QString> pairs;
    QStringView previous;
    bool spacesOnly = false;
    for (qsizetype i = 0; i < text.size();) {
        const auto isWordChar = [&](qsizetype k) { return text[k].isLetter() || text[k].isMark() || text[k] == u'\''; };
        if (!isWordChar(i)) {
            spacesOnly = spacesOnly && text[i].isSpace();
            ++i;
            continue;
        }
        const qsizetype begin = i;
        while (i < text.size() && isWordChar(i))
            ++i;
        const QStringView word = QStringView(text).mid(begin, i - begin);
        const bool counts = !englishOnly || isEnglishWord(word);
        if (counts && !previous.isEmpty() && spacesOnly)
            pairs.insert((previous.toString() + u' ' + word.toString()).toLower());
        previous = counts ? word : QStringView();
        spacesOnly = true;
    }
    return pairs;
}

TEST(Translations, FindsRunsOfTwoEnglishWordsOutsideNames)
{
    const QRegularExpression names(QStringLiteral("(?<![\\p{L}'])(?:Google\\s+Meet|Tessaline|<[A-Za-z]+>)(?![\\p{L}'])"),
                                   QRegularExpression::CaseInsensitiveOption);
    const auto english = [&](const char* text) { return wordPairs(QString::fromUtf8(text), names, true); };
    const auto any = [&](const char* text) { return wordPairs(QString::fromUtf8(text), names, false); };
    EXPECT_EQ(english("Ask your <name> meetings now"), (QSet<QString>{QStringLiteral("ask your"), QStringLiteral("meetings now")}));
    EXPECT_EQ(english("Delete — forever, café time"), QSet<QString>{});
    EXPECT_EQ(english("Open Tessaline in Google  Meet"), QSet<QString>{});
    EXPECT_TRUE(any("Bitte Ask  Your Team").contains(QStringLiteral("ask your")));
    EXPECT_FALSE(any("Taskyour").contains(QStringLiteral("ask your")));
    EXPECT_FALSE(any("Mask yourself").contains(QStringLiteral("ask your")));
    EXPECT_TRUE(any("Сохранить meeting notes").contains(QStringLiteral("meeting notes")));
}

TEST(Translations, CompleteLocalesLeaveNoEnglishSentence)
{
    const QStringList tags = completeLocales();
    ASSERT_FALSE(tags.isEmpty());
    const auto en = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")));
    for (const QString& tag : tags) {
        const auto l10n = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(tag));
        ASSERT_EQ(l10n->localeTag, tag);
        const QRegularExpression names = allowedNames(tag);
        for (int count : {0, 1, 2, 3, 5, 11, 21, 100, 1000000}) {
            QHash<QString, QString> english;
            messages::forEachMessage(*en, count, [&](const char* key, const QString& text) { english.insert(QLatin1String(key), text); });
            messages::forEachMessage(*l10n, count, [&](const char* key, const QString& text) {
                const QSet<QString> own = wordPairs(text, names, false);
                for (const QString& pair : wordPairs(english.value(QLatin1String(key)), names, true))
                    EXPECT_FALSE(own.contains(pair)) << tag.toStdString() << " " << key << " (count " << count << ") keeps \""
                                                     << pair.toStdString() << "\": " << text.toStdString();
            });
        }
    }
}

// The words of a text: runs between spaces, with brackets and punctuation cut off their ends.
QStringList words(const QString& text)
{
    const auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c.isMark(); };
    QStringList out;
    for (QString w : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        while (!w.isEmpty() && !isWordChar(w.front()))
            w.remove(0, 1);
        while (!w.isEmpty() && !isWordChar(w.back()))
            w.chop(1);
        if (!w.isEmpty())
            out << w;
    }
    return out;
}

// A word said twice in a row, or a short particle after a word that already ends in it ("de de 45 minuts",
// "45-मिनिटांचे चे").
QString repeatedWord(const QString& text)
{
    const QStringList w = words(text);
    for (qsizetype i = 1; i < w.size(); ++i) {
        const QString& a = w[i - 1];
        const QString& b = w[i];
        const bool particle = b.size() <= 3 && a.size() > b.size() && a.endsWith(b)
                              && std::none_of(b.begin(), b.end(), [](QChar c) { return c.isDigit(); });
        if (a.compare(b, Qt::CaseInsensitive) == 0 || particle)
            return a + u' ' + b;
    }
    return {};
}

TEST(Translations, FindsWordsAndParticlesSaidTwice)
{
    EXPECT_EQ(repeatedWord(QStringLiteral("Processant la gravació de de 45 minuts")), QStringLiteral("de de"));
    EXPECT_EQ(repeatedWord(QStringLiteral("(De) de 2 h")), QStringLiteral("De de"));
    EXPECT_EQ(repeatedWord(QStringLiteral("तुमचे 45-मिनिटांचे चे रेकॉर्डिंग")), QStringLiteral("45-मिनिटांचे चे"));
    EXPECT_EQ(repeatedWord(QStringLiteral("Traitement de votre enregistrement de 1 h 30 min")), QString());
    EXPECT_EQ(repeatedWord(QStringLiteral("12 2 h")), QString());
}

// The headline of a recording still being processed names its length: the length's words are made by one
// message and set into another, so each language must read whole for minutes, hours and minutes, and hours.
TEST(Translations, LongRecordingHeadlineReadsWholeInEveryLocale)
{
    // Faults of the kind the two texts make together, where they are not a word said twice.
    struct Fault
    {
        const char* tag;
        const char* pattern;
    };
    const Fault faults[] = {
        {"de", "\\w(?:ig-|\\.-)\\w"},             // "45-minütig-Aufnahme", "30 Min.-Aufnahme"
        {"da", "på \\d+-\\w+s\\b"},               // "på 45-minutters": a compound's first half
        {"nb", "på \\d+-\\w+s\\b"},
        {"tr", "l[ıi]k süreli"},                    // "45 dakikalık süreli": the length said twice
        {"mr", "(?<!\\S)चे(?!\\S)"},                // the genitive particle standing alone
        {"fil", "[aeiou] na\\b"},                   // "minuto na": after a vowel the link is -ng
        {"cs", "nahrávka \\(\\d+\\w+ý\\)"},           // a masculine length for a feminine recording
        {"hr", "snimke \\(\\d+-\\w+i\\)"},
        {"hu", "perc felvétel"},                    // "30 perc felvétel": a length that is no adjective
        {"ro", "(?<!\\d)[2-9]\\d minute"},           // from twenty on, minutes take "de"
        {"he", "\\(של "},                           // "שלך (של": the particle the headline already has
        {"ar", "\\(2 ساعة\\)"},                     // two hours are a dual
    };
    for (const l10n::Locale& locale : l10n::supportedLocales()) {
        const auto l10n = app_localizations::lookupAppLocalizations(locale);
        for (qint64 minutes : {45, 90, 120}) {
            const QString headline = l10n->processingLongHeadline(detail_rules::lengthLabel(minutes, *l10n));
            const std::string where = l10n->localeTag.toStdString() + " " + std::to_string(minutes) + " min: " + headline.toStdString();
            EXPECT_EQ(repeatedWord(headline), QString()) << where;
            for (const Fault& f : faults)
                if (l10n->localeTag == QLatin1String(f.tag))
                    EXPECT_FALSE(headline.contains(QRegularExpression(QString::fromUtf8(f.pattern),
                                                                      QRegularExpression::UseUnicodePropertiesOption)))
                        << where << " (" << f.pattern << ")";
        }
    }
}

// Malayalam answers its given texts code point for code point: a zero-width non-joiner (U+200C) stands where a
// given text has one ("അപ്\u200Cഡേറ്റ്") and nowhere else ("ട്രാൻസ്ക്രിപ്റ്റ്"), however the same word is
// written in other messages.
TEST(Translations, MalayalamAnswersItsGivenTexts)
{
    const auto ml = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("ml")));
    const struct
    {
        QString text;
        QString given;
    } cases[] = {
        {ml->addMeetingBody(QStringLiteral("X")),
         QStringLiteral("X\nനിങ്ങൾക്ക് മിനിറ്റ്സും ട്രാൻസ്ക്രിപ്റ്റും ലഭിക്കും. തികച്ചും സൗജന്യം — നിങ്ങളുടെ മിനിറ്റുകൾ ഒന്നും ഉപയോഗിക്കില്ല.")},
        {ml->couldNotFetchTranscript(),
         QStringLiteral("ട്രാൻസ്ക്രിപ്റ്റ് ലഭ്യമാക്കാൻ കഴിഞ്ഞില്ല.")},
        {ml->createTeamFirst(),
         QStringLiteral("ആദ്യം ഒരു ടീം ഉണ്ടാക്കുക — ഹോം സ്ക്രീനിലെ Teams കാണുക.")},
        {ml->emptyBody(),
         QStringLiteral("ഫോൺ മേശപ്പുറത്ത് വെച്ച് റെക്കോർഡ് ടാപ്പ് ചെയ്യുക.\nസ്പീക്കർ തിരിച്ചുള്ള ട്രാൻസ്ക്രിപ്റ്റ്, സംഗ്രഹം,\nആക്ഷൻ ഐറ്റങ്ങൾ, പങ്കിടാവുന്ന PDF എന്നിവ ലഭിക്കും.")},
        {ml->exportPdfs(),
         QStringLiteral("PDF-കൾ എക്സ്പോർട്ട് ചെയ്യുക")},
        {ml->fixTermSubtitle(),
         QStringLiteral("റെക്കോർഡിംഗിൽ തെറ്റായി കേട്ട പേരുകൾ എല്ലായിടത്തും — സംഗ്രഹം, ടാസ്ക്കുകൾ, ട്രാൻസ്ക്രിപ്റ്റ്, PDF — തിരുത്തപ്പെടുകയും ഭാവിയിലെ മീറ്റിംഗുകൾക്കായി ഓർത്തു വയ്ക്കുകയും ചെയ്യും.")},
        {ml->localMeetingBanner(),
         QStringLiteral("ഈ മീറ്റിംഗ് ഈ ഫോണിൽ മാത്രമാണ് ഉള്ളത് — ക്ലൗഡ് കോപ്പി മായ്ക്കപ്പെട്ടു. ടെക്സ്റ്റായി പങ്കിടുന്നത് തുടർന്നും പ്രവർത്തിക്കും.")},
        {ml->noLikelyMishearings(),
         QStringLiteral("തെറ്റായി കേട്ട വാക്കുകളൊന്നും കണ്ടെത്താനായില്ല — മുകളിൽ തെറ്റായ ടെക്സ്റ്റ് നേരിട്ട് ടൈപ്പ് ചെയ്യുക.")},
        {ml->onlyOnThisDeviceConfirmBody(),
         QStringLiteral("മീറ്റിംഗിന്റെ മിനിറ്റ്സ് തയ്യാറായിക്കഴിഞ്ഞാൽ, അത് ഈ ഫോണിലേക്ക് മാറ്റുകയും ക്ലൗഡ് കോപ്പി മായ്ക്കപ്പെടുകയും ചെയ്യും. ഇത് നിങ്ങളുടെ മറ്റ് ഉപകരണങ്ങളിലോ മറ്റെവിടെയെങ്കിലും സൈൻ ഇൻ ചെയ്താലോ കാണാനാകില്ല. ഈ ഫോൺ നഷ്ടപ്പെടുകയോ ആപ്പ് ഇല്ലാതാക്കുകയോ ചെയ്താൽ, ആ മീറ്റിംഗുകൾ നഷ്ടപ്പെടും — ബാക്കപ്പ് ഉണ്ടായിരിക്കില്ല. നിങ്ങൾക്ക് ടെക്സ്റ്റ് തുടർന്നും പങ്കിടാം.")},
        {ml->privacyPoint2Body(),
         QStringLiteral("റെക്കോർഡിംഗുകൾ എൻക്രിപ്റ്റ് ചെയ്താണ് അയക്കുന്നത്. ട്രാൻസ്ക്രിപ്റ്റും മിനിറ്റ്സും തയ്യാറാക്കാൻ മാത്രമേ അവ ഉപയോഗിക്കൂ. നിങ്ങളുടെ ഡാറ്റ ഒരിക്കലും വിൽക്കുകയോ പരസ്യങ്ങൾക്കായി ഉപയോഗിക്കുകയോ ഇല്ല.")},
        {ml->privacyPoint3Body(),
         QStringLiteral("ഒരു മീറ്റിംഗ് ഡിലീറ്റ് ചെയ്താൽ റെക്കോർഡിംഗ്, ട്രാൻസ്ക്രിപ്റ്റ്, മിനിറ്റ്സ്, PDF എന്നിവയെല്ലാം സെർവറുകളിൽ നിന്ന് പൂർണ്ണമായി നീക്കം ചെയ്യപ്പെടും.")},
        {ml->processingLongBody(),
         QStringLiteral("ഒരു നീണ്ട മീറ്റിംഗ് ട്രാൻസ്ക്രൈബ് ചെയ്യാനും സംഗ്രഹിക്കാനും ഏതാനും മിനിറ്റുകൾ എടുക്കും. നിങ്ങൾക്ക് ആപ്പ് ക്ലോസ് ചെയ്യാം — പ്രോസസ്സിംഗ് തുടരുന്നതാണ്, നിങ്ങൾ തിരികെ വരുമ്പോഴേക്കും തയ്യാറാകും. നിങ്ങളുടെ റെക്കോർഡിംഗ് സുരക്ഷിതമാണ്.")},
        {ml->queuedOvernightBody(),
         QStringLiteral("ഇത് രാത്രിയിൽ പ്രോസസ്സ് ചെയ്യാൻ നിങ്ങൾ തിരഞ്ഞെടുത്തു, അതിനാൽ കുറഞ്ഞ മിനിറ്റുകൾ മാത്രമേ ചെലവാകൂ. രാവിലെയോടെ ട്രാൻസ്ക്രിപ്റ്റും സംഗ്രഹവും തയ്യാറാകും — ആപ്പ് തുറന്നുവെക്കേണ്ടതില്ല, നിങ്ങളുടെ റെക്കോർഡിംഗ് സുരക്ഷിതമാണ്.")},
        {ml->recordingNoLongerStored(),
         QStringLiteral("റെക്കോർഡിംഗ് ഇനി സൂക്ഷിക്കില്ല — ട്രാൻസ്ക്രിപ്റ്റും മിനിറ്റ്സും സൂക്ഷിച്ചിരിക്കുന്നു.")},
        {ml->replacedInPlaces(1),
         QStringLiteral("1 ഇടത്ത് മാറ്റിസ്ഥാപിച്ചു — ട്രാൻസ്ക്രിപ്റ്റ്, മിനിറ്റ്സ്, PDF എന്നിവയെല്ലാം അപ്\u200Cഡേറ്റ് ചെയ്തു.")},
        {ml->replacedInPlaces(3),
         QStringLiteral("3 ഇടങ്ങളിൽ മാറ്റിസ്ഥാപിച്ചു — ട്രാൻസ്ക്രിപ്റ്റ്, മിനിറ്റ്സ്, PDF എന്നിവയെല്ലാം അപ്\u200Cഡേറ്റ് ചെയ്തു.")},
        {ml->searchEverythingHint(),
         QStringLiteral("മീറ്റിംഗുകൾ, മിനിറ്റുകൾ, ട്രാൻസ്ക്രിപ്റ്റുകൾ എന്നിവ തിരയുക…")},
        {ml->sectionFullTranscript(),
         QStringLiteral("പൂർണ്ണ ട്രാൻസ്ക്രിപ്റ്റ്")},
        {ml->selfWidgetPromoIos(),
         QStringLiteral("നിങ്ങളുടെ ഹോം സ്ക്രീനിൽ Self നോട്ട് വിജറ്റ് ചേർക്കൂ:\n\n1. ഹോം സ്ക്രീനിലെ ഒഴിഞ്ഞ സ്ഥലത്ത് അമർത്തിപ്പിടിക്കുക\n2. + (മുകളിൽ ഇടത്) ടാപ്പ് ചെയ്ത് “Tessaline” എന്ന് തിരയുക\n3. Self നോട്ട് വിജറ്റിലേക്ക് സ്വൈപ്പ് ചെയ്ത് ചേർക്കുക — റൗണ്ട് വിജറ്റ് ലോക്ക് സ്ക്രീനിലും ഇതേപോലെ ഉപയോഗിക്കാം")},
        {ml->tabTranscript(),
         QStringLiteral("ട്രാൻസ്ക്രിപ്റ്റ്")},
        {ml->transcriptSubject(QStringLiteral("Q3")),
         QStringLiteral("Q3 — ട്രാൻസ്ക്രിപ്റ്റ്")},
        {ml->bookmark(),
         QStringLiteral("ബുക്ക്\u200Cമാർക്ക്")},
        {ml->shareAsText(),
         QStringLiteral("ടെക്\u200Cസ്\u200Cറ്റായി പങ്കിടുക")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.given);
}

} // namespace
