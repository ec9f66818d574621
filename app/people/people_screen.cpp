#include "app/people/people_screen.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/people/people_ui.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/screen_factory.h"
#include "platform/async.h"
#include "toolkit/avatar.h"
#include "toolkit/controls.h"
#include "toolkit/list_row_delegate.h"
#include "toolkit/long_press.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/row_list.h"
#include "toolkit/theme.h"
#include "toolkit/waiting_view.h"

#include <QAbstractListModel>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace mr = meeting_record;

// The people of the last search, in the backend's order.
class PeopleListModel final : public QAbstractListModel
{
public:
    enum Role
    {
        InitialRole = Qt::UserRole + 0x200,
        HasEmailRole,
    };

    PeopleListModel(PeopleScreenState* state, QObject* parent) : QAbstractListModel(parent), state_(state) {}

    void refresh()
    {
        beginResetModel();
        endResetModel();
    }
    const Json* personAt(int row) const
    {
        if (!state_->people || row < 0 || row >= int(state_->people->size()))
            return nullptr;
        return &(*state_->people)[size_t(row)];
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !state_->people ? 0 : int(state_->people->size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const Json* person = personAt(index.row());
        if (!person)
            return {};
        const AppLocalizations& l10n = state_->l10n();
        const QString email = mr::string(*person, "email").value_or(QString());
        switch (role) {
        case toolkit::ListRowDelegate::TitleRole:
            return mr::text(*person, "name");
        case toolkit::ListRowDelegate::SubtitleRole:
            return email.isEmpty() ? l10n.noEmailYet() : email;
        case toolkit::ListRowDelegate::SubtitleItalicRole:
            return email.isEmpty();
        case toolkit::ListRowDelegate::TrailingTextRole: {
            const int met = mr::wholeInt(*person, "meet_count").value_or(0);
            return met > 0 ? l10n.metTimes(met) : QString();
        }
        case toolkit::ListRowDelegate::LeadingTintRole:
            return toolkit::withAlpha(toolkit::Theme::current().colors().primary, 0.12);
        case InitialRole:
            return toolkit::Avatar::initialOf(mr::text(*person, "name"));
        case HasEmailRole:
            return !email.isEmpty();
        default:
            return {};
        }
    }

private:
    PeopleScreenState* state_;
};

namespace {

// A person's row: the card of the kit's rows with the name's first letter in the leading circle.
class PersonRowDelegate final : public toolkit::ListRowDelegate
{
public:
    using toolkit::ListRowDelegate::ListRowDelegate;

protected:
    void paintLeading(QPainter* painter, const QRect& rect, const QModelIndex& index) const override
    {
        toolkit::ListRowDelegate::paintLeading(painter, rect, index);
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        QFont font = painter->font();
        font.setPixelSize(m.fontTitleMedium);
        font.setWeight(QFont::ExtraBold);
        painter->setFont(font);
        painter->setPen(toolkit::Theme::current().colors().primary);
        painter->drawText(rect, Qt::AlignCenter, index.data(PeopleListModel::InitialRole).toString());
    }
};

} // namespace

PeopleScreen::PeopleScreen(QWidget* parent) : PeopleScreen(app_l10n::shared(), parent)
{
}

PeopleScreen::PeopleScreen(std::shared_ptr<const AppLocalizations> l10n, QWidget* parent) : toolkit::Page(parent)
{
    state_ = new PeopleScreenState(*this, l10n, this);
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    appBar()->setTitle(l10n->peopleTitle());

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m.gapS);
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("search"));
    field_->setPlaceholderText(l10n->searchPeopleHint());
    field_->addAction(icons::icon(icons::Icon::Search), QLineEdit::LeadingPosition);
    auto* fieldRow = new QVBoxLayout;
    fieldRow->setContentsMargins(m.gapL, m.gapS, m.gapL, 0);
    fieldRow->addWidget(field_);
    column->addLayout(fieldRow);
    error_ = toolkit::makeLabel({}, toolkit::TextStyle::BodySmall, toolkit::TextTone::Error);
    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    error_->setContentsMargins(m.gapL, 0, m.gapL, 0);
    column->addWidget(error_);

    body_ = new QStackedWidget;
    waiting_ = new toolkit::WaitingView;
    waiting_->offerRetry(l10n->retryAction());
    body_->addWidget(waiting_);
    empty_ = new QScrollArea;
    empty_->setFrameShape(QFrame::NoFrame);
    empty_->setWidgetResizable(true);
    auto* emptyPage = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setContentsMargins(m.gapXxl, m.gapXxl, m.gapXxl, m.gapXxl);
    emptyText_ = toolkit::makeLabel({}, toolkit::TextStyle::Body, toolkit::TextTone::Outline);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setWordWrap(true);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(emptyText_);
    emptyColumn->addStretch(2);
    empty_->setWidget(emptyPage);
    body_->addWidget(empty_);
    list_ = toolkit::makeRowList();
    list_->setObjectName(QStringLiteral("people"));
    model_ = new PeopleListModel(state_, list_);
    list_->setModel(model_);
    list_->setItemDelegate(new PersonRowDelegate(list_));
    body_->addWidget(list_);
    column->addWidget(body_, 1);
    setBody(content);

    for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(list_), static_cast<QAbstractScrollArea*>(empty_)}) {
        auto* pull = new toolkit::PullToRefresh(area);
        connect(pull, &toolkit::PullToRefresh::refreshRequested, state_, [this] { detach(state_->search(field_->text())); });
    }
    connect(waiting_, &toolkit::WaitingView::retryRequested, state_, [this] { detach(state_->search(field_->text())); });
    connect(state_, &PeopleScreenState::changed, this, &PeopleScreen::redraw);
    connect(field_, &QLineEdit::textChanged, state_, &PeopleScreenState::queued);
    connect(field_, &QLineEdit::returnPressed, state_, [this] { detach(state_->search(field_->text())); });
    connect(list_, &QListView::clicked, state_, [this](const QModelIndex& index) {
        if (const Json* person = model_->personAt(index.row()))
            detach(state_->openPerson(*person));
    });
    auto* press = new toolkit::LongPress(list_->viewport());
    connect(press, &toolkit::LongPress::longPressed, state_, [this](const QPoint& at) {
        if (const Json* person = model_->personAt(list_->indexAt(at).row()))
            detach(state_->editPerson(*person));
    });

    redraw();
    detach(state_->search(QString()));
}

