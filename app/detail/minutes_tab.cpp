#include "app/detail/minutes_tab.h"

#include "app/backend/meeting_record.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_rules.h"
#include "app/detail/detail_screen_state.h"
#include "app/common/detail_widgets.h"
#include "app/detail/fun_facts.h"
#include "app/detail/minutes_notes.h"
#include "app/common/number_format.h"
#include "platform/async.h"
#include "toolkit/controls.h"
#include "toolkit/first_paint.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

using detail_widgets::bullet;
using detail_widgets::icon;
using detail_widgets::sectionHeading;
using detail_widgets::wrapped;

// An action item: a card with an empty check box, the task and its owner and due date.
QWidget* actionCard(const QString& task, const QString& subtitle)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* card = new toolkit::Card(toolkit::Card::Variant::Filled);
    card->setProperty("role", QStringLiteral("actionItem"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(m.gapM, m.gapS, m.gapM, m.gapS);
    row->setSpacing(m.gapM);
    auto* box = new QLabel;
    box->setPixmap(toolkit::symbolicIcon(QStringLiteral("checkbox"), toolkit::GlyphTone::Primary)
                       .pixmap(m.iconSize - 4, m.iconSize - 4));
    row->addWidget(box, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = wrapped(task, toolkit::TextStyle::Body);
    QFont semi = title->font();
    semi.setWeight(QFont::DemiBold);
    title->setFont(semi);
    texts->addWidget(title);
    texts->addWidget(wrapped(subtitle, toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted));
    row->addLayout(texts, 1);
    return card;
}

QWidget* factRow(const char* iconName, const QString& text, toolkit::TextTone tone = toolkit::TextTone::Normal)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, m.gapS);
    layout->setSpacing(m.gapS + m.gapXs);
    if (iconName) {
        auto* mark = new QLabel;
        mark->setPixmap(icon(iconName).pixmap(m.gapL, m.gapL));
        mark->setFixedWidth(m.gapL);
        layout->addWidget(mark, 0, Qt::AlignTop);
    }
    QLabel* label = wrapped(text, toolkit::TextStyle::Body, tone);
    if (!iconName) {
        QFont italic = label->font();
        italic.setItalic(true);
        label->setFont(italic);
    }
    layout->addWidget(label, 1);
    return row;
}

// A place in the column that is filled again on its own.
QWidget* slot(QVBoxLayout* column)
{
    auto* place = new QWidget;
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    column->addWidget(place);
    return place;
}

QVBoxLayout* emptied(QWidget* place)
{
    auto* layout = static_cast<QVBoxLayout*>(place->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    return layout;
}

} // namespace

