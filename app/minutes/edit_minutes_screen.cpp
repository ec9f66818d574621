#include "app/minutes/edit_minutes_screen.h"

#include "app/minutes/edit_minutes_screen_state.h"
#include "app/people/people_ui.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/navigation.h"
#include "platform/async.h"

#include "app/l10n/gen/app_localizations.h"

#include "toolkit/chip.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/text_height.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// A text field of several lines that grows with its text instead of scrolling inside the page's list. Its height
// follows from the width its row gives it, so the row lays it out once at its final size: a height fixed from
// inside the field as it is resized can disagree with the minimum the style sheet sets when the field is first
// shown, and the row then places it as a shorter field, low and cut off at the bottom.
class GrowingTextEdit final : public QTextEdit
{
public:
    explicit GrowingTextEdit(const QString& text, QWidget* parent = nullptr) : QTextEdit(parent)
    {
        setAcceptRichText(false);
        setPlainText(text);
        // Made after the text is set: the copy it measures on starts from the field's text.
        other_ = new toolkit::TextHeight(document(), this);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        connect(document(), &QTextDocument::contentsChanged, this, [this] { remeasure(); });
    }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        if (width == measuredWidth_)
            return measuredHeight_;
        const int textWidth = std::max(1, width - besideText());
        qreal textHeight = 0;
        if (document()->textWidth() == qreal(textWidth)) {
            textHeight = document()->size().height();
        } else {
            // Laid out on a copy that follows the field's edits: the field's own document keeps the width it
            // is shown at.
            textHeight = other_->at(textWidth);
        }
        measuredWidth_ = width;
        measuredHeight_ = around(textHeight);
        return measuredHeight_;
    }

    QSize sizeHint() const override { return {QTextEdit::sizeHint().width(), heightForWidth(width())}; }

    // One line: a scroll area's own minimum makes room for scroll bars this field never shows, and a list of
    // fields that claims more than it needs makes its page scroll.
    QSize minimumSizeHint() const override
    {
        const qreal oneLine = QFontMetricsF(document()->defaultFont()).lineSpacing() + 2 * document()->documentMargin();
        return {QTextEdit::minimumSizeHint().width(), around(oneLine)};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTextEdit::resizeEvent(event);
        noteShownSize();
        if (otherWidthsStale_) {
            otherWidthsStale_ = false;
            updateGeometry();
        }
    }

    bool event(QEvent* event) override
    {
        const bool handled = QTextEdit::event(event);
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
            // The style sheet's minimum height is a one-line field's; this field is as tall as its text.
            if (minimumHeight() != 0)
                setMinimumHeight(0);
            remeasure(true);
            break;
        case QEvent::FontChange:
            remeasure(true);
            break;
        default:
            break;
        }
        return handled;
    }

private:
    // Around the text: the frame, the padding and the viewport's margins, the same at every size.
    int besideText() const
    {
        const QMargins viewport = viewportMargins();
        return width() - contentsRect().width() + viewport.left() + viewport.right();
    }
    int around(qreal textHeight) const
    {
        const QMargins viewport = viewportMargins();
        const int aboveAndBelow = height() - contentsRect().height() + viewport.top() + viewport.bottom();
        return int(std::ceil(textHeight)) + aboveAndBelow + int(document()->documentMargin() / 2);
    }

    // A new font or style also changes how the copy measured on lays the text out. A key that leaves the
    // field's text as tall as it was at the width it is shown at asks no new layout of the page (of every row
    // of long minutes); the heights the layout noted at other widths are asked again when the field next
    // changes width.
    void remeasure(bool restyled = false)
    {
        if (restyled && other_)
            other_->reset();
        measuredWidth_ = -1;
        const qreal shownWidth = document()->textWidth();
        const qreal shownHeight = document()->size().height();
        if (!restyled && shownWidth == shownWidth_ && shownHeight == shownHeight_) {
            otherWidthsStale_ = true;
            return;
        }
        noteShownSize();
        otherWidthsStale_ = false;
        updateGeometry();
    }

    void noteShownSize()
    {
        shownWidth_ = document()->textWidth();
        shownHeight_ = document()->size().height();
    }

    toolkit::TextHeight* other_ = nullptr;
    bool otherWidthsStale_ = false;
    qreal shownWidth_ = -1;
    qreal shownHeight_ = -1;
    mutable int measuredWidth_ = -1;
    mutable int measuredHeight_ = 0;
};

