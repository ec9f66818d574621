#include "app/settings/stats_screen.h"

#include "app/settings/stats_journal.h"
#include "app/common/app_l10n.h"
#include "app/common/page_host.h"
#include "app/common/icons.h"
#include "platform/async.h"
#include "toolkit/controls.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/theme.h"
#include "toolkit/waiting_view.h"

#include "app/l10n/gen/app_localizations.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A square and the gap after it, at the grid's natural size; the grid shrinks both alike.
constexpr double kGapPart = 0.25;

int naturalSquare()
{
    return toolkit::Theme::current().metrics().gapL;
}

QWidget* tile(const QString& value, const QString& label, int position)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* card = new toolkit::Card(toolkit::Card::Variant::Filled);
    card->setObjectName(QStringLiteral("tile:%1").arg(position));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(m.gapL, m.gapM, m.gapL, m.gapM);
    column->setSpacing(m.gapXs);
    auto* shown = toolkit::makeLabel(value, toolkit::TextStyle::Headline, toolkit::TextTone::Primary);
    shown->setObjectName(QStringLiteral("value"));
    QFont bold = shown->font();
    bold.setBold(true);
    shown->setFont(bold);
    column->addWidget(shown);
    auto* caption = toolkit::makeLabel(label, toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    caption->setObjectName(QStringLiteral("label"));
    caption->setWordWrap(true);
    column->addWidget(caption);
    column->addStretch(1);
    return card;
}

} // namespace

