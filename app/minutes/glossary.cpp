/*
 * Checks a new glossary term and builds changed copies of the list. withTerm() checks nothing
 * itself, so glossaryAddError() has to be asked first.
 */
#include "app/minutes/glossary.h"

#include "app/l10n/l10n.h"

#include "app/l10n/gen/app_localizations.h"

namespace glossary {

std::optional<QString> glossaryAddError(const QStringList& terms, const QString& text)
{
    const QString term = text.trimmed();
    const std::unique_ptr<AppLocalizations> l10n = l10n::systemL10n();
    if (term.size() < kMinTermLength)
        return l10n->glossaryTermTooShort();
    if (term.size() > kMaxTermLength)
        return l10n->glossaryTermTooLong();
    // With "Qt" listed, "QT" is refused. This runs before the limit, so a duplicate in a full list
    // is reported as a duplicate.
    const QString folded = term.toLower();
    for (const QString& listed : terms)
        if (listed.toLower() == folded)
            return l10n->glossaryAlreadyInList(term);
    if (terms.size() >= kMaxTerms)
        return l10n->glossaryLimit(kMaxTerms);
    return std::nullopt;
}

QStringList withTerm(QStringList terms, const QString& text)
{
    terms << text.trimmed();
    return terms;
}

QStringList withoutTerm(QStringList terms, const QString& term)
{
    // A term that is not listed leaves the list as it was.
    terms.removeOne(term);
    return terms;
}

} // namespace glossary
