#include "app/common/whatsapp_text.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <QRegularExpression>
#include <QStringList>

namespace mr = meeting_record;

namespace whatsapp_text {

namespace {

const QString kUnassigned = QStringLiteral("Unassigned");

QString ownerOf(const Json& item, const Json& names)
{
    const Json* value = mr::value(item, "owner");
    return owner(value ? *value : Json(), names);
}

QString itemLine(const QString& key, const Json& item, const Json& names, const AppLocalizations& l10n)
{
    if (key != QLatin1String("action_items"))
        return QStringLiteral("• ") + mr::textForm(item);
    QString line = QStringLiteral("• ") + mr::text(item, "task");
    const QString shownOwner = ownerOf(item, names);
    if (!shownOwner.isEmpty())
        line += QStringLiteral(" — _") + shownOwner + QLatin1Char('_');
    const QString due = mr::text(item, "due");
    if (!due.isEmpty())
        line += l10n.whatsappDueSuffix(due);
    return line;
}

bool concerns(const QString& key, const Json& item, const Json& names, const QString& person)
{
    if (key != QLatin1String("action_items"))
        return mentionsPerson(mr::textForm(item), person);
    const QString shownOwner = ownerOf(item, names);
    return mentionsPerson(shownOwner, person) || mentionsPerson(mr::text(item, "task"), person);
}

} // namespace

const QStringList& sectionKeys()
{
    static const QStringList keys{QStringLiteral("summary"), QStringLiteral("key_points"), QStringLiteral("decisions"),
                                  QStringLiteral("action_items"), QStringLiteral("follow_ups")};
    return keys;
}

QString whatsappSectionLabel(const AppLocalizations& l10n, const QString& key)
{
    if (key == QLatin1String("summary"))
        return l10n.sectionSummary();
    if (key == QLatin1String("key_points"))
        return l10n.sectionKeyPoints();
    if (key == QLatin1String("decisions"))
        return l10n.sectionDecisions();
    if (key == QLatin1String("action_items"))
        return l10n.sectionActionItems();
    if (key == QLatin1String("follow_ups"))
        return l10n.sectionFollowUps();
    return key;
}

bool mentionsPerson(const QString& text, const QString& person)
{
    const QString p = person.trimmed().toLower();
    if (p.isEmpty())
        return false;
    const QString t = text.toLower();
    if (t.contains(p))
        return true;
    const QString first = p.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).value(0);
    // Counted as the reader sees characters, so a name outside the basic plane is not taken for longer.
    return first.toUcs4().size() >= 3 && t.contains(first);
}

QString owner(const Json& value, const Json& names)
{
    const QString raw = mr::textForm(value);
    if (raw.isEmpty() || raw == kUnassigned)
        return {};
    if (const Json* name = mr::value(names, raw.toStdString()))
        return mr::textForm(*name);
    return raw;
}

QStringList peopleOf(const Json& names, const Json& minutes)
{
    QStringList people;
    const auto add = [&people](const QString& candidate) {
        const QString name = candidate.trimmed();
        if (!name.isEmpty() && name != kUnassigned && !people.contains(name))
            people << name;
    };
    if (names.is_object())
        for (auto it = names.begin(); it != names.end(); ++it)
            add(mr::textForm(it.value()));
    for (const Json& item : mr::list(minutes, "action_items")) {
        const QString raw = mr::text(item, "owner");
        const Json* name = raw.isEmpty() ? nullptr : mr::value(names, raw.toStdString());
        add(name ? mr::textForm(*name) : raw);
    }
    return people;
}

QString formatMinutesWhatsapp(const QString& title, const std::optional<QString>& dateLabel, const Json& minutes,
                              const QSet<QString>& sections, const Json& names, const std::optional<QString>& person)
{
    return formatMinutesWhatsapp(title, dateLabel, minutes, sections, names, person, *l10n::systemL10n());
}

QString formatMinutesWhatsapp(const QString& title, const std::optional<QString>& dateLabel, const Json& minutes,
                              const QSet<QString>& sections, const Json& names, const std::optional<QString>& person,
                              const AppLocalizations& l10n)
{
    const bool filtered = person && !person->isEmpty();
    QString out = QLatin1Char('*') + title + QLatin1Char('*');
    if (dateLabel && !dateLabel->isEmpty())
        out += QStringLiteral(" — ") + *dateLabel;
    out += QLatin1Char('\n');
    if (filtered)
        out += l10n.whatsappForPerson(*person) + QLatin1Char('\n');
    if (sections.contains(QStringLiteral("summary"))) {
        const QString summary = mr::text(minutes, "summary").trimmed();
        if (!summary.isEmpty())
            out += QLatin1Char('\n') + summary + QLatin1Char('\n');
    }
    for (const QString& key : sectionKeys().mid(1)) {
        if (!sections.contains(key))
            continue;
        QStringList lines;
        for (const Json& item : mr::list(minutes, key.toStdString()))
            if (!filtered || concerns(key, item, names, *person))
                lines << itemLine(key, item, names, l10n);
        if (lines.isEmpty())
            continue;
        out += QStringLiteral("\n*") + whatsappSectionLabel(l10n, key) + QStringLiteral("*\n");
        for (const QString& line : lines)
            out += line + QLatin1Char('\n');
    }
    return out + QLatin1Char('\n') + l10n.whatsappMinutesFooter();
}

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
