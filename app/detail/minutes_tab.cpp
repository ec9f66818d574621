#include "app/detail/minutes_tab.h"

#include "app/backend/meeting_record.h"
#include "app/common/detail_widgets.h"
#include "app/common/intervals.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_rules.h"
#include "app/detail/detail_screen_state.h"
#include "app/detail/minutes_rows.h"
#include "platform/async.h"
#include "toolkit/first_paint.h"
#include "toolkit/controls.h"
#include "toolkit/row_copy.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

using detail_widgets::icon;
using detail_widgets::sectionHeading;
using detail_widgets::wrapped;

MinutesTab::MinutesTab(DetailScreenState* state, std::shared_ptr<const AppLocalizations> l10n, QWidget* parent)
    : QListView(parent), state_(state), l10n_(std::move(l10n))
{
    setObjectName(QStringLiteral("minutesTab"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);
    setWordWrap(true);
    model_ = new MinutesRowsModel(this);
    delegate_ = new MinutesRowDelegate(this);
    setItemDelegate(delegate_);
    setModel(model_);
    // The rows' text is painted, not selectable: a click chooses a row and Ctrl+C copies it.
    toolkit::RowCopy::attach(this);
    // Rows that move take their measured heights with them, before the list places the rows anew.
    const auto moving = [this](const QModelIndex&, int first, int) {
        delegate_->forgetFrom(first);
        nextRow_ = std::min(nextRow_, first);
    };
    connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, moving);
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, moving);
    // A page the reader moved while its rows were measured stays where they moved it.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { scrollBack_ = -1; });
    slices_.setSingleShot(true);
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &MinutesTab::measureSlice);
}

void MinutesTab::setParticipantsRow(QWidget* row)
{
    participants_ = row;
    // Before the first rebuild there is no head to put it in: that rebuild does.
    if (head_)
        rebuild();
}

void MinutesTab::rebuild()
{
    // A rebuild while the last one is still being measured keeps the place that one was to return to.
    const int scrolled = measuring_ && scrollBack_ >= 0 ? scrollBack_ : verticalScrollBar()->value();
    ++generation_;
    slices_.stop();
    measuring_ = false;
    waitingFirstPaint_ = false;
    if (participants_) {
        participants_->hide();
        participants_->setParent(nullptr);
    }
    // The old head and foot go now: nothing must find them while they wait to be deleted.
    for (int row : {0, model_->rowCount() - 1})
        if (const QModelIndex index = model_->index(row); index.isValid()) {
            const QPointer<QWidget> old = indexWidget(index);
            setIndexWidget(index, nullptr);
            if (old) {
                old->hide();
                old->setParent(nullptr);
                old->deleteLater();
            }
        }
    head_ = nullptr;
    threadSlot_ = nullptr;
    whoSpokeRow_ = whoSpokeCount_ = 0;
    funFactsComing_ = false;
    if (!state_->meeting) {
        model_->setRows({});
        return;
    }

    const AppLocalizations& t = *l10n_;
    const Json& meeting = *state_->meeting;
    std::vector<MinutesRow> rows;
    rows.emplace_back(MinutesRow::Kind::Widget);
    std::vector<MinutesRow> sections = minutes_rows::sections(meeting, state_->minutesShown(), t);
    rows.insert(rows.end(), std::make_move_iterator(sections.begin()), std::make_move_iterator(sections.end()));
    whoSpokeRow_ = int(rows.size());
    std::vector<MinutesRow> whoSpoke = minutes_rows::whoSpoke(meeting, state_->talkRatio, t);
    whoSpokeCount_ = int(whoSpoke.size());
    rows.insert(rows.end(), std::make_move_iterator(whoSpoke.begin()), std::make_move_iterator(whoSpoke.end()));
    // The fun facts, which go under who spoke, are counted over the whole transcript: a 3-hour meeting's words
    // take milliseconds to count. They come with the rows when those fit on the first screens, with the last slice
    // of rows measured after the first paint otherwise.
    rows.emplace_back(MinutesRow::Kind::Widget);
    rows.front().widget = makeHead();
    rows.back().widget = makeFoot();
    QWidget* head = rows.front().widget;
    QWidget* foot = rows.back().widget;
    model_->setRows(std::move(rows));
    setIndexWidget(model_->index(0), head);
    setIndexWidget(model_->index(model_->rowCount() - 1), foot);
    head->installEventFilter(this);
    scrollBack_ = scrolled > 0 ? scrolled : -1;
    funFactsComing_ = true;
    if (measureOnScreenFirst())
        addFunFacts();
    waitingFirstPaint_ = true;
    detach(measureAfterFirstPaint(generation_));
}

void MinutesTab::addFunFacts()
{
    if (!funFactsComing_ || !state_->meeting)
        return;
    funFactsComing_ = false;
    std::vector<MinutesRow> facts = minutes_rows::funFacts(*state_->meeting, *l10n_);
    if (facts.empty())
        return;
    const int first = whoSpokeRow_ + whoSpokeCount_;
    model_->replaceRows(first, 0, std::move(facts));
    // Few rows: measured at once, with the foot under them.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = first; row < model_->rowCount(); ++row)
        delegate_->measure(option, model_->index(row));
    scheduleDelayedItemsLayout();
}

