#pragma once

#include "platform/share_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class AppLocalizations;

// The share sheet over the app's window: one button per way of handing on what is shared, and Cancel.
namespace share_sheet {

// The text of an action's button.
QString label(ShareAction action);

// Shows the sheet over the context's window and answers the action pressed, none when it was dismissed
// or there is no window.
QCoro::Task<std::optional<ShareAction>> choose(QWidget* context, QList<ShareAction> offered, QString subject);

// Makes the system's share service ask through this sheet and report a failed action as a snackbar.
// `launcher` replaces the desktop's programs (tests).
void install(ShareLauncher launcher = ShareLauncher::system());

class ShareSheet final : public QWidget
{
    Q_OBJECT
public:
    ShareSheet(const AppLocalizations& l10n, const QList<ShareAction>& offered, const QString& subject,
               QWidget* parent = nullptr);
};

} // namespace share_sheet