QLabel* sectionLabel(const QString& text)
{
    QLabel* label = toolkit::makeLabel(text, toolkit::TextStyle::BodySmall, toolkit::TextTone::Primary);
    QFont font = label->font();
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    label->setFont(font);
    return label;
}

} // namespace

namespace edit_minutes_rows {

using Part = EditMinutesScreen::Part;

// One row of the list: a section's header, the summary, a key point or decision, or an action item's card.
class Row : public QWidget
{
public:
    EditMinutesScreen::Item item{};
    // Its place in the list's items.
    int position = 0;
    // The headers and the summary keep their widgets; the other rows' widgets move to other rows.
    bool fixed = false;

    // The row's controls in the order Tab visits them.
    virtual QList<QWidget*> focusables() const = 0;
    // Names the row's controls after its place ("keyPoint:3"); an empty name for a row put aside.
    virtual void name(const QString& list, int index) { Q_UNUSED(list) Q_UNUSED(index) }
};

QString numbered(const char* name, int index)
{
    return index < 0 ? QString() : QStringLiteral("%1:%2").arg(QLatin1String(name)).arg(index);
}

class HeaderRow final : public Row
{
public:
    HeaderRow(const QString& text, QToolButton* add) : add_(add)
    {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, toolkit::Theme::current().metrics().gapL, 0, 0);
        line->addWidget(sectionLabel(text), 1);
        if (add)
            line->addWidget(add);
    }
    QList<QWidget*> focusables() const override { return add_ ? QList<QWidget*>{add_} : QList<QWidget*>{}; }

private:
    QToolButton* add_;
};

class SummaryRow final : public Row
{
public:
    explicit SummaryRow(const QString& text) : edit(new GrowingTextEdit(text))
    {
        auto* line = new QVBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(edit);
        edit->setObjectName(QStringLiteral("summary"));
    }
    QList<QWidget*> focusables() const override { return {edit}; }

    GrowingTextEdit* edit;
};

// A key point or a decision: its field and its remove button.
class TextRow final : public Row
{
public:
    explicit TextRow(const QString& removeText)
        : edit(new GrowingTextEdit(QString())), remove(new toolkit::IconButton(icons::icon(icons::Icon::Close), removeText))
    {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(edit, 1);
        line->addWidget(remove, 0, Qt::AlignTop);
    }
    QList<QWidget*> focusables() const override { return {edit, remove}; }
    void name(const QString& list, int index) override
    {
        const QByteArray name = list.toLatin1();
        edit->setObjectName(numbered(name.constData(), index));
        remove->setObjectName(numbered((name + "Remove").constData(), index));
    }

    GrowingTextEdit* edit;
    toolkit::IconButton* remove;
};

// An action item's card: its task, remove button, owner chip and due date.
class ActionRow final : public Row
{
public:
    ActionRow(const AppLocalizations& l10n)
    {
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        card = new toolkit::Card(toolkit::Card::Variant::Outlined);
        outer->addWidget(card);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(m.gapM, m.gapS, m.gapS, m.gapM);
        column->setSpacing(m.gapS);
        auto* top = new QHBoxLayout;
        task = new GrowingTextEdit(QString());
        task->setPlaceholderText(l10n.taskHint());
        // No border: the card is the task's frame.
        task->setProperty("variant", QStringLiteral("plain"));
        QFont semiBold = task->font();
        semiBold.setWeight(QFont::DemiBold);
        task->setFont(semiBold);
        // A one-line task stands level with the remove button; a longer one sets the row's height.
        top->addWidget(task, 1, Qt::AlignVCenter);
        remove = new toolkit::IconButton(icons::icon(icons::Icon::Close), l10n.delete_());
        top->addWidget(remove, 0, Qt::AlignTop);
        column->addLayout(top);
        auto* bottom = new QHBoxLayout;
        bottom->setSpacing(m.gapS);
        owner = new toolkit::Chip(QString());
        owner->setIcon(icons::icon(icons::Icon::Person));
        bottom->addWidget(owner);
        due = new QLineEdit;
        due->setPlaceholderText(l10n.dueOptionalHint());
        bottom->addWidget(due, 1);
        column->addLayout(bottom);
    }
    QList<QWidget*> focusables() const override { return {task, remove, owner, due}; }
    void name(const QString& list, int index) override
    {
        Q_UNUSED(list)
        card->setObjectName(numbered("action", index));
        task->setObjectName(numbered("task", index));
        remove->setObjectName(numbered("actionRemove", index));
        owner->setObjectName(numbered("owner", index));
        due->setObjectName(numbered("due", index));
    }

