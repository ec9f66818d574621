#include "app/settings/stats_screen_state.h"

#include "app/backend/api.h"
#include "app/common/app_l10n.h"
#include "app/common/screen_factory.h"
#include "app/common/screen_host.h"
#include "platform/clock.h"

#include "app/l10n/gen/app_localizations.h"

#include <QPointer>

StatsScreenState::StatsScreenState(std::unique_ptr<ScreenHost> host, QObject* parent)
    : QObject(parent), host_(std::move(host))
{
}

StatsScreenState::~StatsScreenState() = default;

QDate StatsScreenState::today() const
{
    return Clock::instance().now().toLocalTime().date();
}

QCoro::Task<> StatsScreenState::load()
{
    QPointer self(this);
    const quint64 ticket = loads_.ask();
    try {
        Json answer = co_await Api::instance().getStats();
        if (!self || !loads_.mayShow(ticket))
            co_return;
        loads_.shown(ticket);
        stats_ = std::move(answer);
        error_.reset();
    } catch (...) {
        if (!self)
            co_return;
        error_ = app_l10n::current().couldNotLoadStats();
    }
    emit changed();
}

QCoro::Task<> StatsScreenState::openSettings()
{
    QPointer self(this);
    if (!host_->shown())
        co_return;
    toolkit::Page* settings = screens().settings();
    co_await host_->push(settings);
    if (self)
        co_await load();
}