bool MinutesTab::measureOnScreenFirst()
{
    delegate_->forgetHeights();
    measuredWidth_ = viewport()->width();
    nextRow_ = 0;
    measuring_ = true;
    delegate_->setProvisional(true);
    // Two screenfuls from the top, and two from where the page is to return to.
    const int screen = viewport()->height();
    int seen = 0;
    const bool allFit = measureFrom(0, [&](int height) { return (seen += height) > 2 * screen; }) >= model_->rowCount()
                        && seen <= 2 * screen;
    if (const QModelIndex there = indexAt(QPoint(0, 0)); there.isValid() && there.row() > 0) {
        seen = 0;
        measureFrom(there.row(), [&](int height) { return (seen += height) > 2 * screen; });
    }
    doItemsLayout();
    return allFit;
}

int MinutesTab::measureFrom(int row, const std::function<bool(int height)>& enough)
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (; row < model_->rowCount(); ++row)
        if (enough(delegate_->measure(option, model_->index(row))))
            return row + 1;
    return row;
}

QCoro::Task<> MinutesTab::measureAfterFirstPaint(quint64 generation)
{
    QPointer self(this);
    QPointer<QWidget> head = head_;
    if (!head)
        co_return;
    QCoro::Task<bool> painted = toolkit::afterFirstPaint(head);
    co_await std::move(painted);
    if (!self || generation != generation_)
        co_return;
    waitingFirstPaint_ = false;
    if (measuring_)
        slices_.start();
}

void MinutesTab::measureSlice()
{
    if (!measuring_)
        return;
    QElapsedTimer spent;
    spent.start();
    const std::chrono::nanoseconds budget = intervals().minutesSlice;
    const auto budgetSpent = [&](int) { return spent.nsecsElapsed() >= budget.count(); };
    // What shows now first, then on down the list.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // A widget's row (the head, the foot) is asked its height at every layout: it never waits for one. Taking it for
    // a row on screen still to be measured would lay the list out and paint the screen again after every slice.
    const auto waitsForItsHeight = [&](int row) {
        const MinutesRow* r = model_->rowAt(row);
        return r && r->kind != MinutesRow::Kind::Widget && !delegate_->measured(option, row);
    };
    bool shownChanged = false;
    for (QModelIndex shown = indexAt(QPoint(0, 0)); shown.isValid() && visualRect(shown).top() < viewport()->height();
         shown = model_->index(shown.row() + 1))
        if (waitsForItsHeight(shown.row())) {
            delegate_->measure(option, shown);
            shownChanged = true;
        }
    while (nextRow_ < model_->rowCount() && delegate_->measured(option, nextRow_))
        ++nextRow_;
    nextRow_ = measureFrom(nextRow_, budgetSpent);
    while (nextRow_ < model_->rowCount() && delegate_->measured(option, nextRow_))
        ++nextRow_;
    // The fun facts go in with the last slice, measured at once: the list is laid out and painted again once for
    // both, not once more for rows that are off screen.
    if (nextRow_ >= model_->rowCount() && funFactsComing_) {
        addFunFacts();
        nextRow_ = model_->rowCount();
    }
    if (nextRow_ >= model_->rowCount()) {
        measuring_ = false;
        delegate_->setProvisional(false);
    }
    // The list is laid out again when a row on screen took its height, and once all have: a row measured off
    // screen shows nothing new until then. The row at the top stays where it is.
    if (shownChanged || !measuring_) {
        const QModelIndex top = indexAt(QPoint(0, 0));
        const int offset = top.isValid() ? visualRect(top).top() : 0;
        doItemsLayout();
        if (top.isValid() && verticalScrollBar()->value() > 0)
            verticalScrollBar()->setValue(rectForIndex(top).top() - offset);
    }
    if (measuring_)
        slices_.start();
    else
        scrollBackWhenBuilt();
}

