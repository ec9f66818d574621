#include "app/detail/local_detail_screen_state.h"

#include "app/backend/api.h"
#include "app/backend/local_store.h"
#include "app/backend/meeting_record.h"
#include "app/common/whatsapp_text.h"
#include "app/common/date_format.h"
#include "platform/async.h"

#include "app/l10n/gen/app_localizations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace mr = meeting_record;

namespace {

// The backend may still hold a record of the meeting; whether it did is of no concern to the user.
QCoro::Task<> forgetOnServer(QString id)
{
    try {
        co_await Api::instance().deleteMeeting(id);
    } catch (...) {
    }
}

} // namespace

LocalDetailScreenState::LocalDetailScreenState(Json meeting, LocalDetailScreenHost& host,
                                               std::shared_ptr<const AppLocalizations> l10n, QObject* parent)
    : QObject(parent), meeting(std::move(meeting)), host_(&host), l10n_(std::move(l10n))
{
}

QString LocalDetailScreenState::title() const
{
    return mr::text(meeting, "title", l10n_->meetingFallbackTitle());
}

std::optional<QString> LocalDetailScreenState::dateLabel() const
{
    const std::optional<QDateTime> started = mr::time(meeting, "started_at");
    if (!started)
        return std::nullopt;
    return date_format::format(*started, QStringLiteral("EEE d MMM, h:mm a"), l10n_->localeTag);
}

const Json& LocalDetailScreenState::minutes() const
{
    return mr::map(meeting, "summary_json");
}

const Json& LocalDetailScreenState::names() const
{
    return mr::map(meeting, "speaker_names");
}

const Json& LocalDetailScreenState::segments() const
{
    return mr::list(mr::map(meeting, "transcript_json"), "segments");
}

QString LocalDetailScreenState::speaker(const Json& label) const
{
    const QString text = mr::textForm(label);
    if (const Json* name = mr::value(names(), text.toStdString()))
        return mr::textForm(*name);
    return text;
}

QString LocalDetailScreenState::summary() const
{
    return mr::text(minutes(), "summary").trimmed();
}

std::vector<LocalDetailScreenState::Section> LocalDetailScreenState::sections() const
{
    std::vector<Section> out;
    for (const QString& key : whatsapp_text::sectionKeys().mid(1)) {
        Section section{key, {}};
        for (const Json& item : mr::list(minutes(), key.toStdString())) {
            if (key != QLatin1String("action_items")) {
                section.lines << mr::textForm(item);
                continue;
            }
            QString line = mr::text(item, "task");
            const QString owner = mr::text(item, "owner");
            if (!owner.isEmpty() && owner != QLatin1String("Unassigned"))
                line += QStringLiteral(" — ") + speaker(owner.toStdString());
            const QString due = mr::text(item, "due");
            if (!due.isEmpty())
                line += QStringLiteral(" (") + due + QLatin1Char(')');
            section.lines << line;
        }
        if (!section.lines.isEmpty())
            out.push_back(std::move(section));
    }
    return out;
}

QString LocalDetailScreenState::messagingText(const QSet<QString>& chosen) const
{
    return whatsapp_text::formatMinutesWhatsapp(title(), dateLabel(), minutes(), chosen, names());
}

QCoro::Task<> LocalDetailScreenState::shareText(QSet<QString> chosen)
{
    const QString text = messagingText(chosen);
    const QString subject = l10n_->minutesSubject(title());
    co_await host_->shareText(text, subject);
}

void LocalDetailScreenState::copyAll()
{
    const QStringList keys = whatsapp_text::sectionKeys();
    QGuiApplication::clipboard()->setText(messagingText(QSet<QString>(keys.begin(), keys.end())));
    emit message(l10n_->copiedToClipboard());
}

QCoro::Task<> LocalDetailScreenState::remove()
{
    QPointer self(this);
    const Json* idValue = mr::value(meeting, "id");
    const QString id = idValue ? mr::textForm(*idValue) : QString();
    if (!id.isEmpty()) {
        try {
            co_await LocalStore::instance().remove(id);
        } catch (const LocalStoreError&) {
            // The meeting is still here, so the page stays and the backend's copy is left alone.
            if (self)
                emit message(l10n_->couldNotDeleteTryAgain());
            co_return;
        }
        detach(forgetOnServer(id));
    }
    if (self)
        emit deleted();
}