JournalGrid::JournalGrid(QDate today, QSet<QString> days, QWidget* parent)
    : QWidget(parent), today_(today), days_(std::move(days))
{
    setObjectName(QStringLiteral("journalGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize JournalGrid::sizeHint() const
{
    const double step = naturalSquare() * (1 + kGapPart);
    return {int(stats_journal::kWeeks * step), int(7 * step)};
}

int JournalGrid::heightForWidth(int width) const
{
    const QSize natural = sizeHint();
    return width >= natural.width() ? natural.height() : natural.height() * width / std::max(1, natural.width());
}

void JournalGrid::paintEvent(QPaintEvent*)
{
    const auto& c = toolkit::Theme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize natural = sizeHint();
    const double scale = std::min(1.0, double(width()) / std::max(1, natural.width()));
    const double step = naturalSquare() * (1 + kGapPart) * scale;
    const double side = naturalSquare() * scale;
    const double radius = side / 4;
    const double left = (width() - stats_journal::kWeeks * step) / 2;
    QColor faint = c.onSurface;
    faint.setAlphaF(0.08f);
    painter.setPen(Qt::NoPen);
    for (int column = 0; column < stats_journal::kWeeks; ++column) {
        // Time runs in the reading direction: the oldest week stands where a line begins.
        const int place = layoutDirection() == Qt::RightToLeft ? stats_journal::kWeeks - 1 - column : column;
        for (int row = 0; row < 7; ++row) {
            const stats_journal::Square square = stats_journal::square(today_, column, row, days_);
            if (square == stats_journal::Square::future)
                continue;
            painter.setBrush(square == stats_journal::Square::filled ? c.primary : faint);
            painter.drawRoundedRect(QRectF(left + place * step, row * step, side, side), radius, radius);
        }
    }
}

StatsScreen::StatsScreen(QWidget* parent, std::shared_ptr<const AppLocalizations> l10n)
    : toolkit::Page(parent), l10n_(l10n ? std::move(l10n) : app_l10n::shared())
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    state_ = new StatsScreenState(std::make_unique<PageHost>(this), this);
    appBar()->setTitle(l10n_->menuStats());
    settings_ = appBar()->addAction(icons::icon(icons::Icon::Settings), l10n_->menuSettings());
    settings_->setObjectName(QStringLiteral("settings"));
    connect(settings_, &QToolButton::clicked, this, [this] { detach(state_->openSettings()); });

    stack_ = new QStackedWidget;
    waiting_ = new toolkit::WaitingView;
    stack_->addWidget(waiting_);

    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("statsList"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    figures_ = new QWidget;
    column_ = new QVBoxLayout(figures_);
    column_->setContentsMargins(m.gapL, m.gapL, m.gapL, m.gapXxl);
    column_->setSpacing(m.gapM);
    grid_ = new QGridLayout;
    grid_->setSpacing(m.gapM);
    column_->addLayout(grid_);
    column_->addStretch(1);
    area->setWidget(figures_);
    stack_->addWidget(area);
    auto* pull = new toolkit::PullToRefresh(area);
    connect(pull, &toolkit::PullToRefresh::refreshRequested, this, [this] { detach(state_->load()); });
    setBody(stack_);

    connect(state_, &StatsScreenState::changed, this, &StatsScreen::redraw);
    redraw();
    detach(state_->load());
}

QString StatsScreen::waitingText() const
{
    return state_->error().value_or(QString());
}

QList<QPair<QString, QString>> StatsScreen::tiles() const
{
    QList<QPair<QString, QString>> out;
    for (int i = 0; i < grid_->count(); ++i) {
        const QWidget* card = grid_->itemAt(i)->widget();
        out.append({card->findChild<QLabel*>(QStringLiteral("value"))->text(),
                    card->findChild<QLabel*>(QStringLiteral("label"))->text()});
    }
    return out;
}

void StatsScreen::redraw()
{
    const std::optional<Json>& stats = state_->stats();
    if (!stats) {
        stack_->setCurrentIndex(0);
        waiting_->setError(state_->error());
        return;
    }
    stack_->setCurrentIndex(1);
    while (QLayoutItem* item = grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const Json& s = *stats;
    const AppLocalizations& l = *l10n_;
    const QList<QPair<QString, QString>> figures{
        {stats_journal::figure(s, "meetings"), l.statMeetings()},
        {stats_journal::figure(s, "total_minutes"), l.statMinutesRecorded()},
        {stats_journal::figure(s, "days_active"), l.statDaysActive()},
        {stats_journal::figure(s, "minutes_this_month"), l.statMinutesThisMonth()},
        {stats_journal::figure(s, "avg_minutes"), l.statAvgMeeting()},
        {stats_journal::firstMeeting(s, l.localeTag), l.statFirstMeeting()},
        {l.statWeeksShort(stats_journal::whole(s, "streak_weeks")), l.statRecordingStreak()},
    };
    for (int i = 0; i < figures.size(); ++i)
        grid_->addWidget(tile(figures[i].first, figures[i].second, i), i / 2, i % 2);

    delete journal_;
    journal_ = nullptr;
    const QSet<QString> days = stats_journal::days(s);
    if (days.isEmpty())
        return;
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* card = new toolkit::Card(toolkit::Card::Variant::Filled);
    card->setObjectName(QStringLiteral("journal"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(m.gapL, m.gapL, m.gapL, m.gapL);
    column->setSpacing(m.gapM);
    auto* header = new QHBoxLayout;
    header->setSpacing(m.gapS);
    header->addWidget(new icons::IconView(icons::Icon::SelfCare, toolkit::GlyphTone::Primary, m.iconSize));
    auto* title = toolkit::makeLabel(l.selfJournalTitle(), toolkit::TextStyle::TitleSmall);
    header->addWidget(title, 1);
    const int streak = stats_journal::whole(s, "self_streak_weeks");
    auto* streakLabel = streak < 1 ? toolkit::makeLabel(l.startAStreak(), toolkit::TextStyle::BodySmall, toolkit::TextTone::Outline)
                                   : toolkit::makeLabel(l.weeksInARow(streak), toolkit::TextStyle::BodySmall, toolkit::TextTone::Primary);
    streakLabel->setObjectName(QStringLiteral("streak"));
    if (streak >= 1) {
        QFont bold = streakLabel->font();
        bold.setBold(true);
        streakLabel->setFont(bold);
    }
    header->addWidget(streakLabel);
    column->addLayout(header);
    column->addWidget(new JournalGrid(state_->today(), days));
    auto* caption = toolkit::makeLabel(l.selfJournalCaption(), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    caption->setWordWrap(true);
    column->addWidget(caption);
    column_->insertWidget(1, card);
    journal_ = card;
}
