// GLib's headers name struct members "signals", which Qt defines as a keyword: they come first.
#include <libecal/libecal.h>

#include "app/linux/eds_calendar.h"

#include <QByteArray>
#include <QDebug>
#include <QSet>
#include <QTimeZone>

#include <cmath>

namespace eds_calendar {

namespace {

// Calendars of online accounts are read from the copy the service keeps, without waiting for the account to
// come online: the reminders are planned again at every home load anyway.
constexpr guint32 noWait = guint32(-1);

template <typename T>
struct Ref
{
    T* p = nullptr;
    Ref() = default;
    explicit Ref(T* owned) : p(owned) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

struct Error
{
    GError* e = nullptr;
    ~Error() { g_clear_error(&e); }
    QString text() const { return e ? QString::fromUtf8(e->message) : QStringLiteral("unknown error"); }
};

struct SourceList
{
    GList* list = nullptr;
    ~SourceList() { g_list_free_full(list, g_object_unref); }
};

// The calls of one request run in a main context of their own on the calling thread, so the registry's and
// the clients' signals are never delivered on the UI thread, whose loop iterates GLib's default context.
class OwnContext
{
public:
    OwnContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~OwnContext()
    {
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;

private:
    GMainContext* context_;
};

Ref<ESourceRegistry> connectRegistry()
{
    Error error;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error.e);
    if (!registry)
        throw Unavailable("calendar service not reachable: " + error.text().toStdString());
    return Ref<ESourceRegistry>(registry);
}

QString normalAddress(const char* value)
{
    QString address = QString::fromUtf8(value).trimmed();
    if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        address = address.mid(7);
    return address.trimmed().toLower();
}

// The addresses under which the user is invited: every mail identity of the desktop's accounts with its
// aliases. Calendars add their own account's address (see calendarAddresses).
QSet<QString> identityAddresses(ESourceRegistry* registry)
{
    QSet<QString> addresses;
    SourceList identities{e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_MAIL_IDENTITY)};
    for (GList* item = identities.list; item; item = item->next) {
        auto* identity = static_cast<ESourceMailIdentity*>(
            e_source_get_extension(E_SOURCE(item->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
        gchar* address = e_source_mail_identity_dup_address(identity);
        if (address && *address)
            addresses.insert(normalAddress(address));
        g_free(address);
        GHashTable* aliases = e_source_mail_identity_get_aliases_as_hash_table(identity);
        if (aliases) {
            GHashTableIter iter;
            gpointer key = nullptr;
            g_hash_table_iter_init(&iter, aliases);
            while (g_hash_table_iter_next(&iter, &key, nullptr))
                addresses.insert(normalAddress(static_cast<const char*>(key)));
            g_hash_table_unref(aliases);
        }
    }
    addresses.remove(QString());
    return addresses;
}

QSet<QString> calendarAddresses(ESource* source, ECalClient* client)
{
    QSet<QString> addresses;
    gchar* value = nullptr;
    if (e_client_get_backend_property_sync(E_CLIENT(client), E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, &value,
                                           nullptr, nullptr) &&
        value)
        addresses.insert(normalAddress(value));
    g_free(value);
    if (e_source_has_extension(source, E_SOURCE_EXTENSION_WEBDAV_BACKEND)) {
        auto* webdav =
            static_cast<ESourceWebdav*>(e_source_get_extension(source, E_SOURCE_EXTENSION_WEBDAV_BACKEND));
        gchar* email = e_source_webdav_dup_email_address(webdav);
        if (email)
            addresses.insert(normalAddress(email));
        g_free(email);
    }
    addresses.remove(QString());
    return addresses;
}

bool shown(ESource* source)
{
    auto* calendar = static_cast<ESourceSelectable*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
    if (!e_source_selectable_get_selected(calendar))
        return false;
    // The birthdays of the address book: all-day by nature, and reading them would wake the address book.
    const gchar* backend = e_source_backend_get_backend_name(E_SOURCE_BACKEND(calendar));
    return g_strcmp0(backend, "contacts") != 0;
}

ICalTimezone* deviceZone()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    ICalTimezone* zone = id.isEmpty() ? nullptr : i_cal_timezone_get_builtin_timezone(id.constData());
    return zone ? zone : i_cal_timezone_get_utc_timezone();
}

qint64 epochMs(const ICalTime* time, ICalTimezone* fallback)
{
    ICalTimezone* zone = nullptr;
    if (i_cal_time_is_utc(time))
        zone = i_cal_timezone_get_utc_timezone();
    else if (!i_cal_time_is_date(time))
        zone = i_cal_time_get_timezone(time);
    // Dates and floating times are the device's own wall clock.
    return qint64(i_cal_time_as_timet_with_zone(time, zone ? zone : fallback)) * 1000;
}

bool declinedBy(ICalComponent* component, const QSet<QString>& addresses)
{
    if (addresses.isEmpty())
        return false;
    for (ICalProperty* attendee = i_cal_component_get_first_property(component, I_CAL_ATTENDEE_PROPERTY); attendee;
         attendee = i_cal_component_get_next_property(component, I_CAL_ATTENDEE_PROPERTY)) {
        const Ref<ICalProperty> owned(attendee);
        if (!addresses.contains(normalAddress(i_cal_property_get_attendee(attendee))))
            continue;
        const Ref<ICalParameter> partstat(i_cal_property_get_first_parameter(attendee, I_CAL_PARTSTAT_PARAMETER));
        return partstat && i_cal_parameter_get_partstat(partstat.get()) == I_CAL_PARTSTAT_DECLINED;
    }
    return false;
}

struct Collector
{
    ICalTimezone* zone;
    QSet<QString> addresses;
    std::vector<Event>* events;
};

gboolean collect(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data, GCancellable*, GError**)
{
    auto* collector = static_cast<Collector*>(data);
    if (!start || i_cal_time_is_null_time(start))
        return TRUE;
    // A cancelled meeting (or a cancelled occurrence of a series) takes place no more: no reminder, no count.
    if (i_cal_component_get_status(component) == I_CAL_STATUS_CANCELLED)
        return TRUE;
    Event event;
    event.title = QString::fromUtf8(i_cal_component_get_summary(component));
    event.allDay = i_cal_time_is_date(start);
    event.startMs = epochMs(start, collector->zone);
    if (end && !i_cal_time_is_null_time(end))
        event.endMs = epochMs(end, collector->zone);
    event.declined = declinedBy(component, collector->addresses);
    collector->events->push_back(std::move(event));
    return TRUE;
}

bool readHasCalendars()
{
    const OwnContext context;
    const Ref<ESourceRegistry> registry = connectRegistry();
    SourceList calendars{e_source_registry_list_enabled(registry.get(), E_SOURCE_EXTENSION_CALENDAR)};
    return calendars.list != nullptr;
}

std::vector<Event> readEvents(qint64 fromMs, qint64 toMs)
{
    const OwnContext context;
    const Ref<ESourceRegistry> registry = connectRegistry();
    const QSet<QString> identities = identityAddresses(registry.get());
    ICalTimezone* zone = deviceZone();
    const auto from = time_t(std::floor(double(fromMs) / 1000));
    const auto to = time_t(std::ceil(double(toMs) / 1000));

    std::vector<Event> found;
    SourceList calendars{e_source_registry_list_enabled(registry.get(), E_SOURCE_EXTENSION_CALENDAR)};
    for (GList* item = calendars.list; item; item = item->next) {
        auto* source = E_SOURCE(item->data);
        if (!shown(source))
            continue;
        Error error;
        const Ref<EClient> client(
            e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, noWait, nullptr, &error.e));
        if (!client) {
            qWarning().noquote() << "calendar" << e_source_get_display_name(source) << "left out:" << error.text();
            continue;
        }
        auto* calendar = E_CAL_CLIENT(client.get());
        e_cal_client_set_default_timezone(calendar, zone);
        Collector collector{zone, identities + calendarAddresses(source, calendar), &found};
        e_cal_client_generate_instances_sync(calendar, from, to, nullptr, collect, &collector);
    }
    return found;
}

template <typename Call>
int guarded(std::string* error, Call call)
{
    try {
        call();
        return Module::ok;
    } catch (const Unavailable& e) {
        *error = e.what();
        return Module::unavailable;
    } catch (const std::exception& e) {
        *error = e.what();
        return Module::failed;
    }
}

int hasCalendarsEntry(bool* has, std::string* error)
{
    return guarded(error, [&] { *has = readHasCalendars(); });
}

int eventsEntry(qint64 fromMs, qint64 toMs, std::vector<Event>* events, std::string* error)
{
    return guarded(error, [&] { *events = readEvents(fromMs, toMs); });
}

} // namespace

} // namespace eds_calendar

extern "C" __attribute__((visibility("default"))) const eds_calendar::Module* tessaline_calendar_module()
{
    static const eds_calendar::Module module{&eds_calendar::hasCalendarsEntry, &eds_calendar::eventsEntry};
    return &module;
}
