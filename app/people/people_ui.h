#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;
class QWidget;

// What the person picker answers: a known person's name and id, or a typed name (or the voice's guess)
// without an id.
struct PersonChoice
{
    QString name;
    std::optional<QString> id;
};

// Choosing a person and changing one, shared by every screen that names people: the picker sheet, the
// actions sheet of one person, and the two dialogs behind it (the name everywhere, the e-mail address).
namespace people_ui {

// ---- rules ----

// The first user-perceived character of a name, upper-cased (an accented letter, a flag or a family emoji
// stays whole); "?" for a name without one.
QString initialOf(const QString& name);

// One option of the picker, top to bottom.
struct PickerRow
{
    enum class Kind
    {
        Suggestion, // the voice's guess, only while the field is empty
        TypedName,  // the typed name, unless a person found has it (ignoring case)
        Person,     // a person found, in the order the backend sent them
    };
    Kind kind;
    QString name;
    std::optional<QString> id;
    int result = -1; // the person's position among the results
};

struct PickerView
{
    std::vector<PickerRow> rows;
    // "People you name in meetings appear here automatically.": the answer came, empty, and nothing is typed.
    bool emptyNote = false;
};

// What the picker lists for the search results (none before the first answer), the field's text and the
// voice's suggestion.
PickerView pickerView(const std::optional<std::vector<Json>>& results, const QString& fieldText,
                      const std::optional<QString>& suggestion);

// A found person's line in the picker: "met 3×" (only above 0) and the e-mail (only when there is one).
QString personLine(const Json& person, const AppLocalizations& l10n);
// The line under the name in a person's actions: "spoke as …" when a label is given, the e-mail, and always
// "met N×".
QString actionsLine(const Json& person, const std::optional<QString>& speakerLabel, const AppLocalizations& l10n);
// A person's e-mail address; null, absent and the empty text are all none.
QString emailOf(const Json& person);

// ---- sheets and dialogs ----

// Opens the picker as a tall sheet over `context`'s window; none when dismissed.
QCoro::Task<std::optional<PersonChoice>> showPersonPicker(QWidget* context, QString title, QString initial = {},
                                                          std::optional<QString> suggestion = std::nullopt);

struct PersonActions
{
    // Reloads the caller after a saved change.
    std::function<QCoro::Task<>()> onChanged;
    std::optional<QString> speakerLabel;
    // Opens the person's page; no entry without it.
    std::function<void()> onOpenPage;
    // Removes the person from the caller's meeting; no entry without it.
    std::function<QCoro::Task<>()> onRemove;
};

// The actions sheet of one person; ends when the chosen action has. `person` is changed in place where an
// action says so (the e-mail).
QCoro::Task<> showPersonActions(QWidget* context, std::shared_ptr<Json> person, PersonActions actions);

// "Fix name": true when a new name was sent (also when it was taken and the user did not combine). The map
// takes the new name once saved; after combining, its `id` is that of the person who had the name.
QCoro::Task<bool> fixPersonName(QWidget* context, std::shared_ptr<Json> person);

// "Email for …": true when an address was saved or removed; the map's `email` then holds it.
QCoro::Task<bool> editPersonEmail(QWidget* context, std::shared_ptr<Json> person);

} // namespace people_ui