QCoro::Task<> PeopleScreen::openPerson(QString personId, std::optional<QString> name)
{
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (!navigator)
        co_return;
    toolkit::Page* page = screens().person(personId, std::move(name));
    co_await navigator->push(page);
}

QCoro::Task<> PeopleScreen::personActions(std::shared_ptr<Json> person, std::function<QCoro::Task<>()> saved)
{
    people_ui::PersonActions actions;
    actions.onChanged = std::move(saved);
    co_await people_ui::showPersonActions(this, std::move(person), std::move(actions));
}

QString PeopleScreen::errorText() const
{
    return state_->error.value_or(QString());
}

QString PeopleScreen::bodyText() const
{
    if (!state_->people)
        return waiting_->text();
    if (!state_->people->empty())
        return {};
    return emptyText_->text();
}

void PeopleScreen::redraw()
{
    const AppLocalizations& l10n = state_->l10n();
    // Before any answer the failure stands in the middle; after one it is a line above the list.
    error_->setText(errorText());
    error_->setVisible(state_->error && state_->people);
    model_->refresh();
    if (!state_->people) {
        waiting_->setError(state_->error);
        body_->setCurrentWidget(waiting_);
        return;
    }
    if (state_->people->empty()) {
        emptyText_->setText(field_->text().trimmed().isEmpty() ? l10n.peopleEmptyBody() : l10n.noOneMatchesSearch());
        body_->setCurrentWidget(empty_);
        return;
    }
    body_->setCurrentWidget(list_);
}

