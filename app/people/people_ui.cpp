#include "app/people/people_ui.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/people/page_rows.h"
#include "app/people/person_picker_sheet.h"
#include "app/people/person_picker_state.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/navigation.h"
#include "platform/async.h"
#include "toolkit/avatar.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/sheet_row.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace mr = meeting_record;

namespace people_ui {

// ---- rules ----

QString initialOf(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> graphemes(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !graphemes)
        return trimmed.left(trimmed.at(0).isHighSurrogate() ? 2 : 1).toUpper();
    const icu::UnicodeString text(false, reinterpret_cast<const UChar*>(trimmed.utf16()), int32_t(trimmed.size()));
    graphemes->setText(text);
    graphemes->first();
    const int32_t end = graphemes->next();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

PickerView pickerView(const std::optional<std::vector<Json>>& results, const QString& fieldText,
                      const std::optional<QString>& suggestion)
{
    PickerView view;
    const QString typed = fieldText.trimmed();
    if (suggestion && typed.isEmpty())
        view.rows.push_back({PickerRow::Kind::Suggestion, *suggestion, std::nullopt});
    if (!typed.isEmpty()) {
        bool known = false;
        if (results)
            for (const Json& person : *results)
                known = known || mr::text(person, "name").compare(typed, Qt::CaseInsensitive) == 0;
        if (!known)
            view.rows.push_back({PickerRow::Kind::TypedName, typed, std::nullopt});
    }
    if (results) {
        for (std::size_t i = 0; i < results->size(); ++i) {
            const Json& person = (*results)[i];
            view.rows.push_back({PickerRow::Kind::Person, mr::text(person, "name"), mr::text(person, "id"), int(i)});
        }
        view.emptyNote = results->empty() && typed.isEmpty();
    }
    return view;
}

QString emailOf(const Json& person)
{
    return mr::string(person, "email").value_or(QString());
}

namespace {

qint64 meetCount(const Json& person)
{
    return std::max<qint64>(0, mr::wholeNumber(person, "meet_count").value_or(0));
}

} // namespace

QString personLine(const Json& person, const AppLocalizations& l10n)
{
    QStringList parts;
    if (const qint64 count = meetCount(person); count > 0)
        parts << l10n.metTimes(int(std::min<qint64>(count, INT_MAX)));
    if (const QString email = emailOf(person); !email.isEmpty())
        parts << email;
    return parts.join(QStringLiteral(" · "));
}

QString actionsLine(const Json& person, const std::optional<QString>& speakerLabel, const AppLocalizations& l10n)
{
    QStringList parts;
    if (speakerLabel)
        parts << l10n.spokeAs(*speakerLabel);
    if (const QString email = emailOf(person); !email.isEmpty())
        parts << email;
    parts << l10n.metTimes(int(std::min<qint64>(meetCount(person), INT_MAX)));
    return parts.join(QStringLiteral(" · "));
}

} // namespace people_ui

// ---- the picker ----

namespace {

const QColor kAccent = QColor::fromRgba(0xFF4F46E5);

// A person's letter in the accent's tinted circle. One picture per letter: a search can list thousands of people.
QIcon avatarIcon(const QString& name, int size)
{
    static QHash<QString, QIcon> drawn;
    static int drawnSize = 0;
    if (drawnSize != size) {
        drawn.clear();
        drawnSize = size;
    }
    const QString letter = people_ui::initialOf(name);
    if (const auto known = drawn.constFind(letter); known != drawn.constEnd())
        return *known;
    toolkit::Avatar avatar(name, size);
    QColor fill = kAccent;
    fill.setAlphaF(0.12);
    avatar.setColors(fill, kAccent);
    avatar.resize(size, size);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    avatar.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    return *drawn.insert(letter, QIcon(pixmap));
}

QVariant choiceValue(const QString& name, const std::optional<QString>& id)
{
    QVariantMap value{{QStringLiteral("name"), name}};
    if (id)
        value.insert(QStringLiteral("id"), *id);
    return value;
}

} // namespace

PersonPickerSheet::PersonPickerSheet(const QString& title, const QString& initial, std::optional<QString> suggestion,
                                     std::shared_ptr<const AppLocalizations> l10n, QWidget* parent)
    : QWidget(parent), l10n_(std::move(l10n)), suggestion_(std::move(suggestion)),
      state_(new PersonPickerState(initial, this))
{
    setObjectName(QStringLiteral("personPicker"));
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(m.gapL, m.gapS, m.gapL, m.gapL);
    column->setSpacing(m.gapM);
    QLabel* heading = toolkit::makeLabel(title, toolkit::TextStyle::TitleMedium);
    heading->setObjectName(QStringLiteral("pickerTitle"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setWordWrap(true);
    column->addWidget(heading);
    field_ = new QLineEdit(initial);
    field_->setObjectName(QStringLiteral("pickerField"));
    field_->setPlaceholderText(l10n_->searchOrTypeName());
    field_->addAction(icons::icon(icons::Icon::Search), QLineEdit::LeadingPosition);
    column->addWidget(field_);
    error_ = toolkit::makeLabel({}, toolkit::TextStyle::BodySmall, toolkit::TextTone::Error);
    error_->setObjectName(QStringLiteral("pickerError"));
    error_->setWordWrap(true);
    column->addWidget(error_);
    // The options: the rows above the list, then the people found, who take the room the sheet has and scroll
    // within it.
    options_ = new QWidget;
    auto* options = new QVBoxLayout(options_);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(0);
    auto* fixedRows = new QWidget;
    optionsColumn_ = new QVBoxLayout(fixedRows);
    optionsColumn_->setContentsMargins(0, 0, 0, 0);
    optionsColumn_->setSpacing(0);
    options->addWidget(fixedRows);
    people_ = new PageRowList;
    people_->setObjectName(QStringLiteral("pickerPeople"));
    people_->viewport()->setAutoFillBackground(false);
    options->addWidget(people_, 1);
    options->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(options_);
    emptyNote_ = toolkit::makeLabel(l10n_->peoplePickerEmpty(), toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    emptyNote_->setObjectName(QStringLiteral("pickerEmpty"));
    emptyNote_->setAlignment(Qt::AlignCenter);
    emptyNote_->setWordWrap(true);
    column->addWidget(emptyNote_);
    // Without people the rest of the room stays under the note; with them the list has it all.
    column->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(people_, &PageRowList::rowActivated, this, [this](int row) {
        if (const PageRow* person = people_->rows()->rowAt(row))
            toolkit::Layer::closeWith(this, person->value);
    });
    field_->installEventFilter(this);
    people_->installEventFilter(this);

    connect(field_, &QLineEdit::textEdited, state_, &PersonPickerState::setText);
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        // Enter takes the text as typed, even when a listed person has that very name.
        const QString typed = field_->text().trimmed();
        if (!typed.isEmpty())
            choose(typed, std::nullopt);
    });
    connect(state_, &PersonPickerState::changed, this, &PersonPickerSheet::redraw);
    redraw();
    detach(state_->search());
}

PersonPickerSheet::~PersonPickerSheet()
{
    state_->dispose();
}

void PersonPickerSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field_->setFocus();
}

QList<QWidget*> PersonPickerSheet::stops() const
{
    QList<QWidget*> out;
    for (int i = 0; i < optionsColumn_->count(); ++i)
        if (QWidget* row = optionsColumn_->itemAt(i)->widget())
            out << row;
    if (people_->rows()->rowCount() > 0)
        out << people_;
    return out;
}

void PersonPickerSheet::step(QWidget* from, bool down)
{
    const QList<QWidget*> order = stops();
    const qsizetype at = from == field_ ? -1 : order.indexOf(from);
    const qsizetype to = at + (down ? 1 : -1);
    if (to >= order.size())
        return;
    QWidget* next = to < 0 ? field_ : order.at(to);
    if (next == people_) {
        // Into the list from above: its first person; the list moves on by itself.
        people_->setCurrentIndex(people_->rows()->index(0));
    }
    next->setFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool PersonPickerSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Down:
        if (widget == people_)
            return false;
        step(widget, true);
        return true;
    case Qt::Key_Up:
        // Up from the list's first person leaves the list.
        if (widget == people_ && people_->currentIndex().row() > 0)
            return false;
        if (widget == field_)
            return false;
        step(widget, false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* row = qobject_cast<toolkit::SheetRow*>(widget)) {
            row->click();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void PersonPickerSheet::choose(const QString& name, const std::optional<QString>& id)
{
    toolkit::Layer::closeWith(this, choiceValue(name, id));
}

void PersonPickerSheet::redraw()
{
    const AppLocalizations& t = *l10n_;
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    error_->setText(state_->error.value_or(QString()));
    error_->setVisible(state_->error.has_value());
    while (QLayoutItem* item = optionsColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const people_ui::PickerView view = people_ui::pickerView(state_->results, state_->text, suggestion_);
    std::vector<PageRow> people;
    const int avatarSize = m.iconSize + m.gapS;
    for (const people_ui::PickerRow& row : view.rows) {
        toolkit::SheetRow* option = nullptr;
        const QVariant value = choiceValue(row.name, row.id);
        switch (row.kind) {
        case people_ui::PickerRow::Kind::Suggestion: {
            option = new toolkit::SheetRow(icons::icon(icons::Icon::SoundWave, toolkit::GlyphTone::Primary),
                                           t.mightBe(row.name), t.mightBeSubtitle(), value);
            option->setObjectName(QStringLiteral("pickerSuggestion"));
            option->setAutoFillBackground(true);
            QPalette palette = option->palette();
            QColor tint = kAccent;
            tint.setAlphaF(0.06);
            palette.setColor(QPalette::Window, tint);
            option->setPalette(palette);
            QFont bold = option->font();
            bold.setBold(true);
            option->setFont(bold);
            break;
        }
        case people_ui::PickerRow::Kind::TypedName:
            option = new toolkit::SheetRow(icons::icon(icons::Icon::Add), t.useTypedName(row.name),
                                           t.newPersonSubtitle(), value);
            option->setObjectName(QStringLiteral("pickerTypedName"));
            break;
        case people_ui::PickerRow::Kind::Person: {
            PageRow person(PageRow::Kind::Item, row.name,
                           people_ui::personLine((*state_->results)[std::size_t(row.result)], t),
                           avatarIcon(row.name, avatarSize), QStringLiteral("pickerPerson"));
            person.value = value;
            people.push_back(std::move(person));
            break;
        }
        }
        if (option) {
            option->installEventFilter(this);
            optionsColumn_->addWidget(option);
        }
    }
    const bool anyone = !people.empty();
    people_->setRows(std::move(people));
    people_->setVisible(anyone);
    // With people the options have all the room; without, it stays under the note.
    static_cast<QBoxLayout*>(layout())->setStretchFactor(options_, anyone ? 1 : 0);
    emptyNote_->setVisible(view.emptyNote);
}

namespace people_ui {

QCoro::Task<std::optional<PersonChoice>> showPersonPicker(QWidget* context, QString title, QString initial,
                                                          std::optional<QString> suggestion)
{
    auto* sheet = new PersonPickerSheet(title, initial, std::move(suggestion), app_l10n::shared());
    // The sheet opens tall and keeps its height while the results come and go under the field.
    if (context && context->window())
        sheet->setMinimumHeight(context->window()->height() * 7 / 10);
    toolkit::SheetOptions options;
    options.scrollControlled = true;
    const QVariant chosen = co_await toolkit::LayerManager::of(context)->showSheet(sheet, options);
    if (!chosen.isValid())
        co_return std::nullopt;
    const QVariantMap map = chosen.toMap();
    PersonChoice choice{map.value(QStringLiteral("name")).toString(), std::nullopt};
    if (map.contains(QStringLiteral("id")))
        choice.id = map.value(QStringLiteral("id")).toString();
    co_return choice;
}

} // namespace people_ui

// ---- the person's actions and dialogs ----

namespace {

// A text dialog of the person actions, under the name the tests look for.
toolkit::TextFieldForm* textForm(const QString& title, const QString& text, const QString& hint, const char* name)
{
    const AppLocalizations& t = app_l10n::current();
    auto* form = new toolkit::TextFieldForm(title, text, hint, t.cancel(), t.save());
    form->setObjectName(QString::fromLatin1(name));
    return form;
}

enum Choice
{
    Page = 1,
    Name,
    Email,
    Remove,
};

} // namespace

namespace people_ui {

QCoro::Task<bool> fixPersonName(QWidget* context, std::shared_ptr<Json> person)
{
    QPointer<QWidget> caller(context);
    const AppLocalizations& t = app_l10n::current();
    auto* form = textForm(t.fixName(), mr::text(*person, "name"), {}, "fixNameForm");
    const QVariant typed = co_await toolkit::LayerManager::of(context)->showDialog(form);
    const QString name = typed.toString();
    if (!typed.isValid() || name.isEmpty() || !caller)
        co_return false;
    const QString id = mr::text(*person, "id");
    const std::optional<QString> conflict = co_await Api::instance().patchPerson(id, name);
    if (conflict && !conflict->isEmpty() && caller) {
        const AppLocalizations& l = app_l10n::current();
        toolkit::AlertSpec spec;
        spec.title = l.nameAlreadyExists(name);
        spec.body = l.combinePeopleBody();
        spec.actions = {{l.cancel(), false}, {l.combineAction(), true, toolkit::Button::Variant::Filled}};
        const QVariant combine = co_await toolkit::LayerManager::of(caller)->alert(spec);
        // The person just renamed joins the one who already has the name, who is the person from now on (the
        // caller's reload brings that person's name as they spell it).
        if (combine == QVariant(true)) {
            co_await Api::instance().mergePerson(id, *conflict);
            (*person)["id"] = conflict->toStdString();
        }
    } else if (!conflict) {
        (*person)["name"] = name.toStdString();
    }
    co_return true;
}

QCoro::Task<bool> editPersonEmail(QWidget* context, std::shared_ptr<Json> person)
{
    const AppLocalizations& t = app_l10n::current();
    auto* form = textForm(t.emailForPerson(mr::text(*person, "name")), emailOf(*person),
                          QStringLiteral("name@example.com"), "emailForm");
    const QVariant typed = co_await toolkit::LayerManager::of(context)->showDialog(form);
    if (!typed.isValid())
        co_return false;
    const QString email = typed.toString();
    // The address is not checked: the backend keeps whatever the user meant. A 409 still counts as saved.
    const QString id = mr::text(*person, "id");
    const std::optional<QString> noName;
    const std::optional<QString> address = email.isEmpty() ? std::nullopt : std::optional(email);
    const bool clear = email.isEmpty();
    co_await Api::instance().patchPerson(id, noName, address, clear);
    (*person)["email"] = email.toStdString();
    co_return true;
}

QCoro::Task<> showPersonActions(QWidget* context, std::shared_ptr<Json> person, PersonActions actions)
{
    QPointer<QWidget> caller(context);
    const AppLocalizations& t = app_l10n::current();
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("personActions"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, m.gapS);
    column->setSpacing(0);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(m.gapXxl, 0, m.gapXxl, m.gapM);
    QLabel* name = toolkit::makeLabel(mr::text(*person, "name"), toolkit::TextStyle::TitleMedium);
    name->setObjectName(QStringLiteral("personName"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    header->addWidget(name);
    QLabel* line = toolkit::makeLabel(actionsLine(*person, actions.speakerLabel, t), toolkit::TextStyle::BodySmall,
                                      toolkit::TextTone::Muted);
    line->setObjectName(QStringLiteral("personLine"));
    line->setWordWrap(true);
    header->addWidget(line);
    column->addLayout(header);
    const auto add = [&](icons::Icon icon, const QString& title, const QString& subtitle, Choice choice,
                         const char* objectName) {
        auto* row = new toolkit::SheetRow(icons::icon(icon), title, subtitle, int(choice));
        row->setObjectName(QString::fromLatin1(objectName));
        column->addWidget(row);
        return row;
    };
    if (actions.onOpenPage)
        add(icons::Icon::People, t.meetingsAndTasksTogether(), t.everythingAboutPerson(), Page, "openPage");
    add(icons::Icon::Edit, t.fixName(), t.fixNameSubtitle(), Name, "fixName");
    add(icons::Icon::Mail, emailOf(*person).isEmpty() ? t.addEmail() : t.changeEmail(), {}, Email, "email");
    if (actions.onRemove)
        add(icons::Icon::PersonRemove, t.removeFromThisMeeting(), {}, Remove, "remove")->setDanger(true);

    const QVariant chosen = co_await toolkit::LayerManager::of(context)->showSheet(content);
    if (!chosen.isValid() || !caller)
        co_return;
    switch (chosen.toInt()) {
    case Page:
        actions.onOpenPage();
        break;
    case Name:
    case Email: {
        QWidget* const context = caller;
        const QPointer<QWidget> window(context->window());
        QCoro::Task<bool> editing = chosen.toInt() == Name ? fixPersonName(context, person) : editPersonEmail(context, person);
        bool changed = false;
        try {
            changed = co_await std::move(editing);
        } catch (...) {
            // The dialog has closed: without a word the user would take the person as changed.
            navigation::showMessage(window, api::friendlyError(std::current_exception()));
            co_return;
        }
        // The caller reloads only after the backend has answered.
        if (changed && actions.onChanged) {
            QCoro::Task<> reload = actions.onChanged();
            co_await std::move(reload);
        }
        break;
    }
    case Remove: {
        QCoro::Task<> removing = actions.onRemove();
        co_await std::move(removing);
        break;
    }
    default:
        break;
    }
}

} // namespace people_ui