    toolkit::Card* card;
    GrowingTextEdit* task;
    toolkit::IconButton* remove;
    toolkit::Chip* owner;
    QLineEdit* due;
};

// The list's body: its rows are placed by the page, which hears of its new widths, of rows that ask for another
// height, and of Tab pressed on a row.
class Column final : public QWidget
{
public:
    std::function<void()> relayout;
    std::function<bool(bool)> tab;

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::LayoutRequest && relayout)
            relayout();
        return handled;
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (event->size().width() != event->oldSize().width() && relayout)
            relayout();
    }
    bool focusNextPrevChild(bool next) override
    {
        if (tab && tab(next))
            return true;
        return QWidget::focusNextPrevChild(next);
    }
};

} // namespace edit_minutes_rows

using namespace edit_minutes_rows;

namespace {

constexpr quint64 kSummaryHeaderId = 1, kSummaryId = 2, kKeyPointsHeaderId = 3, kDecisionsHeaderId = 4, kActionsHeaderId = 5;
// Rows put aside for reuse as the list scrolls; more are deleted.
constexpr int kSpareRows = 24;

const char* listName(EditMinutesScreen::Part part)
{
    return part == EditMinutesScreen::Part::KeyPoint ? "keyPoint" : part == EditMinutesScreen::Part::Decision ? "decision" : "action";
}

// The row of the widget, a row's control or anything inside one.
Row* rowOf(QWidget* widget, QWidget* list)
{
    while (widget && widget->parentWidget() != list)
        widget = widget->parentWidget();
    return dynamic_cast<Row*>(widget);
}

} // namespace

EditMinutesScreen::EditMinutesScreen(QString meetingId, Json minutes, QWidget* parent)
    : toolkit::Page(parent), l10n_(app_l10n::shared()), state_(new EditMinutesScreenState(std::move(meetingId), minutes, this))
{
    setObjectName(QStringLiteral("editMinutesScreen"));
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    appBar()->setTitle(l10n_->editMinutes());
    save_ = new QToolButton;
    save_->setObjectName(QStringLiteral("save"));
    save_->setText(l10n_->save());
    save_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    save_->setAutoRaise(true);
    QFont bold = save_->font();
    bold.setBold(true);
    save_->setFont(bold);
    save_->setMinimumHeight(m.iconButtonSize);
    appBar()->addTrailing(save_);
    saving_ = new toolkit::ProgressRing(18, 2);
    saving_->setObjectName(QStringLiteral("saving"));
    appBar()->addTrailing(saving_);

    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    list_ = new Column;
    list_->setObjectName(QStringLiteral("editorList"));
    scroll_->setWidget(list_);
    setBody(scroll_);

    const edit_minutes::Draft& draft = state_->draft;
    for (int i = 0; i < draft.keyPoints.size(); ++i)
        keyPointIds_.push_back(nextId_++);
    for (int i = 0; i < draft.decisions.size(); ++i)
        decisionIds_.push_back(nextId_++);
    for (std::size_t i = 0; i < draft.actions.size(); ++i)
        actionIds_.push_back(nextId_++);
    makeFixedRows();
    rebuildItems();

    list_->relayout = [this] { relayout(); };
    list_->tab = [this](bool next) { return focusStep(next); };
    scroll_->viewport()->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(); });

    connect(save_, &QToolButton::clicked, this, [this] { detach(state_->save()); });
    connect(state_, &EditMinutesScreenState::changed, this, &EditMinutesScreen::redrawSaving);
    connect(state_, &EditMinutesScreenState::message, this, [this](const QString& text) { navigation::showMessage(this, text); });
    connect(state_, &EditMinutesScreenState::saved, this,
            [this](const Json& stored) { finish(QString::fromStdString(stored.dump())); });
    relayout();
    redrawSaving();
}

EditMinutesScreen::~EditMinutesScreen()
{
    // The rows go with the list; nothing lays them out on the way.
    scroll_->verticalScrollBar()->disconnect(this);
    scroll_->viewport()->removeEventFilter(this);
    list_->relayout = nullptr;
    list_->tab = nullptr;
    state_->dispose();
}

