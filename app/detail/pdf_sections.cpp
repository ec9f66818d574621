/*
 * Keeps one fixed list of section keys that the other functions draw on: the default choice is
 * taken from it, and the query value is written by walking it. The label lookup compares keys on
 * its own, so a key added to the list needs a branch there too.
 */
#include "app/detail/pdf_sections.h"

#include "app/l10n/gen/app_localizations.h"

namespace pdf_sections {

const QStringList& keys()
{
    static const QStringList all{QStringLiteral("summary"),      QStringLiteral("key_points"),
                                 QStringLiteral("decisions"),    QStringLiteral("notes"),
                                 QStringLiteral("action_items"), QStringLiteral("follow_ups"),
                                 QStringLiteral("transcript")};
    return all;
}

QSet<QString> defaultChoice()
{
    // Both iterators must belong to one list, which holds because keys() returns the same static
    // by reference.
    QSet<QString> chosen(keys().begin(), keys().end());
    chosen.remove(QStringLiteral("transcript"));
    return chosen;
}

QString pdfSectionsParam(const QSet<QString>& chosen)
{
    // Walking keys() gives the order a QSet lacks: {notes, summary} becomes "summary,notes", and
    // an empty choice an empty string.
    QStringList inOrder;
    for (const QString& key : keys())
        if (chosen.contains(key))
            inOrder << key;
    return inOrder.join(QLatin1Char(','));
}

QString pdfSectionLabel(const AppLocalizations& l10n, const QString& key)
{
    if (key == QLatin1String("summary"))
        return l10n.sectionSummary();
    if (key == QLatin1String("key_points"))
        return l10n.sectionKeyTakeaways();
    if (key == QLatin1String("decisions"))
        return l10n.sectionDecisions();
    if (key == QLatin1String("notes"))
        return l10n.sectionNotes();
    if (key == QLatin1String("action_items"))
        return l10n.sectionActionItems();
    if (key == QLatin1String("follow_ups"))
        return l10n.sectionFollowUps();
    if (key == QLatin1String("transcript"))
        return l10n.sectionFullTranscript();
    return key;
}

} // namespace pdf_sections
