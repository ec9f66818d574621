/*
 * Shows the fix-term sheet: two text fields, a message line, a tick list of mishearings and one
 * main button. Input goes one way, from the widgets into FixTermSheetState, and comes back through
 * redraw(), which copies the whole state onto the widgets. The list follows the same loop: a
 * chosen row only asks the state for a tick, and TermVariantsModel shows it once redraw() hands
 * over the new selection. showFixTermSheet() opens the sheet and returns the number of places
 * replaced, which it reads from a completion that outlives the sheet.
 */
#include "app/minutes/fix_term_sheet.h"

#include "app/minutes/fix_term_sheet_state.h"
#include "app/common/app_l10n.h"
#include "platform/async.h"

#include "app/l10n/gen/app_localizations.h"

#include "toolkit/completion.h"
#include "toolkit/controls.h"
#include "toolkit/sheet_content.h"
#include "toolkit/layers.h"
#include "toolkit/progress_ring.h"
#include "toolkit/sheet_list.h"
#include "toolkit/sheet_row_delegate.h"
#include "toolkit/theme.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

// The mishearings found, as their list shows them: "<text> (<n> places)" (the display role), ticked or not (the
// check state role) and the text itself (toolkit::SheetList::ValueRole).
class TermVariantsModel final : public QAbstractListModel
{
public:
    TermVariantsModel(const AppLocalizations& l10n, QObject* parent) : QAbstractListModel(parent), l10n_(l10n) {}

    // The variants on show and the ticked ones. The same variants as before keep their rows and change only
    // their ticks, so a tick leaves the list where it was.
    void show(const std::vector<fix_term::TermVariant>& variants, const QStringList& ticked)
    {
        // The form of std::equal with both ends also compares lengths, so a longer or shorter list
        // is never the same; neither is the same list in another order.
        const bool same = std::equal(variants.begin(), variants.end(), variants_.begin(), variants_.end(),
                                     [](const auto& a, const auto& b) { return a.text == b.text && a.count == b.count; });
        // Set before either signal below, because views read data() again as soon as they are
        // told.
        ticked_ = QSet<QString>(ticked.begin(), ticked.end());
        if (same) {
            // With no rows, the last index would be row -1; the first redraw() comes here with
            // both lists empty.
            if (!variants_.empty())
                emit dataChanged(index(0), index(int(variants_.size()) - 1), {Qt::CheckStateRole});
            return;
        }
        beginResetModel();
        variants_ = variants;
        endResetModel();
    }

    // The list is flat: a row has no rows of its own.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(variants_.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(variants_.size()))
            return {};
        const fix_term::TermVariant& variant = variants_[std::size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return l10n_.termPlaces(variant.text, variant.count);
        case Qt::CheckStateRole:
            // Ticks go by text, so two rows with the same text are ticked and unticked together.
            return ticked_.contains(variant.text) ? Qt::Checked : Qt::Unchecked;
        case toolkit::SheetList::ValueRole:
            return variant.text;
        default:
            return {};
        }
    }

private:
    // Only a reference: the strings must stay alive as long as the model is read, which the sheet
    // sees to by holding them in its shared pointer.
    const AppLocalizations& l10n_;
    std::vector<fix_term::TermVariant> variants_;
    QSet<QString> ticked_;
};

namespace {

// A mishearing's row as a tick box of its own would look: the box at the leading edge, the text beside it; a
// light wash while pointed at or holding the keys.
class VariantRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height depends on the font and the style but not on the row, which the list's uniform
    // item sizes rely on. Tick box and text share one line, so the taller of them counts.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        return {320, std::max(indicator(option), QFontMetrics(option.font).lineSpacing()) + m.gapXs};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
        const QRect row = option.rect;
        const Qt::LayoutDirection dir = option.direction;
        // There is no save() here: the restore() at the end relies on beginRow() having saved the
        // painter, so a return in between would leave the painter's state unbalanced.
        toolkit::SheetRowDelegate::beginRow(painter, option);
        const int size = indicator(option);
        QStyleOptionButton box;
        box.initFrom(option.widget);
        // Replaces the state that initFrom() took from the whole list; otherwise the list's own
        // focus or hover would show on every box.
        box.state = QStyle::State_Enabled |
                    (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        box.direction = dir;
        // Centred in the height and mirrored for right-to-left. In a row 300 wide and 24 high
        // starting at 0, a box of 16 sits 4 below the top, at x 0 or, mirrored, at x 284.
        box.rect = QStyle::visualRect(dir, row, QRect(row.left(), row.top() + (row.height() - size) / 2, size, size));
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
        const int textLeft = size + m.gapM;
        // Laid out left-to-right first and then mirrored like the box, so the two never overlap in
        // either direction.
        const QRect text = QStyle::visualRect(dir, row, QRect(row.left() + textLeft, row.top(), row.width() - textLeft, row.height()));
        painter->setFont(option.font);
        painter->setPen(c.onSurface);
        // A text wider than what is left beside the box ends in an ellipsis, as rows do not wrap.
        painter->drawText(text, int(QStyle::visualAlignment(dir, Qt::AlignLeft | Qt::AlignVCenter)),
                          QFontMetrics(option.font).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }

private:
    // The indicator's height serves as its width too, so the box is square. Without a widget the
    // application's style stands in.
    static int indicator(const QStyleOptionViewItem& option)
    {
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        return style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, option.widget);
    }
};

} // namespace

