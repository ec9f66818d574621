#include "app/home/home_sheets.h"

#include "app/backend/meeting_record.h"
#include "app/common/output_languages.h"
#include "app/home/folder_picker.h"
#include "app/home/home_screen_state.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/sheet_row.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace mr = meeting_record;

LanguageQuestion::LanguageQuestion(const QString& current, const QStringList& options, const AppLocalizations& l10n,
                                   QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(0);
    auto* head = new QVBoxLayout;
    head->setContentsMargins(24, 0, 24, 12);
    head->setSpacing(8);
    head->addWidget(toolkit::makeLabel(l10n.languageAskTitle(), toolkit::TextStyle::TitleMedium));
    head->addWidget(toolkit::makeLabel(l10n.languageAskBody(), toolkit::TextStyle::Body, toolkit::TextTone::Muted));
    column->addLayout(head);
    const QIcon chosen = icons::icon(icons::Icon::Check, toolkit::GlyphTone::Primary);
    const QIcon other = icons::icon(icons::Icon::Translate);
    for (const QString& language : options) {
        auto* row = new toolkit::SheetRow(language == current ? chosen : other, language,
                                 output_languages::languageHint(l10n, language).value_or(QString()), language, this);
        row->setObjectName(QStringLiteral("language:") + language);
        column->addWidget(row);
    }
}

namespace home_sheets {

namespace {

// A sheet of rows that each close it with their value.
QWidget* rowSheet(const std::vector<toolkit::SheetRow*>& rows)
{
    auto* sheet = new QWidget;
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, toolkit::Theme::current().metrics().gapS);
    column->setSpacing(0);
    for (toolkit::SheetRow* row : rows)
        column->addWidget(row);
    return sheet;
}

} // namespace

QCoro::Task<std::optional<QString>> askFolderName(QWidget* over, QString title, QString initial)
{
    const AppLocalizations& l10n = app_l10n::current();
    auto* form = new toolkit::TextFieldForm(title, initial, l10n.folderNameHint(), l10n.cancel(), l10n.save());
    form->setSelectsTextOnShow(true);
    const QVariant answer = co_await toolkit::LayerManager::of(over)->showDialog(form);
    if (answer.metaType() != QMetaType::fromType<QString>())
        co_return std::nullopt;
    co_return answer.toString().trimmed();
}

QCoro::Task<std::optional<QString>> askLanguage(QWidget* over, QString current)
{
    auto* content = new LanguageQuestion(current, output_languages::languageOptions(), app_l10n::current());
    toolkit::SheetOptions options;
    options.scrollControlled = true;
    const QVariant choice = co_await toolkit::LayerManager::of(over)->showSheet(content, options);
    if (choice.metaType() != QMetaType::fromType<QString>())
        co_return std::nullopt;
    co_return choice.toString();
}

QCoro::Task<> newFolder(HomeScreenState* state, QWidget* over)
{
    QPointer guard(state);
    const QString title = state->l10n()->newFolderTitle();
    const QString empty;
    const std::optional<QString> name = co_await askFolderName(over, title, empty);
    if (guard && name && !name->isEmpty())
        co_await guard->createFolder(*name);
}

QCoro::Task<> folderMenu(HomeScreenState* state, QWidget* over, Json folder)
{
    QPointer guard(state);
    const AppLocalizations& l10n = *state->l10n();
    const QString id = mr::text(folder, "id");
    const QString name = mr::text(folder, "name");
    QWidget* menu = rowSheet({
        new toolkit::SheetRow(icons::icon(icons::Icon::Edit), l10n.renameQuoted(name), {}, QStringLiteral("rename")),
        new toolkit::SheetRow(icons::icon(icons::Icon::Delete), l10n.deleteFolder(), l10n.deleteFolderSubtitle(),
                              QStringLiteral("delete")),
    });
    // The chip row that asked is made anew when the desktop's colours change while the menu shows: the rename
    // is asked over the window, which stays.
    const QPointer<QWidget> window = over->window();
    const QVariant choice = co_await toolkit::LayerManager::of(over)->showSheet(menu);
    if (!guard || !window)
        co_return;
    if (choice.toString() == QLatin1String("rename")) {
        const QString title = guard->l10n()->renameFolderTitle();
        const std::optional<QString> newName = co_await askFolderName(window, title, name);
        if (guard && newName && !newName->isEmpty())
            co_await guard->renameFolder(id, *newName);
    } else if (choice.toString() == QLatin1String("delete")) {
        co_await guard->deleteFolder(id);
    }
}

QCoro::Task<> moveSelected(HomeScreenState* state, QWidget* over)
{
    QPointer guard(state);
    auto* sheet = new FolderPicker(state->folders, *state->l10n());
    const QVariant choice = co_await toolkit::LayerManager::of(over)->showSheet(sheet);
    if (!guard || choice.metaType() != QMetaType::fromType<QString>())
        co_return;
    const QString folderId = choice.toString();
    const std::optional<QString> target = folderId.isEmpty() ? std::nullopt : std::optional(folderId);
    co_await guard->moveSelectedTo(target);
}

QCoro::Task<> deleteSelected(HomeScreenState* state, QWidget* over)
{
    QPointer guard(state);
    const AppLocalizations& l10n = *state->l10n();
    toolkit::AlertSpec spec;
    spec.title = l10n.deleteMeetingsTitle(int(state->selected.size()));
    spec.body = l10n.deleteMeetingsBody();
    spec.actions = {{l10n.cancel(), false, toolkit::Button::Variant::Text},
                    {l10n.delete_(), true, toolkit::Button::Variant::Filled}};
    const QVariant answer = co_await toolkit::LayerManager::of(over)->alert(spec);
    if (!guard || answer.metaType() != QMetaType::fromType<bool>() || !answer.toBool())
        co_return;
    co_await guard->deleteSelected();
}

} // namespace home_sheets
