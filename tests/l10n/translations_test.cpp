#include "l10n/gen/app_localizations.h"
#include "l10n/gen/app_localizations_messages.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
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

// The allowed phrases for a locale, its own and those for every locale, longest first so that a name is cut out
// before a shorter name inside it.
QStringList allowedPhrases(const QString& tag)
{
    QStringList phrases;
    for (const QString& file : {QStringLiteral("all"), tag}) {
        QFile f(QStringLiteral(ALLOW_DIR "/") + file + QStringLiteral(".json"));
        if (f.open(QIODevice::ReadOnly))
            phrases << QJsonDocument::fromJson(f.readAll()).object().keys();
    }
    std::sort(phrases.begin(), phrases.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return phrases;
}

QString wordPattern(const QString& words)
{
    return QStringLiteral("(?<![\\p{L}'])") + QRegularExpression::escape(words).replace(QStringLiteral("\\ "), QStringLiteral("\\s+"))
           + QStringLiteral("(?![\\p{L}'])");
}

// A text with the sample arguments ("<name>") and the allowed names cut out.
QString withoutNames(QString text, const QStringList& names)
{
    static const QRegularExpression sample(QStringLiteral("<[A-Za-z]+>"));
    text.replace(sample, QStringLiteral("|"));
    for (const QString& name : names)
        text.replace(QRegularExpression(wordPattern(name), QRegularExpression::CaseInsensitiveOption), QStringLiteral("|"));
    return text;
}

// The runs of two words in an English text; a pair is two words with only spaces between them.
QStringList englishPairs(const QString& text)
{
    static const QRegularExpression pair(QStringLiteral("(?<![A-Za-z'])(?=([A-Za-z][A-Za-z']+ +[A-Za-z][A-Za-z']+)(?![A-Za-z']))"));
    QStringList pairs;
    // The lookahead lets each word start a pair of its own.
    for (auto it = pair.globalMatch(text); it.hasNext();)
        pairs << it.next().captured(1).toLower().simplified();
    return pairs;
}

bool containsPair(const QString& text, const QString& pair)
{
    return QRegularExpression(wordPattern(pair), QRegularExpression::CaseInsensitiveOption).match(text).hasMatch();
}

TEST(Translations, FindsRunsOfTwoEnglishWordsOutsideNames)
{
    const QStringList names{QStringLiteral("Tessaline"), QStringLiteral("Google Meet")};
    EXPECT_EQ(englishPairs(withoutNames(QStringLiteral("Ask your <name> meetings now"), names)),
              (QStringList{QStringLiteral("ask your"), QStringLiteral("meetings now")}));
    EXPECT_EQ(englishPairs(QStringLiteral("Delete — forever")), QStringList{});
    EXPECT_EQ(englishPairs(withoutNames(QStringLiteral("Open Tessaline in Google  Meet"), names)), QStringList{});
    EXPECT_TRUE(containsPair(QStringLiteral("Bitte Ask  Your Team"), QStringLiteral("ask your")));
    EXPECT_FALSE(containsPair(QStringLiteral("Taskyour"), QStringLiteral("ask your")));
    EXPECT_FALSE(containsPair(QStringLiteral("Mask yourself"), QStringLiteral("ask your")));
}

TEST(Translations, CompleteLocalesLeaveNoEnglishSentence)
{
    const auto en = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")));
    for (const QString& tag : completeLocales()) {
        const auto l10n = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(tag));
        ASSERT_EQ(l10n->localeTag, tag);
        const QStringList allowed = allowedPhrases(tag);
        for (int count : {0, 1, 2, 3, 5, 11, 21, 100, 1000000}) {
            QHash<QString, QString> english;
            messages::forEachMessage(*en, count, [&](const char* key, const QString& text) { english.insert(QLatin1String(key), text); });
            messages::forEachMessage(*l10n, count, [&](const char* key, const QString& text) {
                const QString own = withoutNames(text, allowed);
                for (const QString& pair : englishPairs(withoutNames(english.value(QLatin1String(key)), allowed)))
                    EXPECT_FALSE(containsPair(own, pair)) << tag.toStdString() << " " << key << " (count " << count
                                                          << ") keeps \"" << pair.toStdString() << "\": " << text.toStdString();
            });
        }
    }
}

} // namespace
