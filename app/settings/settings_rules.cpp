#include "app/settings/settings_rules.h"

#include "app/backend/meeting_record.h"
#include "app/common/output_languages.h"
#include "app/common/date_format.h"

#include "app/l10n/gen/app_localizations.h"

#include <QStringList>

namespace mr = meeting_record;

namespace settings_rules {

bool signedIn(const std::optional<Json>& me)
{
    return me && !mr::text(*me, "auth_provider").isEmpty();
}

QString avatarLetter(const Json& me)
{
    const std::optional<QString> name = mr::optText(me, "display_name");
    const QString source = (name ? *name : mr::text(me, "email")).trimmed();
    if (source.isEmpty())
        return QStringLiteral("?");
    // A letter outside the basic plane is two UTF-16 units; it is kept whole.
    const int length = source.at(0).isHighSurrogate() && source.size() > 1 ? 2 : 1;
    return source.left(length).toUpper();
}

QString accountTitle(const Json& me, const AppLocalizations& l10n)
{
    if (const auto email = mr::optText(me, "email"))
        return *email;
    if (const auto name = mr::optText(me, "display_name"))
        return *name;
    return l10n.signedInFallback();
}

QString accountSubtitle(const Json& me, const AppLocalizations& l10n)
{
    QString provider = mr::text(me, "auth_provider");
    if (!provider.isEmpty())
        provider[0] = provider[0].toUpper();
    return l10n.signedInWith(provider);
}

QString languageSubtitle(const QString& language, const AppLocalizations& l10n)
{
    return l10n.myLanguageSubtitle(language == output_languages::kOriginalLanguage ? l10n.originalLanguage() : language);
}

QString letterheadSubtitle(const Json& me, const AppLocalizations& l10n)
{
    const QString name = mr::text(me, "brand_name");
    if (name.isEmpty())
        return l10n.letterheadTileSubtitle();
    QStringList parts{name};
    if (mr::flag(me, "brand_logo"))
        parts << l10n.letterheadLogoWord();
    if (!mr::text(me, "brand_color").isEmpty())
        parts << l10n.letterheadColorWord();
    return parts.join(QStringLiteral(" · "));
}

QString reminderSubtitle(bool on, const std::optional<Json>& status, const AppLocalizations& l10n, const QDateTime& now)
{
    if (!on)
        return l10n.reminderSubtitleOff();
    const QString state = status ? mr::text(*status, "state") : QString();
    if (state == QLatin1String("no_calendar"))
        return l10n.reminderNoCalendar();
    if (state == QLatin1String("no_notif"))
        return l10n.reminderNoNotif();
    if (state == QLatin1String("no_events"))
        return l10n.reminderNoEvents();
    if (state == QLatin1String("none_pickable"))
        return l10n.reminderNonePickable(int(mr::wholeNumber(*status, "found").value_or(0)));
    if (state != QLatin1String("scheduled"))
        return l10n.reminderOnDefault();

    const QString title = mr::text(*status, "title", l10n.meetingFallbackTitle());
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(mr::wholeNumber(*status, "startMs").value_or(0)).toLocalTime();
    QString when = date_format::format(start, QStringLiteral("h:mm a"), l10n.localeTag);
    if (start.date() != now.toLocalTime().date())
        when = date_format::format(start, QStringLiteral("E"), l10n.localeTag) + QLatin1Char(' ') + when;
    QString text = l10n.reminderNext(title.isEmpty() ? l10n.meetingFallbackTitle() : title, when);
    const qint64 count = mr::wholeNumber(*status, "count").value_or(1);
    if (count >= 2)
        text += l10n.reminderNextMore(int(count - 1));
    return text;
}

QStringList glossary(const std::optional<Json>& me)
{
    return me ? mr::texts(*me, "glossary") : QStringList();
}

} // namespace settings_rules
