#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppLocalizations;
class HomeScreenState;

// The question in which language the minutes should be written; closes with the chosen language.
class LanguageQuestion final : public QWidget
{
    Q_OBJECT
public:
    LanguageQuestion(const QString& current, const QStringList& options, const AppLocalizations& l10n,
                     QWidget* parent = nullptr);
};

// The sheets and dialogs of the home page. Each asks the user, then hands the answer to the state's action; the
// state itself never shows anything.
namespace home_sheets {

// The folder name dialog: the name, trimmed, or none when cancelled.
QCoro::Task<std::optional<QString>> askFolderName(QWidget* over, QString title, QString initial);
// The question in which language the minutes are written: the language chosen, or none when dismissed.
QCoro::Task<std::optional<QString>> askLanguage(QWidget* over, QString current);

// "New folder": asks the name, then creates the folder.
QCoro::Task<> newFolder(HomeScreenState* state, QWidget* over);
// A folder chip's menu: rename (asks the new name) or delete.
QCoro::Task<> folderMenu(HomeScreenState* state, QWidget* over, Json folder);
// The folders to move the selection to, "no folder" first.
QCoro::Task<> moveSelected(HomeScreenState* state, QWidget* over);
// Asks before deleting the selected meetings.
QCoro::Task<> deleteSelected(HomeScreenState* state, QWidget* over);

} // namespace home_sheets
