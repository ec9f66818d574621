#pragma once

#include "app/common/load_order.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ScreenHost;

// What the statistics screen shows: the backend's figures, or the error of a load that failed before any came.
// See app/common/screen_factory.h for the shape every screen has.
class StatsScreenState final : public QObject
{
    Q_OBJECT
public:
    // `host`: the page's side, over which the settings screen is pushed.
    StatsScreenState(std::unique_ptr<ScreenHost> host, QObject* parent = nullptr);
    ~StatsScreenState() override;

    const std::optional<Json>& stats() const { return stats_; }
    const std::optional<QString>& error() const { return error_; }
    // Today in the device's zone, from the app's clock: the journal's last day.
    QDate today() const;

    // Asks for the figures; a failure sets the error text and keeps the figures shown. An answer older than the
    // figures shown changes nothing.
    QCoro::Task<> load();
    // The settings screen over the page; the figures are loaded again when it closes.
    QCoro::Task<> openSettings();

signals:
    void changed();

private:
    std::unique_ptr<ScreenHost> host_;
    // Loads overlap (the first one, a pull, the one after Settings closed): the answer of a load asked before the
    // one shown holds older figures.
    LoadOrder loads_;
    std::optional<Json> stats_;
    std::optional<QString> error_;
};