QWidget* MinutesTab::makeHead()
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const Json& meeting = *state_->meeting;
    const Json& minutes = state_->minutesShown();
    auto* head = new QWidget;
    head->setObjectName(QStringLiteral("minutesContent"));
    auto* column = new QVBoxLayout(head);
    column->setContentsMargins(m.gapXl, m.gapS, m.gapXl, 0);
    column->setSpacing(0);
    head_ = head;

    // The follow-up thread.
    threadSlot_ = new QWidget;
    auto* slot = new QVBoxLayout(threadSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(threadSlot_);
    fillThreadLink();

    // Start, length, kind, template.
    if (const QString meta = detail_rules::metaLine(meeting, minutes, *l10n_); !meta.isEmpty()) {
        QLabel* line = wrapped(meta, toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
        line->setObjectName(QStringLiteral("metaLine"));
        column->addWidget(line);
        // Apart from the participants' heading under it.
        column->addSpacing(m.gapM);
    }

    if (participants_) {
        column->addWidget(participants_);
        participants_->show();
    }

    // The summary, always.
    column->addWidget(sectionHeading(l10n_->sectionSummary(), l10n_->localeTag));
    QLabel* summary = toolkit::makeLabel({}, toolkit::TextStyle::BodyLarge);
    summary->setObjectName(QStringLiteral("summary"));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary->setTextFormat(Qt::RichText);
    summary->setText(QStringLiteral("<p style=\"line-height:145%\">%1</p>")
                         .arg(meeting_record::text(minutes, "summary").toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    column->addWidget(summary);
    return head;
}

QWidget* MinutesTab::makeFoot()
{
    const AppLocalizations& t = *l10n_;
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* foot = new QWidget;
    foot->setObjectName(QStringLiteral("minutesFoot"));
    auto* column = new QVBoxLayout(foot);
    column->setContentsMargins(m.gapXl, m.gapXxl, m.gapXl, m.gapS + m.gapXxl);
    column->setSpacing(m.gapS);
    const auto footButton = [&](const QString& text, const QIcon& mark, const char* name, auto signal) {
        auto* button = new toolkit::Button(toolkit::Button::Variant::Outlined, text);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(mark);
        connect(button, &QPushButton::clicked, this, signal);
        column->addWidget(button);
    };
    footButton(t.recordFollowUpMeeting(), icon("list-add"), "recordFollowUp", &MinutesTab::followUpRequested);
    if (detailPlugins().sharePdf)
        footButton(t.shareMinutesPdf(), icon("x-office-document"), "sharePdf", &MinutesTab::sharePdfRequested);
    if (detailPlugins().shareMd)
        footButton(t.shareTranscriptMd(), icon("text-x-generic"), "shareMd", &MinutesTab::shareMdRequested);
    return foot;
}

void MinutesTab::refreshCompanions()
{
    if (!head_)
        return rebuild();
    fillThreadLink();
    if (state_->meeting) {
        std::vector<MinutesRow> whoSpoke = minutes_rows::whoSpoke(*state_->meeting, state_->talkRatio, *l10n_);
        const int count = int(whoSpoke.size());
        if (count || whoSpokeCount_) {
            if (!measuring_)
                scrollBack_ = verticalScrollBar()->value();
            model_->replaceRows(whoSpokeRow_, whoSpokeCount_, std::move(whoSpoke));
            whoSpokeCount_ = count;
            // Its rows and those after it are few: measured at once.
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            for (int row = whoSpokeRow_; row < model_->rowCount(); ++row)
                delegate_->measure(option, model_->index(row));
            scheduleDelayedItemsLayout();
            scrollBackWhenBuilt();
        }
    }
}

void MinutesTab::fillThreadLink()
{
    if (!threadSlot_)
        return;
    auto* column = threadSlot_->layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<int> thread = state_->thread();
    threadSlot_->setVisible(thread.size() >= 2);
    if (thread.size() < 2)
        return;
    auto* link = new toolkit::Button(toolkit::Button::Variant::Text,
                                     l10n_->partOfThread(state_->threadPosition(), int(thread.size())));
    link->setObjectName(QStringLiteral("threadLink"));
    link->setIcon(icon("user-available"));
    connect(link, &QPushButton::clicked, this, &MinutesTab::threadRequested);
    column->addWidget(link);
    column->setAlignment(link, Qt::AlignLeading);
}

bool MinutesTab::eventFilter(QObject* watched, QEvent* event)
{
    // The head's content changed its height (the thread link came, the participants were loaded): its row is
    // measured again.
    if (watched == head_.data() && event->type() == QEvent::LayoutRequest)
        headChanged();
    return QListView::eventFilter(watched, event);
}

void MinutesTab::headChanged()
{
    if (!head_ || model_->rowCount() == 0)
        return;
    const QModelIndex first = model_->index(0);
    const int wanted = head_->heightForWidth(viewport()->width());
    if (wanted == rectForIndex(first).height())
        return;
    scheduleDelayedItemsLayout();
}

void MinutesTab::scrollBackWhenBuilt()
{
    if (scrollBack_ < 0 || measuring_)
        return;
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(scrollBack_);
    scrollBack_ = -1;
}

void MinutesTab::updateGeometries()
{
    QListView::updateGeometries();
    // A wheel's notch moves the page as a scrolling page does, whatever the height of the row under it.
    verticalScrollBar()->setSingleStep(20);
}

void MinutesTab::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // A new width wraps the texts anew: what shows is measured at once, the rest in slices.
    if (viewport()->width() != measuredWidth_ && model_->rowCount() > 0) {
        if (!measuring_)
            scrollBack_ = -1;
        measureOnScreenFirst();
        if (!waitingFirstPaint_)
            slices_.start();
    }
}

void MinutesTab::keyPressEvent(QKeyEvent* event)
{
    // The keys move the page, as on any scrolling page, until a click chooses a row to copy: then Up and Down
    // move the choice (toolkit/row_copy.h).
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    case Qt::Key_Home:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    case Qt::Key_End:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    default:
        QListView::keyPressEvent(event);
    }
}
