#include "app/linux/calendar_plugin.h"

#include "app/linux/eds_calendar.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"

#include <QThreadPool>

#include <cmath>

#include <exception>

namespace {

const std::string unavailableCode = "no_calendar";

EncodableValue eventValue(const eds_calendar::Event& event)
{
    EncodableMap map{
        {"title", event.title},
        {"startMs", event.startMs},
        {"allDay", event.allDay},
        {"declined", event.declined},
    };
    if (event.endMs)
        map.emplace("endMs", *event.endMs);
    return EncodableValue(std::move(map));
}

std::optional<qint64> wholeArgument(const MethodCall& call, std::string_view key)
{
    const EncodableValue* value = call.arguments.find(key);
    const std::optional<double> number = value ? value->toNumber() : std::nullopt;
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return qint64(*number);
}

// Runs on the plug-in's thread.
void answer(const MethodCall& call, const MethodReply& reply)
{
    try {
        if (call.method == "hasPermission" || call.method == "requestPermission") {
            reply.success(eds_calendar::hasCalendars());
            return;
        }
        const std::optional<qint64> from = wholeArgument(call, "fromMs");
        const std::optional<qint64> to = wholeArgument(call, "toMs");
        if (!from || !to || *to < *from) {
            reply.error("bad_arguments", "events needs fromMs <= toMs in milliseconds");
            return;
        }
        EncodableList list;
        for (const eds_calendar::Event& event : eds_calendar::events(*from, *to))
            list.push_back(eventValue(event));
        reply.success(EncodableValue(std::move(list)));
    } catch (const eds_calendar::Unavailable& e) {
        reply.error(unavailableCode, e.what());
    } catch (const std::exception& e) {
        reply.error("calendar_failed", e.what());
    }
}

} // namespace

CalendarPlugin::CalendarPlugin(BinaryMessenger& messenger)
    : messenger_(&messenger), worker_(std::make_unique<QThreadPool>())
{
    worker_->setMaxThreadCount(1);
    MethodChannel(messenger, QString::fromLatin1(kChannel))
        .setMethodCallHandler([this](const MethodCall& call, MethodReply reply) {
            if (call.method != "hasPermission" && call.method != "requestPermission" && call.method != "events") {
                reply.notImplemented();
                return;
            }
            worker_->start([call, reply] { answer(call, reply); });
        });
}

CalendarPlugin::~CalendarPlugin()
{
    MethodChannel(*messenger_, QString::fromLatin1(kChannel)).setMethodCallHandler({});
    // Calls already taken still answer; their answers reach a caller that is still there.
    worker_->waitForDone();
}

CalendarPlugin& CalendarPlugin::registerWith(PluginRegistrar& registrar)
{
    auto plugin = std::make_shared<CalendarPlugin>(registrar.messenger());
    CalendarPlugin& ref = *plugin;
    registrar.addPlugin(std::move(plugin));
    return ref;
}
