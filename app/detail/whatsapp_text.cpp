#include "app/detail/whatsapp_text.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <QStringList>

namespace mr = meeting_record;

namespace whatsapp_text {

QString formatOwnerTasksWhatsapp(const std::function<QString(const Json& item)>& dateOf, const QString& owner,
                                 const std::vector<Json>& items)
{
    return formatOwnerTasksWhatsapp(dateOf, owner, items, *l10n::systemL10n());
}

QString formatOwnerTasksWhatsapp(const std::function<QString(const Json& item)>& dateOf, const QString& owner,
                                 const std::vector<Json>& items, const AppLocalizations& l10n)
{
    QString out = QLatin1Char('*') + l10n.actionItemsFor(owner) + QStringLiteral("*\n");
    bool any = false;
    for (const Json& item : items) {
        if (mr::flag(item, "done"))
            continue;
        any = true;
        out += QStringLiteral("• ") + mr::text(item, "task");
        const QString due = mr::text(item, "due");
        if (!due.isEmpty())
            out += l10n.whatsappDueSuffix(due);
        QStringList where;
        for (const QString& part : {mr::text(item, "meeting_title"), dateOf ? dateOf(item) : QString()})
            if (!part.isEmpty())
                where << part;
        if (!where.isEmpty())
            out += QStringLiteral("\n  _") + where.join(QStringLiteral(", ")) + QLatin1Char('_');
        out += QLatin1Char('\n');
    }
    if (!any)
        out += l10n.whatsappAllCaughtUp() + QLatin1Char('\n');
    return out + QLatin1Char('\n') + l10n.whatsappFromFooter();
}

} // namespace whatsapp_text
