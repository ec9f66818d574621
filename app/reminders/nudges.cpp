#include "app/reminders/nudges.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"
#include "app/reminders/notifier.h"
#include "platform/clock.h"
#include "platform/preferences.h"

#include <QCoroTimer>
#include <QTimeZone>

using namespace std::chrono_literals;

std::chrono::milliseconds Nudges::permissionDelay = 4s;

namespace {

const QString askedKey = QStringLiteral("nudge_perm_asked");
const QString keys[] = {QStringLiteral("nudge_a"), QStringLiteral("nudge_b"), QStringLiteral("nudge_c")};
// A load up to this hour still has today's 14:00 ahead with time to spare.
constexpr int lastMorningHour = 11;

QCoro::Task<bool> allowed()
{
    const bool granted = co_await Notifier::alreadyGranted();
    if (granted)
        co_return true;
    if (Preferences::instance().getBool(askedKey) == true)
        co_return false;
    // Asked once per installation, a moment after home shows rather than over the first paint.
    co_await QCoro::sleepFor(Nudges::permissionDelay);
    const bool answer = co_await Notifier::init();
    // The store is looked up again after the waits: it is the one of that moment.
    Preferences& preferences = Preferences::instance();
    preferences.setBool(askedKey, true);
    preferences.sync();
    co_return answer;
}

QCoro::Task<> planNudges(int count)
{
    const bool granted = co_await allowed();
    if (!granted)
        co_return;
    for (const QString& key : keys)
        co_await Notifier::cancel(key);
    const QDateTime now = Clock::instance().now().toTimeZone(QTimeZone::systemTimeZone());
    for (const Nudges::Planned& nudge : Nudges::plan(count, now))
        co_await Notifier::remind(nudge.key, nudge.text.title, nudge.text.body, nudge.when, WhenLate::DropIfOpened);
}

} // namespace

QCoro::Task<> Nudges::sync(int count)
{
    try {
        co_await planNudges(count);
    } catch (...) {
        // Nudges are a courtesy: home goes on without them.
    }
}

std::vector<Nudges::Text> Nudges::startPool()
{
    const auto l10n = l10n::systemL10n();
    return {{l10n->nudgeStartTitle1(), l10n->nudgeStartBody1()},
            {l10n->nudgeStartTitle2(), l10n->nudgeStartBody2()},
            {l10n->nudgeStartTitle3(), l10n->nudgeStartBody3()},
            {l10n->nudgeStartTitle4(), l10n->nudgeStartBody4()}};
}

std::vector<Nudges::Text> Nudges::comebackPool()
{
    const auto l10n = l10n::systemL10n();
    return {{l10n->nudgeComebackTitle1(), l10n->nudgeComebackBody1()},
            {l10n->nudgeComebackTitle2(), l10n->nudgeComebackBody2()}};
}

QDateTime Nudges::at2pm(const QDateTime& time)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    return QDateTime(time.toTimeZone(zone).date(), QTime(14, 0), zone);
}

std::vector<Nudges::Planned> Nudges::plan(int count, const QDateTime& now)
{
    const QDateTime local = now.toTimeZone(QTimeZone::systemTimeZone());
    const int day = local.date().day();
    // The days ahead are counted as dates, not hours: 24 or 72 hours across a night that loses or gains an hour
    // to summer time would land a late evening or an early morning on the wrong day.
    if (count != 0) {
        const auto pool = comebackPool();
        return {{keys[0], pool[std::size_t(day % 2)], at2pm(local.addDays(3))}};
    }
    const QDateTime base = at2pm(local.time().hour() <= lastMorningHour ? local : local.addDays(1));
    const auto pool = startPool();
    // Three and seven days on, at 14:00 of those days: counted in days, so a change to or from summer time
    // in between does not move the nudge to 13:00 or 15:00.
    const int daysAfterBase[] = {0, 3, 7};
    std::vector<Planned> planned;
    for (int i = 0; i < 3; ++i)
        planned.push_back({keys[i], pool[std::size_t((day + i) % 4)], at2pm(base.addDays(daysAfterBase[i]))});
    return planned;
}
