#include "app/detail/detail_rules.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/recording/processing_progress.h"
#include "app/common/date_format.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace detail_rules {

QString lengthLabel(qint64 minutes, const AppLocalizations& l10n)
{
    if (minutes < 60)
        return l10n.durationMinutesAdj(int(minutes));
    const int hours = int(std::min<qint64>(minutes / 60, 1'000'000'000));
    const int rest = int(minutes % 60);
    return rest != 0 ? l10n.durationHoursMinutes(hours, rest) : l10n.durationHoursAdj(hours);
}

double estimatedProgress(double elapsedSec, double liveEtaSec)
{
    if (!(elapsedSec > 0))
        return 0;
    return std::min(0.95, elapsedSec / (elapsedSec + std::max(liveEtaSec, 1.0)));
}

ProcessingView processingView(const Json& meeting, std::optional<double> etaSeconds,
                              std::optional<QDateTime> etaReceivedAt, const QDateTime& openedAt, const QDateTime& now,
                              const AppLocalizations& l10n)
{
    const double duration = meeting_record::number(meeting, "duration_sec");
    const qint64 lengthSec = std::isfinite(duration) ? std::max<qint64>(0, std::llround(duration)) : 0;
    const qint64 minutes = (lengthSec + 59) / 60;
    const bool long_ = minutes > 44;
    const std::optional<QDateTime> started = meeting_record::time(meeting, "processing_started_at");
    const bool overnight = meeting_record::text(meeting, "processing_tier") == QLatin1String("later");

    ProcessingView view;
    if (overnight) {
        view.headline = l10n.queuedOvernightHeadline();
        view.body = l10n.queuedOvernightBody();
    } else if (long_) {
        view.headline = l10n.processingLongHeadline(lengthLabel(minutes, l10n));
        view.body = l10n.processingLongBody();
    } else {
        view.headline = l10n.transcribingAndWriting();
        view.body = l10n.processingShortBody();
    }
    if (started)
        view.workingMinutes = std::max<qint64>(0, started->secsTo(now) / 60);

    const double elapsed = double(started ? started->secsTo(now) : openedAt.secsTo(now));
    std::optional<double> live;
    if (etaSeconds && etaReceivedAt)
        live = processing_progress::liveEtaSec(*etaReceivedAt, *etaSeconds);
    if (!overnight)
        view.progress = live ? estimatedProgress(elapsed, *live) : processing_progress::processingProgress(lengthSec, elapsed);
    view.eta = processing_progress::etaLabel(live);
    return view;
}

std::optional<QString> templateLabel(const QString& id, const AppLocalizations& l10n)
{
    if (id == QLatin1String("sales_call"))
        return l10n.templateSalesCall();
    if (id == QLatin1String("one_on_one"))
        return l10n.templateOneOnOne();
    if (id == QLatin1String("standup"))
        return l10n.templateStandup();
    if (id == QLatin1String("client_update"))
        return l10n.templateClientUpdate();
    if (id == QLatin1String("site_visit"))
        return l10n.templateSiteVisit();
    if (id == QLatin1String("interview"))
        return l10n.templateInterview();
    return std::nullopt;
}

std::optional<QString> kindLabel(const QString& kind, const AppLocalizations& l10n)
{
    if (kind == QLatin1String("call"))
        return l10n.kindPhoneCall();
    if (kind == QLatin1String("voice note"))
        return l10n.kindVoiceNote();
    if (kind == QLatin1String("interview"))
        return l10n.templateInterview();
    return std::nullopt;
}

QString metaLine(const Json& meeting, const Json& minutes, const AppLocalizations& l10n)
{
    const std::optional<QDateTime> started = meeting_record::time(meeting, "started_at");
    if (!started)
        return {};
    QStringList parts{date_format::format(*started, QStringLiteral("EEEE d MMMM, h:mm a"), l10n.localeTag)};
    if (const std::optional<double> duration = meeting_record::optNumber(meeting, "duration_sec");
        duration && std::isfinite(*duration))
        parts << l10n.minutesShort(int(std::clamp(std::ceil(*duration / 60), 0.0, 1e9)));
    if (const auto kind = meeting_record::string(minutes, "kind"))
        if (auto label = kindLabel(*kind, l10n))
            parts << *label;
    if (meeting_record::flag(meeting, "template_auto"))
        if (const auto id = meeting_record::string(meeting, "template"))
            if (auto label = templateLabel(*id, l10n))
                parts << l10n.detectedTemplate(*label);
    return parts.join(QStringLiteral("  ·  "));
}

QString displayName(const Json& meeting, const QString& label)
{
    return meeting_record::speakerName(meeting, label).value_or(label);
}

QString previousItemLine(const Json& item)
{
    QString line = meeting_record::text(item, "task") + QStringLiteral(" — ") + meeting_record::previousStatus(item);
    if (const auto note = meeting_record::previousNote(item))
        line += QStringLiteral(" · ") + *note;
    return line;
}

QString actionSubtitle(const Json& item, const Json& meeting, const AppLocalizations& l10n)
{
    const std::optional<QString> owner = meeting_record::optText(item, "owner");
    QString line = owner ? displayName(meeting, *owner) : l10n.unassigned();
    if (const auto due = meeting_record::optText(item, "due"))
        line += QStringLiteral("  ·  ") + l10n.dueDate(*due);
    return line;
}

QString talkShareFigures(const Json& share)
{
    const double fraction = meeting_record::number(share, "share");
    const double seconds = meeting_record::number(share, "seconds");
    const auto whole = [](double v) { return std::isfinite(v) ? std::llround(std::clamp(v, -1e15, 1e15)) : 0LL; };
    return QStringLiteral("  ") + QString::number(whole(fraction * 100)) + QStringLiteral("% · ")
           + QString::number(whole(seconds / 60)) + QLatin1Char('m');
}

QString threadRowTime(const Json& item, const AppLocalizations& l10n)
{
    const std::optional<QDateTime> started = meeting_record::time(item, "started_at");
    return started ? date_format::format(*started, QStringLiteral("EEE d MMM, h:mm a"), l10n.localeTag) : QString();
}

} // namespace detail_rules

namespace detail_rules {

QColor speakerColor(const QString& label)
{
    static const QRgb palette[] = {0xFF4F46E5, 0xFF0D9488, 0xFFB45309, 0xFFBE185D, 0xFF4338CA, 0xFF15803D};
    QString digits;
    for (const QChar c : label)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    bool ok = false;
    qint64 n = digits.toLongLong(&ok);
    if (!ok)
        n = 1;
    const qint64 index = ((n - 1) % 6 + 6) % 6;
    return QColor::fromRgba(palette[index]);
}

} // namespace detail_rules
