#include "app/people/team_meeting_screen.h"

#include "app/backend/meeting_record.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/people/page_rows.h"
#include "app/people/team_rules.h"
#include "app/common/app_l10n.h"
#include "toolkit/waiting_view.h"
#include "platform/async.h"

#include <QEvent>
#include <QTimer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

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
    minutes_ = new PageRowList;
    minutes_->setObjectName(QStringLiteral("minutes"));
    transcript_ = new PageRowList;
    transcript_->setObjectName(QStringLiteral("transcript"));
    tabs_->addTab(minutes_, l10n->tabMinutes());
    tabs_->addTab(transcript_, l10n->tabTranscript());
    body_->addWidget(tabs_);
    setBody(body_);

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
        // The rows' heights settle only once the list is laid out at its width (and again when the window
        // changes); the focused segment stays at the top until the user moves the view.
        const QEvent::Type t = event->type();
        if (watched == transcript_->viewport() && t == QEvent::Resize)
            QTimer::singleShot(0, this, [this] {
                if (holdFocus_)
                    scrollToFocus();
            });
        if (watched == transcript_->viewport() && (t == QEvent::Wheel || t == QEvent::MouseButtonPress))
            holdFocus_ = false;
    }
    return toolkit::Page::eventFilter(watched, event);
}

void TeamMeetingScreen::scrollToFocus()
{
    if (focused_)
        transcript_->showAtTop(*focused_);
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
    holdFocus_ = focused_.has_value();
    scrollToFocus();
}

void TeamMeetingScreen::fillMinutes()
{
    const AppLocalizations& l10n = state_->l10n();
    const Json& minutes = mr::map(*state_->meeting, "summary_json");
    const Json& names = mr::map(*state_->meeting, "speaker_names");
    std::vector<PageRow> rows;
    rows.emplace_back(PageRow::Kind::Heading, l10n::capitals(l10n.sectionSummary(), l10n.localeTag));
    PageRow summary{PageRow::Kind::Paragraph, mr::text(minutes, "summary")};
    summary.name = QStringLiteral("summary");
    rows.push_back(std::move(summary));
    auto section = [&](const QString& heading, const QStringList& lines) {
        if (lines.isEmpty())
            return;
        rows.emplace_back(PageRow::Kind::Heading, l10n::capitals(heading, l10n.localeTag));
        for (const QString& line : lines) {
            PageRow bullet{PageRow::Kind::Bullet, line};
            bullet.name = QStringLiteral("bullet");
            rows.push_back(std::move(bullet));
        }
    };
    section(l10n.sectionKeyTakeaways(), mr::texts(minutes, "key_points"));
    section(l10n.sectionDecisions(), mr::texts(minutes, "decisions"));
    QStringList items;
    for (const Json& item : mr::list(minutes, "action_items"))
        items << team_rules::actionItemLine(item, names, l10n);
    section(l10n.sectionActionItems(), items);
    minutes_->setRows(std::move(rows));
}

void TeamMeetingScreen::fillTranscript()
{
    const Json& names = mr::map(*state_->meeting, "speaker_names");
    const Json& segments = mr::list(mr::map(*state_->meeting, "transcript_json"), "segments");
    std::vector<PageRow> rows;
    rows.reserve(segments.size());
    for (const Json& segment : segments) {
        PageRow row{PageRow::Kind::Segment, team_rules::speakerName(names, mr::text(segment, "speaker")),
                    mr::text(segment, "text")};
        row.name = QStringLiteral("segment");
        row.value = int(rows.size());
        if (state_->focusSegment == int(rows.size())) {
            row.accent = true;
            focused_ = int(rows.size());
        }
        rows.push_back(std::move(row));
    }
    transcript_->setRows(std::move(rows));
}