void EditMinutesScreen::redrawSaving()
{
    save_->setVisible(!state_->saving);
    saving_->setVisible(state_->saving);
}

bool EditMinutesScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A taller view shows more rows.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        relayout();
    return toolkit::Page::eventFilter(watched, event);
}

void EditMinutesScreen::makeFixedRows()
{
    const auto fix = [this](Row* row, Part part, quint64 id) {
        row->item = {part, 0, id};
        row->fixed = true;
        row->setParent(list_);
        shown_.insert(id, row);
    };
    const auto header = [&](const QString& text, Part part, quint64 id, const char* addName, Part adds) {
        toolkit::IconButton* button = nullptr;
        if (addName) {
            button = new toolkit::IconButton(icons::icon(icons::Icon::Add, toolkit::GlyphTone::Primary), l10n_->addAction());
            button->setObjectName(QString::fromLatin1(addName));
            connect(button, &QToolButton::clicked, this, [this, adds] { add(adds); });
        }
        fix(new HeaderRow(l10n::capitals(text, l10n_->localeTag), button), part, id);
    };
    header(l10n_->sectionSummary(), Part::SummaryHeader, kSummaryHeaderId, nullptr, Part::Summary);
    auto* summary = new SummaryRow(state_->draft.summary);
    connect(summary->edit, &QTextEdit::textChanged, this, [this, summary] { state_->draft.summary = summary->edit->toPlainText(); });
    fix(summary, Part::Summary, kSummaryId);
    header(l10n_->sectionKeyTakeaways(), Part::KeyPointsHeader, kKeyPointsHeaderId, "addKeyPoint", Part::KeyPoint);
    header(l10n_->sectionDecisions(), Part::DecisionsHeader, kDecisionsHeaderId, "addDecision", Part::Decision);
    header(l10n_->sectionActionItems(), Part::ActionsHeader, kActionsHeaderId, "addAction", Part::Action);
}

std::vector<quint64>& EditMinutesScreen::idsOf(Part part)
{
    return part == Part::KeyPoint ? keyPointIds_ : part == Part::Decision ? decisionIds_ : actionIds_;
}

void EditMinutesScreen::rebuildItems()
{
    items_.clear();
    items_.reserve(keyPointIds_.size() + decisionIds_.size() + actionIds_.size() + 5);
    items_.push_back({Part::SummaryHeader, 0, kSummaryHeaderId});
    items_.push_back({Part::Summary, 0, kSummaryId});
    items_.push_back({Part::KeyPointsHeader, 0, kKeyPointsHeaderId});
    for (std::size_t i = 0; i < keyPointIds_.size(); ++i)
        items_.push_back({Part::KeyPoint, int(i), keyPointIds_[i]});
    items_.push_back({Part::DecisionsHeader, 0, kDecisionsHeaderId});
    for (std::size_t i = 0; i < decisionIds_.size(); ++i)
        items_.push_back({Part::Decision, int(i), decisionIds_[i]});
    items_.push_back({Part::ActionsHeader, 0, kActionsHeaderId});
    for (std::size_t i = 0; i < actionIds_.size(); ++i)
        items_.push_back({Part::Action, int(i), actionIds_[i]});
    // The rows with widgets learn their new places; their fields keep what is typed in them.
    for (int position = 0; position < int(items_.size()); ++position) {
        Row* row = shown_.value(items_[std::size_t(position)].id);
        if (!row)
            continue;
        row->position = position;
        if (row->item.index != items_[std::size_t(position)].index) {
            row->item = items_[std::size_t(position)];
            row->name(QString::fromLatin1(listName(row->item.part)), row->item.index);
        }
    }
}

int EditMinutesScreen::positionOf(quint64 id) const
{
    for (std::size_t position = 0; position < items_.size(); ++position)
        if (items_[position].id == id)
            return int(position);
    return -1;
}

TextRow* EditMinutesScreen::makeTextRow()
{
    auto* row = new TextRow(l10n_->delete_());
    row->setParent(list_);
    connect(row->edit, &QTextEdit::textChanged, row, [this, row] {
        if (binding_)
            return;
        QStringList& texts = row->item.part == Part::KeyPoint ? state_->draft.keyPoints : state_->draft.decisions;
        texts[row->item.index] = row->edit->toPlainText();
    });
    connect(row->remove, &QToolButton::clicked, row, [this, row] { remove(row->item.part, row->item.id); });
    return row;
}

