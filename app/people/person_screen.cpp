#include "app/people/person_screen.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/people/page_rows.h"
#include "app/people/people_ui.h"
#include "app/people/people_widgets.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/screen_factory.h"
#include "platform/async.h"
#include "toolkit/avatar.h"
#include "toolkit/controls.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/theme.h"
#include "toolkit/waiting_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace mr = meeting_record;

namespace {

// The header's avatar: 56 across, the letter at 22.
constexpr int kAvatarDiameter = 56;

} // namespace

PersonScreen::PersonScreen(QString personId, std::optional<QString> name, QWidget* parent)
    : PersonScreen(std::move(personId), std::move(name), app_l10n::shared(), parent)
{
}

PersonScreen::PersonScreen(QString personId, std::optional<QString> name, std::shared_ptr<const AppLocalizations> l10n,
                           QWidget* parent)
    : toolkit::Page(parent)
{
    state_ = new PersonScreenState(*this, std::move(personId), std::move(name), l10n, this);
    edit_ = appBar()->addAction(icons::icon(icons::Icon::Edit), l10n->editPerson());
    edit_->setObjectName(QStringLiteral("edit"));

    body_ = new QStackedWidget;
    waiting_ = new toolkit::WaitingView;
    waiting_->offerRetry(l10n->retryAction());
    body_->addWidget(waiting_);
    connect(waiting_, &toolkit::WaitingView::retryRequested, state_, [this] { detach(state_->load()); });
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new QVBoxLayout;
    header_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(header_);
    error_ = toolkit::makeLabel({}, toolkit::TextStyle::Body, toolkit::TextTone::Error);
    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    error_->setContentsMargins(m.gapXxl, 0, m.gapXxl, 0);
    column->addWidget(error_);
    list_ = new PageRowList;
    list_->setObjectName(QStringLiteral("rows"));
    column->addWidget(list_, 1);
    body_->addWidget(content_);
    setBody(body_);

    auto* pull = new toolkit::PullToRefresh(list_);
    connect(pull, &toolkit::PullToRefresh::refreshRequested, state_, [this] { detach(state_->load()); });
    connect(list_, &PageRowList::rowActivated, state_, [this](int row) {
        if (const PageRow* shown = list_->rows()->rowAt(row))
            detach(state_->openMeeting(shown->value.toString()));
    });
    connect(edit_, &QToolButton::clicked, state_, [this] { detach(state_->editPerson()); });
    connect(state_, &PersonScreenState::changed, this, &PersonScreen::redraw);
    redraw();
    detach(state_->load());
}

void PersonScreen::changeEvent(QEvent* event)
{
    toolkit::Page::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || redrawPending_)
        return;
    // A change of theme: the avatar took its colours when it was made, so the page is drawn again, once, after
    // the change has reached every child.
    redrawPending_ = true;
    QTimer::singleShot(0, this, [this] {
        redrawPending_ = false;
        redraw();
    });
}

QCoro::Task<> PersonScreen::openMeeting(QString meetingId)
{
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (!navigator)
        co_return;
    toolkit::Page* detail = screens().detail(meetingId);
    co_await navigator->push(detail);
}

QCoro::Task<> PersonScreen::personActions(std::shared_ptr<Json> person, std::function<QCoro::Task<>()> saved)
{
    people_ui::PersonActions actions;
    actions.onChanged = std::move(saved);
    co_await people_ui::showPersonActions(this, std::move(person), std::move(actions));
}

void PersonScreen::redraw()
{
    const AppLocalizations& l10n = state_->l10n();
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    appBar()->setTitle(state_->title());
    edit_->setVisible(state_->person.has_value());
    if (!state_->loaded) {
        waiting_->setError(state_->error);
        body_->setCurrentWidget(waiting_);
        return;
    }
    body_->setCurrentWidget(content_);
    people_widgets::clear(header_);
    const Json person = state_->person.value_or(Json::object());

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(m.gapXxl, m.gapXl, m.gapXxl, m.gapS);
    headerRow->setSpacing(m.gapL);
    auto* avatar = new toolkit::Avatar(mr::text(person, "name"), kAvatarDiameter);
    avatar->setColors(toolkit::withAlpha(toolkit::Theme::current().colors().primary, 0.12),
                      toolkit::Theme::current().colors().primary);
    headerRow->addWidget(avatar, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(m.gapXs / 2);
    QLabel* name = toolkit::makeLabel(state_->title(), toolkit::TextStyle::TitleLarge);
    name->setWordWrap(true);
    texts->addWidget(name);
    if (const QString email = mr::string(person, "email").value_or(QString()); !email.isEmpty())
        texts->addWidget(toolkit::makeLabel(email, toolkit::TextStyle::Body, toolkit::TextTone::Outline));
    QString met = person_screen::personMetLine(mr::wholeNumber(person, "meet_count").value_or(0), l10n);
    if (const std::optional<QString> together = person_screen::personTimeTogether(state_->meetings, l10n))
        met += QStringLiteral(" · ") + *together;
    QLabel* metLine = toolkit::makeLabel(met, toolkit::TextStyle::BodySmall, toolkit::TextTone::Outline);
    metLine->setObjectName(QStringLiteral("metLine"));
    metLine->setWordWrap(true);
    texts->addWidget(metLine);
    headerRow->addLayout(texts, 1);
    header_->addWidget(header);

    error_->setText(state_->error.value_or(QString()));
    error_->setVisible(state_->error.has_value());

    std::vector<PageRow> rows;
    rows.reserve(state_->openTasks.size() + state_->doneTasks.size() + state_->meetings.size() + 5);
    auto section = [&](const QString& title) { rows.emplace_back(PageRow::Kind::Heading, l10n::capitals(title, l10n.localeTag)); };
    auto emptyLine = [&](const QString& text) { rows.emplace_back(PageRow::Kind::Note, text); };
    auto opens = [&](const QIcon& icon, const QString& title, const QString& line, const char* kind, const QString& meetingId) {
        PageRow row{PageRow::Kind::Item, title, line, icon, QString::fromLatin1(kind)};
        row.value = meetingId;
        rows.push_back(std::move(row));
    };
    section(l10n.sectionOpenTasks());
    if (state_->openTasks.empty())
        emptyLine(l10n.noOpenTasksShort());
    const QIcon open = icons::icon(icons::Icon::Tasks, toolkit::GlyphTone::Primary);
    for (const Json& task : state_->openTasks)
        opens(open, mr::text(task, "task"), person_screen::personTaskLine(task, l10n), "openTask", mr::text(task, "meeting_id"));
    if (!state_->doneTasks.empty()) {
        section(l10n.sectionDelivered());
        const QIcon done = icons::icon(icons::Icon::CheckCircle);
        for (const Json& task : state_->doneTasks)
            opens(done, mr::text(task, "task"), mr::text(task, "meeting_title"), "doneTask", mr::text(task, "meeting_id"));
    }
    section(l10n.sectionMeetingsTogether());
    if (state_->meetings.empty())
        emptyLine(l10n.noMeetingsYet());
    const QIcon document = people_widgets::tintedIcon(icons::icon(icons::Icon::Document, toolkit::GlyphTone::Primary), 0.12);
    for (const Json& meeting : state_->meetings)
        opens(document, mr::text(meeting, "title", l10n.meetingFallbackTitle()), person_screen::personMeetingLine(meeting, l10n),
              "meeting", mr::text(meeting, "id"));
    list_->setRows(std::move(rows));
}
