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
#include "toolkit/sheet_content.h"
#include "toolkit/layers.h"
#include "toolkit/text_height.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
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
    QLabel* label = toolkit::makeLabel(text.toUpper(), toolkit::TextStyle::BodySmall, toolkit::TextTone::Primary);
    QFont font = label->font();
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    label->setFont(font);
    return label;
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

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("editorList"));
    column_ = new QVBoxLayout(list_);
    column_->setContentsMargins(m.gapL, m.gapL, m.gapL, m.gapXxl);
    column_->setSpacing(m.gapS);
    scroll->setWidget(list_);
    setBody(scroll);

    connect(save_, &QToolButton::clicked, this, [this] { detach(state_->save()); });
    connect(state_, &EditMinutesScreenState::changed, this, &EditMinutesScreen::redrawSaving);
    connect(state_, &EditMinutesScreenState::message, this, [this](const QString& text) { navigation::showMessage(this, text); });
    connect(state_, &EditMinutesScreenState::saved, this,
            [this](const Json& stored) { finish(QString::fromStdString(stored.dump())); });
    rebuild();
    redrawSaving();
}

EditMinutesScreen::~EditMinutesScreen()
{
    state_->dispose();
}

void EditMinutesScreen::redrawSaving()
{
    save_->setVisible(!state_->saving);
    saving_->setVisible(state_->saving);
}

QWidget* EditMinutesScreen::textRow(QStringList& list, int index, const char* name)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* edit = new GrowingTextEdit(list[index]);
    edit->setObjectName(QStringLiteral("%1:%2").arg(QLatin1String(name)).arg(index));
    line->addWidget(edit, 1);
    auto* remove = new toolkit::IconButton(icons::icon(icons::Icon::Close), l10n_->delete_());
    remove->setObjectName(QStringLiteral("%1Remove:%2").arg(QLatin1String(name)).arg(index));
    line->addWidget(remove, 0, Qt::AlignTop);
    QStringList* texts = &list;
    connect(edit, &QTextEdit::textChanged, this, [texts, index, edit] { (*texts)[index] = edit->toPlainText(); });
    connect(remove, &QToolButton::clicked, this, [this, texts, index] {
        texts->removeAt(index);
        rebuild();
    });
    return row;
}

QWidget* EditMinutesScreen::actionCard(int index)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    edit_minutes::ActionDraft& action = state_->draft.actions[std::size_t(index)];
    auto* card = new toolkit::Card(toolkit::Card::Variant::Outlined);
    card->setObjectName(QStringLiteral("action:%1").arg(index));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(m.gapM, m.gapS, m.gapS, m.gapM);
    column->setSpacing(m.gapS);
    auto* top = new QHBoxLayout;
    auto* task = new GrowingTextEdit(action.task);
    task->setObjectName(QStringLiteral("task:%1").arg(index));
    task->setPlaceholderText(l10n_->taskHint());
    // No border: the card is the task's frame.
    task->setProperty("variant", QStringLiteral("plain"));
    QFont semiBold = task->font();
    semiBold.setWeight(QFont::DemiBold);
    task->setFont(semiBold);
    // A one-line task stands level with the remove button; a longer one sets the row's height.
    top->addWidget(task, 1, Qt::AlignVCenter);
    auto* remove = new toolkit::IconButton(icons::icon(icons::Icon::Close), l10n_->delete_());
    remove->setObjectName(QStringLiteral("actionRemove:%1").arg(index));
    top->addWidget(remove, 0, Qt::AlignTop);
    column->addLayout(top);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(m.gapS);
    auto* owner = new toolkit::Chip(action.owner.value_or(l10n_->unassigned()));
    owner->setObjectName(QStringLiteral("owner:%1").arg(index));
    owner->setIcon(icons::icon(icons::Icon::Person));
    bottom->addWidget(owner);
    auto* due = new QLineEdit(action.due);
    due->setObjectName(QStringLiteral("due:%1").arg(index));
    due->setPlaceholderText(l10n_->dueOptionalHint());
    bottom->addWidget(due, 1);
    column->addLayout(bottom);

    connect(task, &QTextEdit::textChanged, this, [this, index, task] {
        state_->draft.actions[std::size_t(index)].task = task->toPlainText();
    });
    connect(due, &QLineEdit::textChanged, this,
            [this, index](const QString& text) { state_->draft.actions[std::size_t(index)].due = text; });
    connect(remove, &QToolButton::clicked, this, [this, index] {
        state_->draft.actions.erase(state_->draft.actions.begin() + index);
        rebuild();
    });
    connect(owner, &QAbstractButton::clicked, this, [this, index] { detach(chooseOwner(index)); });
    return card;
}

QCoro::Task<> EditMinutesScreen::chooseOwner(int index)
{
    QPointer self(this);
    const std::optional<QString> current = state_->draft.actions[std::size_t(index)].owner;
    const QString title = l10n_->whoOwnsThis();
    const QString initial = current.value_or(QString());
    const std::optional<PersonChoice> chosen = co_await people_ui::showPersonPicker(this, title, initial);
    // The action may have been removed while the picker was open. Only the name is kept: the minutes name
    // owners, they do not link people.
    if (!self || !chosen || index >= int(state_->draft.actions.size()))
        co_return;
    state_->draft.actions[std::size_t(index)].owner = chosen->name;
    rebuild();
}

void EditMinutesScreen::rebuild()
{
    toolkit::clearLayoutLater(column_);
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    edit_minutes::Draft& draft = state_->draft;
    const auto header = [&](const QString& text, const char* addName, std::function<void()> add) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, m.gapL, 0, 0);
        line->addWidget(sectionLabel(text), 1);
        if (add) {
            auto* button = new toolkit::IconButton(icons::icon(icons::Icon::Add, toolkit::GlyphTone::Primary), l10n_->addAction());
            button->setObjectName(QString::fromLatin1(addName));
            line->addWidget(button);
            connect(button, &QToolButton::clicked, this, [this, add] {
                add();
                rebuild();
            });
        }
        column_->addWidget(row);
    };

    header(l10n_->sectionSummary(), nullptr, {});
    auto* summary = new GrowingTextEdit(draft.summary);
    summary->setObjectName(QStringLiteral("summary"));
    connect(summary, &QTextEdit::textChanged, this, [this, summary] { state_->draft.summary = summary->toPlainText(); });
    column_->addWidget(summary);

    header(l10n_->sectionKeyTakeaways(), "addKeyPoint", [this] { state_->draft.keyPoints << QString(); });
    for (int i = 0; i < draft.keyPoints.size(); ++i)
        column_->addWidget(textRow(draft.keyPoints, i, "keyPoint"));
    header(l10n_->sectionDecisions(), "addDecision", [this] { state_->draft.decisions << QString(); });
    for (int i = 0; i < draft.decisions.size(); ++i)
        column_->addWidget(textRow(draft.decisions, i, "decision"));
    header(l10n_->sectionActionItems(), "addAction", [this] { state_->draft.actions.push_back({}); });
    for (int i = 0; i < int(draft.actions.size()); ++i)
        column_->addWidget(actionCard(i));
    column_->addStretch(1);
}