ActionRow* EditMinutesScreen::makeActionRow()
{
    auto* row = new ActionRow(*l10n_);
    row->setParent(list_);
    connect(row->task, &QTextEdit::textChanged, row, [this, row] {
        if (!binding_)
            state_->draft.actions[std::size_t(row->item.index)].task = row->task->toPlainText();
    });
    connect(row->due, &QLineEdit::textChanged, row, [this, row](const QString& text) {
        if (!binding_)
            state_->draft.actions[std::size_t(row->item.index)].due = text;
    });
    connect(row->remove, &QToolButton::clicked, row, [this, row] { remove(Part::Action, row->item.id); });
    connect(row->owner, &QAbstractButton::clicked, row, [this, row] { detach(chooseOwner(row->item.id)); });
    return row;
}

void EditMinutesScreen::bind(Row* row, const Item& item)
{
    binding_ = true;
    row->item = item;
    row->name(QString::fromLatin1(listName(item.part)), item.index);
    // A field moved to another row starts that row's text afresh, without the undo of the row it showed before.
    if (auto* text = dynamic_cast<TextRow*>(row)) {
        text->edit->setPlainText(item.part == Part::KeyPoint ? state_->draft.keyPoints[item.index] : state_->draft.decisions[item.index]);
    } else if (auto* action = dynamic_cast<ActionRow*>(row)) {
        const edit_minutes::ActionDraft& draft = state_->draft.actions[std::size_t(item.index)];
        action->task->setPlainText(draft.task);
        action->owner->setText(draft.owner.value_or(l10n_->unassigned()));
        action->due->setText(draft.due);
    }
    binding_ = false;
}

Row* EditMinutesScreen::materialize(const Item& item)
{
    if (Row* row = shown_.value(item.id))
        return row;
    Row* row = nullptr;
    if (item.part == Part::Action)
        row = spareActions_.isEmpty() ? makeActionRow() : spareActions_.takeLast();
    else
        row = spareTexts_.isEmpty() ? makeTextRow() : spareTexts_.takeLast();
    bind(row, item);
    shown_.insert(item.id, row);
    row->show();
    row->ensurePolished();
    return row;
}

void EditMinutesScreen::release(Row* row)
{
    shown_.remove(row->item.id);
    row->hide();
    row->name(QString(), -1);
    if (auto* text = dynamic_cast<TextRow*>(row); text && spareTexts_.size() < kSpareRows)
        spareTexts_ << text;
    else if (auto* action = dynamic_cast<ActionRow*>(row); action && spareActions_.size() < kSpareRows)
        spareActions_ << action;
    else
        row->deleteLater();
}

int EditMinutesScreen::estimate(const Item& item) const
{
    // Until a row is on screen its height follows from its text's length; only the scroll bar sees it.
    const int textWidth = std::max(1, width_ - 2 * toolkit::Theme::current().metrics().gapL - 3 * lineHeight_);
    const auto lines = [&](const QString& text) {
        return 1 + int(qint64(text.size()) * charWidth_ / textWidth) + int(text.count(QLatin1Char('\n')));
    };
    switch (item.part) {
    case Part::KeyPoint:
    case Part::Decision: {
        const QString& text = item.part == Part::KeyPoint ? state_->draft.keyPoints[item.index] : state_->draft.decisions[item.index];
        const int oneLine = oneLineText_ ? oneLineText_ : 2 * lineHeight_;
        return oneLine + (lines(text) - 1) * lineHeight_;
    }
    case Part::Action: {
        const int oneLine = oneLineAction_ ? oneLineAction_ : 5 * lineHeight_;
        return oneLine + (lines(state_->draft.actions[std::size_t(item.index)].task) - 1) * lineHeight_;
    }
    default:
        return lineHeight_;
    }
}

void EditMinutesScreen::computeTops()
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    tops_.resize(items_.size());
    int y = m.gapL;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        tops_[i] = y;
        const quint64 id = items_[i].id;
        auto known = heights_.constFind(id);
        if (known == heights_.cend()) {
            known = estimates_.constFind(id);
            if (known == estimates_.cend())
                known = estimates_.insert(id, estimate(items_[i]));
        }
        y += *known + m.gapS;
    }
    total_ = y - m.gapS + m.gapXxl;
}

