#pragma once

#include "app/detail/share_expiry.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class AppLocalizations;
class QWidget;

// The sheets of a meeting's share flows. Each opens over the context's window and answers what the user
// chose, or none when the sheet was dismissed (or there is no window).
namespace share_sheets {

// The nine ways of passing a meeting on, in the order the share sheet lists them.
enum class ShareWay
{
    Whatsapp,
    Team,
    Pdf,
    Word,
    Markdown,
    UserLink,
    RedactedLink,
    EmailAttendees,
    FollowupDraft,
};
inline constexpr int kShareWays = 9;

QWidget* shareMenu(const AppLocalizations& l10n);
QCoro::Task<std::optional<ShareWay>> chooseShareWay(QWidget* context);

// What goes into a messaging text: the sections (starting with the summary alone) and the person, if any.
struct MessagingChoice
{
    QSet<QString> sections{QStringLiteral("summary")};
    std::optional<QString> person;
};
// `heading` and the chips of `people` (none: no chip row) are left out where the caller has none.
QWidget* messagingSheet(const AppLocalizations& l10n, bool heading, const QStringList& people,
                        std::shared_ptr<MessagingChoice> choice);
QCoro::Task<std::optional<MessagingChoice>> pickMessaging(QWidget* context, bool heading, QStringList people);

// The document section picker; `initial` none starts from the default choice. Never answers an empty set.
QWidget* sectionPicker(const AppLocalizations& l10n, const QString& format, std::shared_ptr<QSet<QString>> working);
QCoro::Task<std::optional<QSet<QString>>> pickShareSections(QWidget* context, QString format,
                                                            std::optional<QSet<QString>> initial = std::nullopt);

QWidget* expirySheet(const AppLocalizations& l10n);
QCoro::Task<std::optional<share_expiry::ShareExpiryChoice>> showShareExpirySheet(QWidget* context);

// The team list; answers the chosen team's id.
QWidget* teamSheet(const AppLocalizations& l10n, const std::vector<Json>& teams);
QCoro::Task<std::optional<QString>> chooseTeam(QWidget* context, std::vector<Json> teams);

} // namespace share_sheets
