#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class AppLocalizations;

// The language sheet of a meeting's page: "Original" first, then every output language ordered for the device.
namespace language_sheet {

// Shows the sheet over the widget's window; answers the language chosen ("original" for the meeting as spoken),
// none when it was dismissed. `shown` is the language of the translation on the page, none for the original.
QCoro::Task<std::optional<QString>> choose(QWidget* over, const AppLocalizations& l10n, std::optional<QString> shown);

class LanguageSheet final : public QWidget
{
    Q_OBJECT
public:
    LanguageSheet(const AppLocalizations& l10n, const std::optional<QString>& shown, QWidget* parent = nullptr);
};

} // namespace language_sheet