int EditMinutesScreen::itemAt(int y) const
{
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), y);
    return std::max(0, int(after - tops_.begin()) - 1);
}

void EditMinutesScreen::relayout()
{
    if (laying_) {
        again_ = true;
        return;
    }
    laying_ = true;
    for (int pass = 0; pass < 4; ++pass) {
        again_ = false;
        layoutOnce();
        if (!again_)
            break;
    }
    laying_ = false;
}

void EditMinutesScreen::layoutOnce()
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const int width = list_->width();
    const int inner = std::max(1, width - 2 * m.gapL);
    if (width != width_) {
        width_ = width;
        heights_.clear();
        estimates_.clear();
        oneLineText_ = oneLineAction_ = 0;
        const QFontMetrics metrics(list_->font());
        lineHeight_ = metrics.lineSpacing();
        charWidth_ = metrics.averageCharWidth();
    }
    // Measured on the row's widget; answers whether the height is new.
    const auto measure = [&](Row* row) {
        const int height = row->hasHeightForWidth() ? row->heightForWidth(inner) : row->sizeHint().height();
        if (row->item.part == Part::KeyPoint || row->item.part == Part::Decision)
            oneLineText_ = oneLineText_ ? std::min(oneLineText_, height) : height;
        else if (row->item.part == Part::Action)
            oneLineAction_ = oneLineAction_ ? std::min(oneLineAction_, height) : height;
        const auto known = heights_.find(row->item.id);
        if (known != heights_.end() && *known == height)
            return false;
        heights_.insert(row->item.id, height);
        return true;
    };
    for (Row* row : std::as_const(shown_))
        if (row->fixed)
            measure(row);

    QScrollBar* bar = scroll_->verticalScrollBar();
    const int viewHeight = scroll_->viewport()->height();
    computeTops();
    int viewTop = bar->value();
    const int anchor = itemAt(viewTop);
    const int anchorOffset = viewTop - tops_[std::size_t(anchor)];
    // Rows far from the view give their widgets up first, for the rows coming on screen to reuse.
    Row* focused = rowOf(QApplication::focusWidget(), list_);
    for (Row* row : shown_.values()) {
        if (row->fixed || row == focused)
            continue;
        const int top = tops_[std::size_t(row->position)];
        if (top + heights_.value(row->item.id) < viewTop - viewHeight / 2 || top >= viewTop + viewHeight + viewHeight / 2)
            release(row);
    }
    QSet<quint64> wanted;
    for (int round = 0; round < 3; ++round) {
        // The rows on screen and half a screen around them, measured one after another from the first.
        const int from = viewTop - viewHeight / 2;
        const int to = viewTop + viewHeight + viewHeight / 2;
        bool changed = false;
        int position = itemAt(from);
        for (int y = tops_[std::size_t(position)]; position < int(items_.size()) && y < to; ++position) {
            Row* row = materialize(items_[std::size_t(position)]);
            row->position = position;
            wanted.insert(row->item.id);
            changed = measure(row) || changed;
            y += heights_.value(row->item.id) + m.gapS;
        }
        if (!changed)
            break;
        computeTops();
        // What was at the top of the view stays there while the rows above it find their heights.
        const int keep = tops_[std::size_t(anchor)] + anchorOffset;
        if (keep == viewTop)
            continue;
        list_->setMinimumHeight(total_);
        bar->setValue(keep);
        viewTop = bar->value();
    }
    // The row being typed in keeps its field wherever the list scrolls.
    if (focused) {
        wanted.insert(focused->item.id);
        if (measure(focused))
            computeTops();
    }
    for (Row* row : shown_.values())
        if (!row->fixed && !wanted.contains(row->item.id))
            release(row);
    for (Row* row : std::as_const(shown_)) {
        row->setGeometry(m.gapL, tops_[std::size_t(row->position)], inner, heights_.value(row->item.id));
        if (row->isHidden())
            row->show();
    }
    list_->setMinimumHeight(total_);
}