MinutesTab::MinutesTab(DetailScreenState* state, std::shared_ptr<const AppLocalizations> l10n, QWidget* parent)
    : QScrollArea(parent), state_(state), l10n_(std::move(l10n))
{
    setObjectName(QStringLiteral("minutesTab"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void MinutesTab::setParticipantsRow(QWidget* row)
{
    participants_ = row;
    rebuild();
}

void MinutesTab::rebuild()
{
    // A rebuild while the last one is still adding its rows keeps the place that one was to return to.
    const int scrolled = pending_.empty() ? verticalScrollBar()->value() : scrollBack_;
    pending_.clear();
    ++generation_;
    if (participants_)
        participants_->setParent(nullptr);
    QWidget* old = takeWidget();
    delete old;
    page_ = nullptr;
    column_ = nullptr;
    tree_ = {};
    if (!state_->meeting)
        return;

    const AppLocalizations& t = *l10n_;
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const Json& meeting = *state_->meeting;
    const Json& minutes = state_->minutesShown();

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("minutesContent"));
    page_ = new QVBoxLayout(content);
    page_->setContentsMargins(m.gapXl, m.gapS, m.gapXl, m.gapXxl);
    page_->setSpacing(0);
    column_ = page_;

    // The rows are made from texts taken now: a row made later must not reach into a record that changed.
    const auto add = [this](std::function<void()> row) { pending_.push_back(std::move(row)); };
    const auto addTexts = [&](const char* key, const QString& heading, const QIcon& mark) {
        const QStringList items = meeting_record::texts(minutes, key);
        if (items.isEmpty())
            return;
        add([this, heading] { column_->addWidget(sectionHeading(heading)); });
        for (const QString& item : items)
            add([this, item, mark] { column_->addWidget(bullet(item, mark)); });
    };

    // 1. The follow-up thread.
    add([this] {
        threadSlot_ = slot(column_);
        fillThreadLink();
    });

    // 2. Start, length, kind, template.
    if (const QString meta = detail_rules::metaLine(meeting, minutes, t); !meta.isEmpty())
        add([this, meta] {
            QLabel* line = wrapped(meta, toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
            line->setObjectName(QStringLiteral("metaLine"));
            column_->addWidget(line);
            // Apart from the participants' heading under it.
            column_->addSpacing(toolkit::Theme::current().metrics().gapM);
        });

    // 3. The participants.
    add([this] {
        if (participants_)
            column_->addWidget(participants_);
    });

    // 4. Summary, always.
    add([this, heading = t.sectionSummary()] { column_->addWidget(sectionHeading(heading)); });
    const QString summaryHtml =
        QStringLiteral("<p style=\"line-height:145%\">%1</p>")
            .arg(meeting_record::text(minutes, "summary").toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    add([this, summaryHtml] {
        QLabel* summary = toolkit::makeLabel({}, toolkit::TextStyle::BodyLarge);
        summary->setObjectName(QStringLiteral("summary"));
        summary->setWordWrap(true);
        summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
        summary->setTextFormat(Qt::RichText);
        summary->setText(summaryHtml);
        column_->addWidget(summary);
    });

    // 5-6. Key takeaways and decisions.
    addTexts("key_points", t.sectionKeyTakeaways(), {});
    addTexts("decisions", t.sectionDecisions(), icon("emblem-ok"));

    // 7. Notes by theme.
    const std::vector<minutes_notes::NoteTheme> notes = minutes_notes::parseNotes(
        meeting_record::value(minutes, "notes") ? *meeting_record::value(minutes, "notes") : Json());
    if (!notes.empty()) {
        add([this, heading = t.sectionNotes()] { column_->addWidget(sectionHeading(heading)); });
        const QIcon dash = icon("list-remove");
        for (const auto& theme : notes) {
            add([this, text = theme.theme] {
                const toolkit::Metrics& m = toolkit::Theme::current().metrics();
                QLabel* title = wrapped(text, toolkit::TextStyle::TitleSmall);
                title->setContentsMargins(0, m.gapXs, 0, m.gapXs);
                column_->addWidget(title);
            });
            for (const auto& point : theme.points) {
                add([this, text = point.text] { column_->addWidget(bullet(text)); });
                for (const QString& detail : point.detail)
                    add([this, detail, dash] { column_->addWidget(bullet(detail, dash, 22)); });
            }
        }
    }

    // 8. What became of the last meeting's action items.
    const Json& previous = meeting_record::list(minutes, "previous_action_items");
    if (!previous.empty()) {
        add([this, heading = t.sectionFromLastMeeting()] { column_->addWidget(sectionHeading(heading)); });
        for (const Json& item : previous) {
            const QString status = meeting_record::previousStatus(item);
            const QIcon mark = status == QLatin1String("done")      ? icon("emblem-ok")
                               : status == QLatin1String("dropped") ? icon("action-unavailable")
                                                                    : icon("radio");
            add([this, line = detail_rules::previousItemLine(item), mark] { column_->addWidget(bullet(line, mark)); });
        }
    }

    // 9. Action items, as cards that do not react.
    const Json& actions = meeting_record::list(minutes, "action_items");
    if (!actions.empty()) {
        add([this, heading = t.sectionActionItems()] { column_->addWidget(sectionHeading(heading)); });
        for (const Json& item : actions)
            add([this, task = meeting_record::text(item, "task"), subtitle = detail_rules::actionSubtitle(item, meeting, t)] {
                column_->addWidget(actionCard(task, subtitle));
                column_->addSpacing(toolkit::Theme::current().metrics().cardSpacing);
            });
    }

    // 10. Follow-ups.
    addTexts("follow_ups", t.sectionFollowUps(), icon("alarm"));

    // 11-12. Who spoke, and the fun facts.
    add([this] {
        whoSpokeSlot_ = slot(column_);
        fillWhoSpoke();
    });
    add([this] { addFunFacts(column_); });

    // 13. The buttons at the foot.
    add([this] {
        const AppLocalizations& t = *l10n_;
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        column_->addSpacing(m.gapXxl);
        const auto footButton = [&](const QString& text, const QIcon& mark, const char* name, auto signal) {
            auto* button = new toolkit::Button(toolkit::Button::Variant::Outlined, text);
            button->setObjectName(QString::fromLatin1(name));
            button->setIcon(mark);
            connect(button, &QPushButton::clicked, this, signal);
            column_->addWidget(button);
            column_->addSpacing(m.gapS);
        };
        footButton(t.recordFollowUpMeeting(), icon("list-add"), "recordFollowUp", &MinutesTab::followUpRequested);
        if (detailPlugins().sharePdf)
            footButton(t.shareMinutesPdf(), icon("x-office-document"), "sharePdf", &MinutesTab::sharePdfRequested);
        if (detailPlugins().shareMd)
            footButton(t.shareTranscriptMd(), icon("text-x-generic"), "shareMd", &MinutesTab::shareMdRequested);
    });

    // A long meeting's minutes run to a few hundred rows: the first screenful is painted first and the rest
    // follows a block per turn of the event loop, so the page opens at once and stays responsive.
    addRows(kFirstRows);
    if (pending_.empty())
        page_->addStretch(1);
    setWidget(content);
    if (pending_.empty())
        verticalScrollBar()->setValue(scrolled);
    else {
        scrollBack_ = scrolled;
        detach(addRest(generation_));
    }
}

void MinutesTab::addRows(std::size_t count)
{
    for (; count > 0 && !pending_.empty(); --count) {
        const std::function<void()> row = std::move(pending_.front());
        pending_.pop_front();
        row();
    }
}

// Rows made after the first paint go into blocks of their own: the page's column then holds a few dozen items
// however many rows there are, so laying it out again as a block joins stays cheap. Each turn leaves the page laid
// out as it will be painted: a frame painted between two turns never shows new rows at the top, nor the page
// squeezed into the height it had before the block came.
void MinutesTab::addBlock()
{
    QElapsedTimer spent;
    spent.start();
    auto* block = new QWidget;
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    column_ = rows;
    do
        addRows(1);
    while (!pending_.empty() && spent.nsecsElapsed() < std::chrono::nanoseconds(kSliceBudget).count());
    column_ = page_;
    joinTree(block);
    if (pending_.empty())
        page_->addStretch(1);
    layOutNow();
}

// The blocks hang in a tree of boxes of at most `kFanOut` each, three deep under the page: a new block makes only
// the boxes on its way up to the page measure themselves again, whatever the number of blocks before it (the last
// box grows past `kFanOut` only beyond 32,768 blocks).
void MinutesTab::joinTree(QWidget* block)
{
    const auto box = [](QVBoxLayout* parent) {
        auto* widget = new QWidget;
        auto* column = new QVBoxLayout(widget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        parent->addWidget(widget);
        widget->show();
        return column;
    };
    if (!tree_[0])
        tree_[0] = box(page_);
    for (std::size_t level = 1; level < tree_.size(); ++level)
        if (!tree_[level] || (tree_[level]->count() >= kFanOut && tree_[level - 1]->count() < kFanOut)) {
            tree_[level] = box(tree_[level - 1]);
            for (std::size_t below = level + 1; below < tree_.size(); ++below)
                tree_[below] = nullptr;
        }
    tree_.back()->addWidget(block);
    block->show();
}

void MinutesTab::layOutNow()
{
    // The content takes its new height first, then its rows take their places in it.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
    if (page_)
        page_->activate();
}

QCoro::Task<> MinutesTab::addRest(quint64 generation)
{
    QPointer self(this);
    QPointer<QWidget> content = widget();
    if (!content)
        co_return;
    co_await toolkit::afterFirstPaint(content);
    const std::chrono::milliseconds nextTurn(0);
    while (self && generation == generation_ && !pending_.empty()) {
        addBlock();
        if (!pending_.empty())
            co_await QCoro::sleepFor(nextTurn);
    }
    if (self && generation == generation_)
        verticalScrollBar()->setValue(scrollBack_);
}

void MinutesTab::refreshCompanions()
{
    if (!threadSlot_ && pending_.empty())
        return rebuild();
    // A place not made yet is filled when it is made.
    if (threadSlot_)
        fillThreadLink();
    if (whoSpokeSlot_)
        fillWhoSpoke();
    layOutNow();
}

void MinutesTab::fillThreadLink()
{
    auto* column = emptied(threadSlot_);
    const std::vector<int> thread = state_->thread();
    threadSlot_->setVisible(thread.size() >= 2);
    if (thread.size() < 2)
        return;
    auto* link = new toolkit::Button(toolkit::Button::Variant::Text,
                                     l10n_->partOfThread(state_->threadPosition(), int(thread.size())));
    link->setObjectName(QStringLiteral("threadLink"));
    link->setIcon(icon("user-available"));
    connect(link, &QPushButton::clicked, this, &MinutesTab::threadRequested);
    column->addWidget(link, 0, Qt::AlignLeading);
}

void MinutesTab::fillWhoSpoke()
{
    auto* column = emptied(whoSpokeSlot_);
    whoSpokeSlot_->setVisible(!state_->talkRatio.empty());
    if (state_->talkRatio.empty())
        return;
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    column->addWidget(sectionHeading(l10n_->sectionWhoSpoke()));
    for (const Json& share : state_->talkRatio) {
        auto* row = new QWidget;
        row->setProperty("role", QStringLiteral("talkShare"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, m.gapS);
        layout->setSpacing(m.gapS);
        auto* name = new toolkit::ElidedLabel(
            detail_rules::displayName(*state_->meeting, meeting_record::text(share, "speaker")), 1);
        QFont semi = name->font();
        semi.setWeight(QFont::DemiBold);
        name->setFont(semi);
        name->setFixedWidth(110);
        layout->addWidget(name);
        auto* bar = new detail_widgets::FillBar(8);
        const double fraction = meeting_record::number(share, "share");
        bar->setValue(std::isfinite(fraction) ? fraction : 0.0);
        layout->addWidget(bar, 1);
        QLabel* figures = toolkit::makeLabel(detail_rules::talkShareFigures(share), toolkit::TextStyle::BodySmall,
                                             toolkit::TextTone::Muted);
        figures->setFixedWidth(76);
        layout->addWidget(figures);
        column->addWidget(row);
    }
}

void MinutesTab::addFunFacts(QVBoxLayout* column)
{
    const std::optional<fun_facts::Counts> counts = fun_facts::count(*state_->meeting);
    if (!counts)
        return;
    const AppLocalizations& t = *l10n_;
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    column->addWidget(sectionHeading(t.sectionFunFacts()));
    column->addWidget(factRow("user-available",
                              t.funFactWords(number_format::grouped(counts->words, t.localeTag),
                                             number_format::grouped(counts->characters, t.localeTag),
                                             int(std::min<qint64>(counts->wordsPerMinute(), INT_MAX)))));
    column->addWidget(factRow("appointment-soon", t.funFactTalkingTime(fun_facts::clock(counts->talkingSec))));
    if (fun_facts::showsMonologue(*counts))
        column->addWidget(factRow("audio-input-microphone",
                                  t.funFactLongestMonologue(detail_rules::displayName(*state_->meeting, *counts->longestSpeaker),
                                                            fun_facts::clock(counts->longestSec),
                                                            int(std::min<qint64>(counts->longestWords, INT_MAX)))));
    if (const auto pages = funfacts_extra::typedPagesLine(counts->words))
        column->addWidget(factRow("accessories-dictionary", *pages));
    if (const auto scale = funfacts_extra::wordScaleLine(counts->words))
        column->addWidget(factRow("view-continuous", *scale));
    column->addWidget(factRow(nullptr, funfacts_extra::worthLine(meeting_record::id(*state_->meeting)),
                              toolkit::TextTone::Muted));

    for (const fun_facts::SpeakerTally& speaker : counts->byTalkingTime()) {
        auto* block = new QWidget;
        block->setProperty("role", QStringLiteral("speakerFact"));
        auto* layout = new QVBoxLayout(block);
        layout->setContentsMargins(0, m.gapXs, 0, m.gapS);
        layout->setSpacing(m.gapXs);
        auto* line = new QHBoxLayout;
        line->setSpacing(m.gapS);
        QLabel* name = toolkit::makeLabel(detail_rules::displayName(*state_->meeting, speaker.speaker));
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        line->addWidget(name);
        line->addWidget(toolkit::makeLabel(fun_facts::speakerLine(speaker, counts->talkingSec),
                                           toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted),
                        1);
        layout->addLayout(line);
        auto* bar = new detail_widgets::FillBar(6, detail_rules::speakerColor(speaker.speaker));
        bar->setValue(speaker.seconds / counts->talkingSec);
        layout->addWidget(bar);
        column->addWidget(block);
    }
}
