#include "app/detail/share_flows.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/detail/collect_emails_sheet.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_screen.h"
#include "app/detail/pdf_sections.h"
#include "app/detail/share_expiry.h"
#include "app/detail/share_sheets.h"
#include "app/common/whatsapp_text.h"
#include "app/common/date_format.h"
#include "app/common/navigation.h"
#include "platform/async.h"
#include "app/sign_in/auth_sheet.h"
#include "platform/preferences.h"
#include "platform/share_service.h"
#include "toolkit/layers.h"

#include "app/l10n/gen/app_localizations.h"

#include <QPointer>

namespace mr = meeting_record;

namespace share_flows {

namespace {

const QString kAuthPromptShown = QStringLiteral("auth_prompt_shown");

const Json& record(const DetailScreen& page)
{
    static const Json none = Json::object();
    const DetailScreenState* state = page.state();
    return state && state->meeting ? *state->meeting : none;
}

QString titleOr(const DetailScreen& page, const QString& fallback)
{
    const QString title = mr::text(record(page), "title");
    return title.isEmpty() ? fallback : title;
}

void say(const QPointer<DetailScreen>& page, const QString& text, int durationMs = 4000)
{
    if (page)
        navigation::showMessage(page, text, durationMs);
}

struct Document
{
    QString format;
    std::optional<QSet<QString>> initial; // none: the default choice
    DetailScreenState::MinutesFile kind;
    std::function<QString(const AppLocalizations&, const QString& title)> subject;
    std::function<QString(const AppLocalizations&)> failure;
};

// The picker, then the download with the chosen sections and the shown language, then the share sheet.
QCoro::Task<> shareDocument(DetailScreen& screen, Document doc)
{
    QPointer<DetailScreen> page(&screen);
    const std::optional<QSet<QString>> chosen = co_await share_sheets::pickShareSections(page, doc.format, doc.initial);
    if (!page || !chosen)
        co_return;
    DetailScreenState* state = page->state();
    const QString subject = doc.subject(page->l10n(), titleOr(*page, page->l10n().meetingFallbackTitle()));
    const QString failure = doc.failure(page->l10n());
    const QString sections = pdf_sections::pdfSectionsParam(*chosen);
    try {
        const QString file = co_await state->downloadForSharing(doc.kind, sections);
        if (page) {
            const QStringList files{file};
            co_await ShareService::instance().shareFiles(page, files, subject);
        }
    } catch (...) {
        say(page, failure);
    }
}

} // namespace

ShareHooks& hooks()
{
    static ShareHooks h{[](QWidget* context, std::optional<QString> reason) {
        return auth_sheet::showSignInSheet(context, std::move(reason));
    }};
    return h;
}

void install()
{
    DetailPlugins& plugins = detailPlugins();
    plugins.share = [](DetailScreen& page) { return shareSheet(page); };
    plugins.sharePdf = [](DetailScreen& page) { return sharePdf(page); };
    plugins.shareMd = [](DetailScreen& page) { return shareMd(page); };
}

QCoro::Task<> shareSheet(DetailScreen& screen)
{
    QPointer<DetailScreen> page(&screen);
    const std::optional<share_sheets::ShareWay> way = co_await share_sheets::chooseShareWay(page);
    if (!page || !way)
        co_return;
    using W = share_sheets::ShareWay;
    // Each way runs on its own; the sheet is already gone.
    switch (*way) {
    case W::Whatsapp:
        detach(shareWhatsappText(*page));
        break;
    case W::Team:
        detach(shareToTeam(*page));
        break;
    case W::Pdf:
        detach(sharePdf(*page));
        break;
    case W::Word:
        detach(shareDocx(*page));
        break;
    case W::Markdown:
        detach(shareMd(*page));
        break;
    case W::UserLink:
        detach(shareLink(*page, false));
        break;
    case W::RedactedLink:
        detach(shareLink(*page, true));
        break;
    case W::EmailAttendees:
        detach(emailAttendees(*page));
        break;
    case W::FollowupDraft:
        detach(followupDraft(*page));
        break;
    }
}

QCoro::Task<> shareWhatsappText(DetailScreen& screen)
{
    QPointer<DetailScreen> page(&screen);
    const Json minutes = page->state()->minutesShown();
    const Json names = mr::map(record(*page), "speaker_names");
    const QStringList people = whatsapp_text::peopleOf(names, minutes);
    const std::optional<share_sheets::MessagingChoice> choice = co_await share_sheets::pickMessaging(page, true, people);
    if (!page || !choice)
        co_return;
    const AppLocalizations& l10n = page->l10n();
    const QString title = titleOr(*page, l10n.meetingFallbackTitle());
    std::optional<QString> date;
    if (const std::optional<QDateTime> started = mr::time(record(*page), "started_at"))
        date = date_format::format(*started, QStringLiteral("d MMM"), l10n.localeTag);
    const QString text =
        whatsapp_text::formatMinutesWhatsapp(title, date, minutes, choice->sections, names, choice->person);
    const QString subject = l10n.minutesSubject(title);
    co_await ShareService::instance().shareText(page, text, subject);
}

QCoro::Task<> shareToTeam(DetailScreen& screen)
{
    QPointer<DetailScreen> page(&screen);
    const QString meetingId = page->meetingId;
    std::vector<Json> teams;
    try {
        teams = co_await Api::instance().listTeams();
    } catch (...) {
        if (page)
            say(page, page->l10n().couldNotLoadTeams());
        co_return;
    }
    if (!page)
        co_return;
    if (teams.empty()) {
        say(page, page->l10n().createTeamFirst());
        co_return;
    }
    const std::optional<QString> teamId = co_await share_sheets::chooseTeam(page, teams);
    if (!page || !teamId)
        co_return;
    try {
        co_await Api::instance().shareMeetingToTeam(*teamId, meetingId);
        if (page)
            say(page, page->l10n().sharedToTeam());
    } catch (...) {
        say(page, api::friendlyError(std::current_exception()));
    }
}

QCoro::Task<> sharePdf(DetailScreen& page)
{
    Document doc;
    doc.format = QStringLiteral("PDF");
    doc.kind = DetailScreenState::MinutesFile::Pdf;
    doc.subject = [](const AppLocalizations& l10n, const QString& title) { return l10n.minutesSubject(title); };
    doc.failure = [](const AppLocalizations& l10n) { return l10n.couldNotFetchPdf(); };
    co_await shareDocument(page, std::move(doc));
}

QCoro::Task<> shareDocx(DetailScreen& page)
{
    Document doc;
    doc.format = page.l10n().formatWordFile();
    doc.kind = DetailScreenState::MinutesFile::Word;
    doc.subject = [](const AppLocalizations& l10n, const QString& title) { return l10n.minutesSubject(title); };
    doc.failure = [](const AppLocalizations& l10n) { return l10n.couldNotFetchWord(); };
    co_await shareDocument(page, std::move(doc));
}

QCoro::Task<> shareMd(DetailScreen& page)
{
    Document doc;
    doc.format = QStringLiteral("Markdown");
    doc.initial = QSet<QString>{QStringLiteral("transcript")};
    doc.kind = DetailScreenState::MinutesFile::Markdown;
    doc.subject = [](const AppLocalizations& l10n, const QString& title) { return l10n.transcriptSubject(title); };
    doc.failure = [](const AppLocalizations& l10n) { return l10n.couldNotFetchTranscript(); };
    co_await shareDocument(page, std::move(doc));
}

QCoro::Task<> maybeSignInPrompt(DetailScreen& screen)
{
    QPointer<DetailScreen> page(&screen);
    try {
        if (Preferences::instance().getBool(kAuthPromptShown).value_or(false))
            co_return;
        const Json me = co_await Api::instance().getMe();
        if (mr::has(me, "auth_provider"))
            co_return;
        Preferences::instance().setBool(kAuthPromptShown, true);
        if (!page)
            co_return;
        const std::optional<QString> reason = page->l10n().signInReasonShare();
        QWidget* context = page;
        co_await hooks().signIn(context, reason);
    } catch (...) {
        // The link goes on whatever happened here.
    }
}

QCoro::Task<> shareLink(DetailScreen& screen, bool redact)
{
    QPointer<DetailScreen> page(&screen);
    co_await maybeSignInPrompt(*page);
    if (!page)
        co_return;
    const std::optional<share_expiry::ShareExpiryChoice> lifetime = co_await share_sheets::showShareExpirySheet(page);
    if (!page || !lifetime)
        co_return;
    DetailScreenState* state = page->state();
    const QString subject = page->l10n().minutesSubject(titleOr(*page, page->l10n().meetingFallbackTitle()));
    const QString localeTag = page->l10n().localeTag;
    const std::optional<int> days = lifetime->days;
    try {
        const Json link = co_await state->createShareLink(days, redact);
        const QString url = mr::text(link, "url");
        // An answer without an address is no link: the message would open nothing, and the user would not know.
        if (url.isEmpty()) {
            if (page)
                say(page, page->l10n().couldNotCreateLink());
            co_return;
        }
        if (page) {
            const QString text = page->l10n().shareLinkText(url);
            co_await ShareService::instance().shareText(page, text, subject);
        }
        say(page, share_expiry::shareExpiryLabel(mr::string(link, "expires_at"), localeTag));
    } catch (...) {
        say(page, api::friendlyError(std::current_exception()));
    }
}

QCoro::Task<> emailAttendees(DetailScreen& screen)
{
    QPointer<DetailScreen> page(&screen);
    const QString id = page->meetingId;
    std::vector<Json> participants;
    try {
        participants = co_await Api::instance().listParticipants(id);
    } catch (...) {
        say(page, api::friendlyError(std::current_exception()));
        co_return;
    }
    toolkit::LayerManager* layers = page ? toolkit::LayerManager::of(page) : nullptr;
    if (!layers)
        co_return;
    auto* sheet = new CollectEmailsSheet(id, std::move(participants));
    toolkit::SheetOptions options;
    options.scrollControlled = true;
    const QVariant send = co_await layers->showSheet(sheet, options);
    if (!page || send != QVariant(true))
        co_return;
    try {
        const QStringList sentTo = co_await Api::instance().emailMinutes(id);
        if (page)
            say(page, page->l10n().sentToList(sentTo.join(QStringLiteral(", "))));
    } catch (...) {
        say(page, api::friendlyError(std::current_exception()));
    }
}

QCoro::Task<> followupDraft(DetailScreen& screen)
{
    QPointer<DetailScreen> page(&screen);
    say(page, page->l10n().drafting(), 2000);
    const QString id = page->meetingId;
    try {
        const Json draft = co_await Api::instance().followupDraft(id);
        if (!page)
            co_return;
        const QString body = mr::text(draft, "body");
        const QString subject = mr::text(draft, "subject", page->l10n().followUpFallbackSubject());
        co_await ShareService::instance().shareText(page, body, subject);
    } catch (...) {
        if (page)
            say(page, page->l10n().couldNotDraft());
    }
}

} // namespace share_flows