Row* EditMinutesScreen::bringIntoView(int position)
{
    const quint64 id = items_[std::size_t(position)].id;
    if (Row* row = shown_.value(id)) {
        scroll_->ensureWidgetVisible(row, 0, 0);
        return shown_.value(id);
    }
    computeTops();
    list_->setMinimumHeight(total_);
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setValue(tops_[std::size_t(position)] - scroll_->viewport()->height() / 3);
    relayout();
    if (Row* row = shown_.value(id)) {
        scroll_->ensureWidgetVisible(row, 0, 0);
        return shown_.value(id);
    }
    return nullptr;
}

bool EditMinutesScreen::focusStep(bool next)
{
    QWidget* focused = QApplication::focusWidget();
    Row* row = rowOf(focused, list_);
    if (!row)
        return false;
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const QList<QWidget*> chain = row->focusables();
    int at = -1;
    for (int i = 0; i < chain.size(); ++i)
        if (chain[i] == focused || chain[i]->isAncestorOf(focused))
            at = i;
    const int to = at + (next ? 1 : -1);
    if (at >= 0 && to >= 0 && to < chain.size()) {
        chain[to]->setFocus(reason);
        scroll_->ensureWidgetVisible(chain[to], 0, 0);
        return true;
    }
    // On to the next row's controls, bringing it on screen first.
    for (int position = row->position + (next ? 1 : -1); position >= 0 && position < int(items_.size()); position += next ? 1 : -1) {
        Row* target = bringIntoView(position);
        const QList<QWidget*> controls = target ? target->focusables() : QList<QWidget*>{};
        if (controls.isEmpty())
            continue;
        QWidget* control = next ? controls.first() : controls.last();
        control->setFocus(reason);
        scroll_->ensureWidgetVisible(control, 0, 0);
        return true;
    }
    return false;
}

void EditMinutesScreen::add(Part part)
{
    edit_minutes::Draft& draft = state_->draft;
    if (part == Part::KeyPoint)
        draft.keyPoints << QString();
    else if (part == Part::Decision)
        draft.decisions << QString();
    else
        draft.actions.push_back({});
    const quint64 id = nextId_++;
    idsOf(part).push_back(id);
    rebuildItems();
    relayout();
    // The new row is shown and ready for its text, however long the list is.
    if (Row* row = bringIntoView(positionOf(id)))
        row->focusables().first()->setFocus(Qt::OtherFocusReason);
}

void EditMinutesScreen::remove(Part part, quint64 id)
{
    const int position = positionOf(id);
    if (position < 0)
        return;
    const int index = items_[std::size_t(position)].index;
    edit_minutes::Draft& draft = state_->draft;
    if (part == Part::KeyPoint)
        draft.keyPoints.removeAt(index);
    else if (part == Part::Decision)
        draft.decisions.removeAt(index);
    else
        draft.actions.erase(draft.actions.begin() + index);
    std::vector<quint64>& ids = idsOf(part);
    ids.erase(ids.begin() + index);
    heights_.remove(id);
    estimates_.remove(id);
    // A removed row's control with the keyboard's focus hands it to the same control of the row after it.
    int control = -1;
    if (Row* row = shown_.value(id)) {
        QWidget* focused = QApplication::focusWidget();
        if (focused && row->isAncestorOf(focused)) {
            control = int(row->focusables().indexOf(focused));
            focused->clearFocus();
        }
        release(row);
    }
    rebuildItems();
    relayout();
    if (control < 0 || ids.empty())
        return;
    const int after = positionOf(ids[std::min<std::size_t>(std::size_t(index), ids.size() - 1)]);
    if (Row* row = bringIntoView(after))
        row->focusables().value(control)->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> EditMinutesScreen::chooseOwner(quint64 id)
{
    QPointer self(this);
    const int position = positionOf(id);
    if (position < 0)
        co_return;
    const std::optional<QString> current = state_->draft.actions[std::size_t(items_[std::size_t(position)].index)].owner;
    const QString title = l10n_->whoOwnsThis();
    const QString initial = current.value_or(QString());
    const std::optional<PersonChoice> chosen = co_await people_ui::showPersonPicker(this, title, initial);
    // The action may have been removed while the picker was open, or moved up. Only the name is kept: the
    // minutes name owners, they do not link people.
    if (!self || !chosen)
        co_return;
    const int now = positionOf(id);
    if (now < 0)
        co_return;
    state_->draft.actions[std::size_t(items_[std::size_t(now)].index)].owner = chosen->name;
    if (auto* row = dynamic_cast<ActionRow*>(shown_.value(id)))
        row->owner->setText(chosen->name);
}