// Builds every widget once; which of them show, and with what text, is left to redraw(). The
// connections come after all the widgets exist, since their handlers reach redraw(), which touches
// nearly all of them.
FixTermSheet::FixTermSheet(QString meetingId, std::shared_ptr<const AppLocalizations> l10n, QWidget* parent)
    : QWidget(parent), l10n_(std::move(l10n)), state_(new FixTermSheetState(std::move(meetingId), this))
{
    setObjectName(QStringLiteral("fixTermSheet"));
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(m.gapXxl, 0, m.gapXxl, m.gapXl);
    column->setSpacing(m.gapM);
    column->addWidget(toolkit::makeLabel(l10n_->fixMisheardTerm(), toolkit::TextStyle::Headline));
    QLabel* subtitle = toolkit::makeLabel(l10n_->fixTermSubtitle(), toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    // Adds a caption and its field to the column, in the order of the calls. The object name must
    // be Latin-1.
    const auto field = [&](const char* name, const QString& label, const QString& hint) {
        column->addWidget(toolkit::makeLabel(label, toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(hint);
        edit->setMinimumHeight(m.controlHeight + m.gapS);
        column->addWidget(edit);
        return edit;
    };
    correct_ = field("correct", l10n_->correctSpellingLabel(), l10n_->correctSpellingHint());
    misheard_ = field("misheard", l10n_->misheardAsLabel(), l10n_->misheardAsHint());
    message_ = toolkit::makeLabel({}, toolkit::TextStyle::Body, toolkit::TextTone::Error);
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    column->addWidget(message_);
    found_ = new QWidget(this);
    auto* foundColumn = new QVBoxLayout(found_);
    foundColumn->setContentsMargins(0, 0, 0, 0);
    foundColumn->setSpacing(m.gapXs);
    noneFound_ = toolkit::makeLabel(l10n_->noLikelyMishearings(), toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    noneFound_->setObjectName(QStringLiteral("noneFound"));
    noneFound_->setWordWrap(true);
    foundColumn->addWidget(noneFound_);
    foundHeading_ = toolkit::makeLabel({}, toolkit::TextStyle::TitleSmall);
    foundHeading_->setObjectName(QStringLiteral("foundHeading"));
    foundHeading_->setWordWrap(true);
    foundColumn->addWidget(foundHeading_);
    variantsModel_ = new TermVariantsModel(*l10n_, this);
    variants_ = new toolkit::SheetList(found_);
    variants_->setObjectName(QStringLiteral("variants"));
    // Choosing a row here toggles a tick, and several may be wanted, so the sheet has to stay
    // open.
    variants_->setClosesSheet(false);
    variants_->setMostOfWindow(0.5);
    variants_->setUniformItemSizes(true);
    variants_->setItemDelegate(new VariantRowDelegate(variants_));
    variants_->setModel(variantsModel_);
    // Asks for the opposite of what the row shows: a checked row sends false. The row itself does
    // not change here; its new tick arrives through redraw() and show().
    connect(variants_, &toolkit::SheetList::chosen, this, [this](const QModelIndex& index) {
        state_->tick(index.data(toolkit::SheetList::ValueRole).toString(), index.data(Qt::CheckStateRole).toInt() != Qt::Checked);
    });
    foundColumn->addWidget(variants_, 1);
    // However many were found, the list takes the room the sheet has left and scrolls within it.
    column->addWidget(found_, 1);

    auto* buttonRow = new QHBoxLayout;
    main_ = new toolkit::Button(toolkit::Button::Variant::Filled, {}, this);
    main_->setObjectName(QStringLiteral("main"));
    main_->setMinimumHeight(m.controlHeight + m.gapS);
    buttonRow->addWidget(main_, 1);
    ring_ = new toolkit::ProgressRing(18, 2, this);
    ring_->setObjectName(QStringLiteral("busy"));
    buttonRow->addWidget(ring_, 0, Qt::AlignCenter);
    column->addLayout(buttonRow);

    // Redraws at each key because the heading over the found variants quotes this text.
    connect(correct_, &QLineEdit::textChanged, this, [this](const QString& text) {
        state_->correct = text;
        redraw();
    });
    // The button can change at each key: once variants were asked for, the first letter typed here
    // turns Replace selected into Replace, and clearing the field turns it back.
    connect(misheard_, &QLineEdit::textChanged, this, [this](const QString& text) {
        state_->misheard = text;
        redraw();
    });
    // press() is a coroutine, so it is detached to run on while the click handler returns.
    connect(main_, &QPushButton::clicked, this, [this] { detach(state_->press()); });
    // Enter goes through the button's click(), which does nothing while the button is disabled, so
    // the keyboard cannot start what the button would refuse.
    connect(correct_, &QLineEdit::returnPressed, main_, &QPushButton::click);
    connect(misheard_, &QLineEdit::returnPressed, main_, &QPushButton::click);
    connect(state_, &FixTermSheetState::changed, this, &FixTermSheet::redraw);
    connect(state_, &FixTermSheetState::finished, this, [this](int replaced) { toolkit::Layer::closeWith(this, replaced); });
    // Brings the new widgets into their first state; without it the button would have no label and
    // the parts meant to be hidden would show.
    redraw();
}

// The state is a child, deleted only by the base class after this body, so it is still there to be
// told that the sheet is going.
FixTermSheet::~FixTermSheet()
{
    state_->dispose();
}

void FixTermSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    correct_->setFocus();
}

// Copies everything from the state each time instead of tracking what changed, so it may be called
// at any time and as often as needed.
void FixTermSheet::redraw()
{
    const fix_term::Model& model = state_->model;
    // The state may have taken the misheard text back (close spellings took its place).
    if (misheard_->text() != state_->misheard) {
        // Without the blocker, setText() would emit textChanged and enter redraw() again from
        // within itself. The comparison above matters as well: setText() moves the cursor to the
        // end, so setting the same text at each key would disturb typing in the middle.
        const QSignalBlocker quiet(misheard_);
        misheard_->setText(state_->misheard);
    }
    message_->setVisible(model.message.has_value());
    message_->setText(model.message.value_or(QString()));

    // Three cases: not asked yet hides the whole block, an empty answer shows only the line saying
    // that none were found, and a filled one shows the heading and the list.
    found_->setVisible(model.suggestions.has_value());
    const bool any = model.suggestions && !model.suggestions->empty();
    noneFound_->setVisible(model.suggestions && !any);
    foundHeading_->setVisible(any);
    variants_->setVisible(any);
    if (any)
        foundHeading_->setText(l10n_->foundReplaceWith(state_->correct.trimmed()));
    // Passed on at every redraw, also at each key typed; show() compares the variants, so the list
    // keeps its scroll position unless they differ. No suggestions are passed as an empty list.
    variantsModel_->show(model.suggestions.value_or(std::vector<fix_term::TermVariant>{}), model.selected);

    switch (state_->mainButton()) {
    case fix_term::MainButton::Busy:
        // The button is hidden while busy, so its label is empty.
        main_->setLabel({});
        break;
    case fix_term::MainButton::FindIt:
        main_->setLabel(l10n_->findIt());
        break;
    case fix_term::MainButton::Replace:
        main_->setLabel(l10n_->replaceAction());
        break;
    case fix_term::MainButton::ReplaceSelected:
        main_->setLabel(l10n_->replaceSelected());
        break;
    }
    const bool busy = state_->mainButton() == fix_term::MainButton::Busy;
    // The button and the ring take turns in the same row, so exactly one of them is visible.
    main_->setVisible(!busy);
    ring_->setVisible(busy);
    main_->setEnabled(state_->mainButtonEnabled());
    // The message, the heading and the list come and go above, which changes the height the sheet
    // needs.
    toolkit::refitSheetLater(this);
}

namespace fix_term_sheet {

// Finishes with the total of places replaced while the sheet was open, 0 when there were none.
// That may be later than the sheet closes, if a request is still under way.
QCoro::Task<int> showFixTermSheet(QWidget* over, QString meetingId)
{
    auto* sheet = new FixTermSheet(std::move(meetingId), app_l10n::shared());
    // Counted by request, not by the answer the sheet closes with: a round that failed half-way has replaced
    // places all the same, and the sheet may then be dismissed or close after a round that found nothing more,
    // or be dismissed while a request is still on its way.
    const std::shared_ptr<toolkit::Completion> replaced = sheet->state()->replacedInAll();
    // Do not use `sheet` after this line: it may be deleted by the time the coroutine resumes.
    // That is why the completion was fetched before.
    co_await toolkit::showTallSheet(over, sheet);
    const QVariant places = co_await replaced->wait();
    // An empty value converts to 0.
    co_return places.toInt();
}

} // namespace fix_term_sheet
