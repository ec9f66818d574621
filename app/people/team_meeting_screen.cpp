#include "app/people/team_meeting_screen.h"

#include "app/backend/meeting_record.h"
#include "app/common/detail_widgets.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/people/people_widgets.h"
#include "app/people/team_rules.h"
#include "app/common/app_l10n.h"
#include "toolkit/controls.h"
#include "toolkit/theme.h"
#include "toolkit/waiting_view.h"
#include "platform/async.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace mr = meeting_record;

TeamMeetingScreen::TeamMeetingScreen(QString teamId, QString meetingId, std::optional<Json> focusTask, QWidget* parent)
    : TeamMeetingScreen(std::move(teamId), std::move(meetingId), std::move(focusTask), app_l10n::shared(), parent)
{
}

TeamMeetingScreen::TeamMeetingScreen(QString teamId, QString meetingId, std::optional<Json> focusTask,
                                     std::shared_ptr<const AppLocalizations> l10n, QWidget* parent)
    : toolkit::Page(parent)
{
    state_ = new TeamMeetingScreenState(this, std::move(teamId), std::move(meetingId), std::move(focusTask), l10n);
    body_ = new QStackedWidget;
    waiting_ = new toolkit::WaitingView;
    body_->addWidget(waiting_);
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("meetingTabs"));
    tabs_->setDocumentMode(true);
    tabs_->tabBar()->setExpanding(true);
    minutes_ = people_widgets::scrollColumn(&minutesColumn_);
    transcript_ = people_widgets::scrollColumn(&transcriptColumn_);
    tabs_->addTab(minutes_, l10n->tabMinutes());
    tabs_->addTab(transcript_, l10n->tabTranscript());
    body_->addWidget(tabs_);
    setBody(body_);

    transcript_->widget()->installEventFilter(this);
    transcript_->viewport()->installEventFilter(this);
    connect(state_, &TeamMeetingScreenState::changed, this, &TeamMeetingScreen::redraw);
    redraw();
    detach(state_->load());
}

QString TeamMeetingScreen::waitingText() const
{
    return waiting_->text();
}

bool TeamMeetingScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (holdFocus_) {
        // The transcript's height settles only once it is laid out at its width (and again when the window
        // changes); the focused segment stays at the top until the user moves the view.
        if (watched == transcript_->widget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            scrollToFocus();
        const QEvent::Type t = event->type();
        if (watched == transcript_->viewport() && (t == QEvent::Wheel || t == QEvent::MouseButtonPress))
            holdFocus_ = false;
    }
    return toolkit::Page::eventFilter(watched, event);
}

void TeamMeetingScreen::scrollToFocus()
{
    if (focused_)
        transcript_->verticalScrollBar()->setValue(focused_->y());
}

void TeamMeetingScreen::redraw()
{
    const AppLocalizations& l10n = state_->l10n();
    if (!state_->meeting) {
        appBar()->setTitle(QString());
        waiting_->setError(state_->error);
        body_->setCurrentWidget(waiting_);
        return;
    }
    appBar()->setTitle(mr::text(*state_->meeting, "title", l10n.meetingFallbackTitle()));
    if (built_)
        return;
    built_ = true;
    fillMinutes();
    fillTranscript();
    body_->setCurrentWidget(tabs_);
    // Opened at a task: the transcript first, also when the segment was not found.
    tabs_->setCurrentWidget(state_->focusTask ? transcript_ : minutes_);
    holdFocus_ = focused_ != nullptr;
    scrollToFocus();
}

void TeamMeetingScreen::fillMinutes()
{
    const AppLocalizations& l10n = state_->l10n();
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const Json& minutes = mr::map(*state_->meeting, "summary_json");
    const Json& names = mr::map(*state_->meeting, "speaker_names");
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(m.gapXl, 0, m.gapXl, 0);
    column->setSpacing(0);
    column->addWidget(detail_widgets::sectionHeading(l10n.sectionSummary()));
    QLabel* summary = toolkit::makeLabel(mr::text(minutes, "summary"), toolkit::TextStyle::BodyLarge);
    summary->setObjectName(QStringLiteral("summary"));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(summary);
    auto section = [&](const QString& heading, const QStringList& lines) {
        if (lines.isEmpty())
            return;
        column->addWidget(detail_widgets::sectionHeading(heading));
        for (const QString& line : lines)
            column->addWidget(detail_widgets::bullet(line));
    };
    section(l10n.sectionKeyTakeaways(), mr::texts(minutes, "key_points"));
    section(l10n.sectionDecisions(), mr::texts(minutes, "decisions"));
    QStringList items;
    for (const Json& item : mr::list(minutes, "action_items"))
        items << team_rules::actionItemLine(item, names, l10n);
    section(l10n.sectionActionItems(), items);
    minutesColumn_->addWidget(content);
    minutesColumn_->addStretch(1);
}

void TeamMeetingScreen::fillTranscript()
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
    const Json& names = mr::map(*state_->meeting, "speaker_names");
    const Json& segments = mr::list(mr::map(*state_->meeting, "transcript_json"), "segments");
    transcriptColumn_->setContentsMargins(m.gapM, m.gapS, m.gapM, m.gapXxl);
    transcriptColumn_->setSpacing(m.gapXs);
    int index = 0;
    for (const Json& segment : segments) {
        auto* block = new QFrame;
        block->setObjectName(QStringLiteral("segment"));
        block->setProperty("index", index);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(m.gapM, m.gapS, m.gapM, m.gapS);
        column->setSpacing(m.gapXs);
        QLabel* speaker = toolkit::makeLabel(team_rules::speakerName(names, mr::text(segment, "speaker")),
                                             toolkit::TextStyle::TitleSmall, toolkit::TextTone::Primary);
        QFont font = speaker->font();
        font.setWeight(QFont::ExtraBold);
        speaker->setFont(font);
        column->addWidget(speaker);
        QLabel* text = toolkit::makeLabel(mr::text(segment, "text"), toolkit::TextStyle::Body);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
        if (state_->focusSegment == index) {
            block->setProperty("focused", true);
            block->setStyleSheet(QStringLiteral("QFrame#segment { background: %1; border: 1px solid %2; border-radius: %3px; }")
                                     .arg(toolkit::withAlpha(c.primary, 0.14).name(QColor::HexArgb),
                                          toolkit::withAlpha(c.primary, 0.40).name(QColor::HexArgb))
                                     .arg(m.radiusM));
            focused_ = block;
        }
        transcriptColumn_->addWidget(block);
        ++index;
    }
    transcriptColumn_->addStretch(1);
}
