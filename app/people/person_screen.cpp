#include "app/people/person_screen.h"

#include "app/backend/meeting_record.h"
#include "app/common/detail_widgets.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/people/people_widgets.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "platform/async.h"
#include "toolkit/avatar.h"
#include "toolkit/controls.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/sheet_row.h"
#include "toolkit/theme.h"
#include "toolkit/waiting_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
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
    state_ = new PersonScreenState(this, std::move(personId), std::move(name), l10n);
    edit_ = appBar()->addAction(icons::icon(icons::Icon::Edit), l10n->editPerson());
    edit_->setObjectName(QStringLiteral("edit"));

    body_ = new QStackedWidget;
    waiting_ = new toolkit::WaitingView;
    waiting_->offerRetry(l10n->retryAction());
    body_->addWidget(waiting_);
    connect(waiting_, &toolkit::WaitingView::retryRequested, state_, [this] { detach(state_->load()); });
    scroll_ = people_widgets::scrollColumn(&column_);
    body_->addWidget(scroll_);
    setBody(body_);

    auto* pull = new toolkit::PullToRefresh(scroll_);
    connect(pull, &toolkit::PullToRefresh::refreshRequested, state_, [this] { detach(state_->load()); });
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

QWidget* PersonScreen::content() const
{
    return scroll_->widget();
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
    body_->setCurrentWidget(scroll_);
    people_widgets::clear(column_);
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
    column_->addWidget(header);

    auto section = [&](const QString& title) {
        QLabel* heading = detail_widgets::sectionHeading(title);
        heading->setContentsMargins(m.gapXxl, m.gapXl, m.gapXxl, m.gapXs);
        column_->addWidget(heading);
    };
    auto emptyLine = [&](const QString& text) {
        QLabel* label = toolkit::makeLabel(text, toolkit::TextStyle::Body, toolkit::TextTone::Outline);
        label->setContentsMargins(m.gapXxl, m.gapXs, m.gapXxl, m.gapXs);
        column_->addWidget(label);
    };
    auto opens = [this](toolkit::SheetRow* row, const QString& meetingId) {
        connect(row, &QAbstractButton::clicked, state_, [this, meetingId] { detach(state_->openMeeting(meetingId)); });
        column_->addWidget(row);
    };

    if (state_->error) {
        QLabel* error = toolkit::makeLabel(*state_->error, toolkit::TextStyle::Body, toolkit::TextTone::Error);
        error->setObjectName(QStringLiteral("error"));
        error->setWordWrap(true);
        error->setContentsMargins(m.gapXxl, 0, m.gapXxl, 0);
        column_->addWidget(error);
    }
    section(l10n.sectionOpenTasks());
    if (state_->openTasks.empty())
        emptyLine(l10n.noOpenTasksShort());
    for (const Json& task : state_->openTasks)
        opens(people_widgets::row(icons::icon(icons::Icon::Tasks, toolkit::GlyphTone::Primary), mr::text(task, "task"),
                                  person_screen::personTaskLine(task, l10n), QStringLiteral("openTask")),
              mr::text(task, "meeting_id"));
    if (!state_->doneTasks.empty()) {
        section(l10n.sectionDelivered());
        for (const Json& task : state_->doneTasks)
            opens(people_widgets::row(icons::icon(icons::Icon::CheckCircle), mr::text(task, "task"),
                                      mr::text(task, "meeting_title"), QStringLiteral("doneTask")),
                  mr::text(task, "meeting_id"));
    }
    section(l10n.sectionMeetingsTogether());
    if (state_->meetings.empty())
        emptyLine(l10n.noMeetingsYet());
    const QIcon document = people_widgets::tintedIcon(icons::icon(icons::Icon::Document, toolkit::GlyphTone::Primary), 0.12);
    for (const Json& meeting : state_->meetings)
        opens(people_widgets::row(document, mr::text(meeting, "title", l10n.meetingFallbackTitle()),
                                  person_screen::personMeetingLine(meeting, l10n), QStringLiteral("meeting")),
              mr::text(meeting, "id"));
    column_->addStretch(1);
}
