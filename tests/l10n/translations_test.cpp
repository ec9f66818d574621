#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/gen/app_localizations_messages.h"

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
// names, words the language shares with English) are cut out of both texts first.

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

} // namespace
