#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class DetailScreen;
class QWidget;

// The ways a meeting's page passes the meeting on: its share sheet and the nine flows behind it. Each flow
// works on the record the page last loaded (and the translation on show); results go to the system's share
// sheet, to the backend or into a message. A flow whose page closed while it waited ends quietly.
namespace share_flows {

// Puts the share sheet and the minutes' PDF and Markdown buttons on every meeting page.
void install();

// What the flows open besides their own sheets; tests replace them.
struct ShareHooks
{
    // The sign-in sheet with a reason; answers whether the user signed in.
    std::function<QCoro::Task<bool>(QWidget* context, std::optional<QString> reason)> signIn;
};
ShareHooks& hooks();

QCoro::Task<> shareSheet(DetailScreen& page);
QCoro::Task<> shareWhatsappText(DetailScreen& page);
QCoro::Task<> shareToTeam(DetailScreen& page);
QCoro::Task<> sharePdf(DetailScreen& page);
QCoro::Task<> shareDocx(DetailScreen& page);
QCoro::Task<> shareMd(DetailScreen& page);
QCoro::Task<> shareLink(DetailScreen& page, bool redact = false);
// Once per computer, before the first link of an account without a sign-in method: the sign-in sheet.
// Never fails.
QCoro::Task<> maybeSignInPrompt(DetailScreen& page);
QCoro::Task<> emailAttendees(DetailScreen& page);
QCoro::Task<> followupDraft(DetailScreen& page);

} // namespace share_flows
