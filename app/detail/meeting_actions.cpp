#include "app/detail/meeting_actions.h"

#include "app/ask/ask_sheet.h"
#include "app/backend/meeting_record.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_screen.h"
#include "app/detail/language_sheet.h"
#include "app/minutes/edit_minutes_screen.h"
#include "app/minutes/edit_minutes_screen_state.h"
#include "app/minutes/fix_term_sheet.h"
#include "app/common/navigation.h"
#include "app/common/screen_factory.h"
#include "platform/json_read.h"

#include "app/l10n/gen/app_localizations.h"

#include "toolkit/completion.h"

#include <QPointer>

namespace meeting_actions {

namespace {

QCoro::Task<> askMeeting(QPointer<DetailScreen> page)
{
    if (!page || !page->state()->meeting)
        co_return;
    // Quotes come from the transcript as spoken, also while a translation is shown.
    const Json segments = meeting_record::segments(*page->state()->meeting);
    const std::optional<int> quoted = co_await ask_sheet::show(page, page->meetingId, segments);
    if (!page || !quoted)
        co_return;
    // The quote is shown where it stands in the transcript and heard from where it was said.
    page->state()->jumpToSegment(*quoted);
    page->state()->seekTo(meeting_record::segmentStart(segments[std::size_t(*quoted)]));
}

QCoro::Task<> editMinutes(QPointer<DetailScreen> page)
{
    if (!page || !page->navigator())
        co_return;
    // The editor starts from what the page shows: the translation's minutes while one is shown.
    toolkit::Page* editor = screens().editMinutes(page->meetingId, page->state()->minutesShown());
    const auto* minutesEditor = qobject_cast<EditMinutesScreen*>(editor);
    const std::shared_ptr<toolkit::Completion> outcome = minutesEditor ? minutesEditor->state()->outcome() : nullptr;
    QVariant saved = co_await page->navigator()->push(editor);
    // Back pressed while a save was on its way: the backend may still take it, and the page must then show it.
    if (page && !saved.isValid() && outcome)
        saved = co_await outcome->wait();
    if (!page || !saved.isValid())
        co_return;
    page->state()->minutesSaved(json::read(saved.toString().toUtf8()).value_or(Json()));
    co_await page->state()->load();
}

QCoro::Task<> fixTerm(QPointer<DetailScreen> page)
{
    if (!page)
        co_return;
    const int replaced = co_await fix_term_sheet::showFixTermSheet(page, page->meetingId);
    if (!page || replaced <= 0)
        co_return;
    page->state()->dropTranslation();
    co_await page->state()->load();
    if (page)
        navigation::showMessage(page, page->l10n().replacedInPlaces(replaced));
}

QCoro::Task<> chooseLanguage(QPointer<DetailScreen> page)
{
    if (!page)
        co_return;
    const AppLocalizations& l10n = page->l10n();
    const std::optional<QString> shown = page->state()->translatedLanguage;
    const std::optional<QString> chosen = co_await language_sheet::choose(page, l10n, shown);
    if (page && chosen)
        co_await page->state()->chooseLanguage(*chosen);
}

} // namespace

void install()
{
    DetailPlugins& plugins = detailPlugins();
    plugins.ask = [](DetailScreen& page) { return askMeeting(&page); };
    plugins.edit = [](DetailScreen& page) { return editMinutes(&page); };
    plugins.fixTerm = [](DetailScreen& page) { return fixTerm(&page); };
    plugins.language = [](DetailScreen& page) { return chooseLanguage(&page); };
}

} // namespace meeting_actions
