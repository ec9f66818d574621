/*
 * Shows the glossary as removable chips with a field below, and hands each change to the state
 * object, which saves it. Input goes one way, from the field or a chip to state_. The list comes
 * back through changed(), on which redraw() copies it into the chips' model. showGlossarySheet()
 * opens the sheet and returns only after the last save made in it has its answer, even though the
 * sheet may be gone by then.
 */
#include "app/minutes/glossary_sheet.h"

#include "app/minutes/glossary_sheet_state.h"
#include "app/common/app_l10n.h"
#include "app/common/navigation.h"
#include "platform/async.h"

#include "app/l10n/gen/app_localizations.h"

#include "toolkit/chip_flow.h"
#include "toolkit/completion.h"
#include "toolkit/controls.h"
#include "toolkit/sheet_content.h"
#include "toolkit/layers.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringListModel>
#include <QVBoxLayout>

GlossarySheet::GlossarySheet(QStringList terms, std::shared_ptr<const AppLocalizations> l10n, QWidget* parent)
    : QWidget(parent), l10n_(std::move(l10n)), state_(new GlossarySheetState(std::move(terms), this))
{
    setObjectName(QStringLiteral("glossarySheet"));
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(m.gapXxl, 0, m.gapXxl, m.gapXxl);
    column->setSpacing(m.gapM);
    QLabel* title = toolkit::makeLabel(l10n_->glossaryTitle(), toolkit::TextStyle::Headline);
    title->setWordWrap(true);
    column->addWidget(title);
    QLabel* explainer = toolkit::makeLabel(l10n_->glossaryExplainer(), toolkit::TextStyle::Body, toolkit::TextTone::Outline);
    explainer->setWordWrap(true);
    column->addWidget(explainer);
    terms_ = new QStringListModel(this);
    chips_ = new toolkit::ChipFlow(m.gapS, m.gapXs, this);
    chips_->setObjectName(QStringLiteral("terms"));
    // A term is there to be read or taken out; there is nothing to choose it for.
    chips_->setRemovable(true);
    chips_->setChoosable(false);
    chips_->setModel(terms_);
    column->addWidget(chips_);

    auto* row = new QHBoxLayout;
    row->setSpacing(m.gapS);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("term"));
    field_->setPlaceholderText(l10n_->glossaryFieldHint());
    field_->setMinimumHeight(m.controlHeight + m.gapS);
    row->addWidget(field_, 1);
    auto* addButton = new toolkit::Button(toolkit::Button::Variant::Filled, l10n_->addAction(), this);
    addButton->setObjectName(QStringLiteral("add"));
    addButton->setMinimumHeight(m.controlHeight + m.gapS);
    row->addWidget(addButton);
    column->addLayout(row);

    connect(addButton, &QPushButton::clicked, this, &GlossarySheet::add);
    connect(field_, &QLineEdit::returnPressed, this, &GlossarySheet::add);
    // The state is given the chip's text and not its row, so of two equal terms the first is taken
    // out.
    connect(chips_, &toolkit::ChipFlow::deleteRequested, this, [this](const QModelIndex& index) {
        detach(state_->remove(index.data().toString()));
    });
    connect(state_, &GlossarySheetState::changed, this, &GlossarySheet::redraw);
    connect(state_, &GlossarySheetState::message, this, [this](const QString& text) { navigation::showMessage(this, text); });
    // The first fill: the constructor of the state emits nothing that would bring the opening list
    // into the model.
    redraw();
}

GlossarySheet::~GlossarySheet()
{
    // state_ is a child of this widget and is deleted only after this body, in the base class
    // destructor, so it can still be used here.
    state_->dispose();
}

void GlossarySheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field_->setFocus();
}

void GlossarySheet::add()
{
    QPointer self(this);
    // The lambda captures nothing and takes the sheet and the text as parameters. Parameters are
    // copied into the coroutine and last through its waits, while captures would die with the
    // temporary lambda.
    detach([](QPointer<GlossarySheet> sheet, QString text) -> QCoro::Task<> {
        QCoro::Task<bool> adding = sheet->state_->add(text);
        const bool added = co_await std::move(adding);
        // The field is cleared only for a term that was accepted; a refused one stays there to be
        // corrected.
        if (sheet && added)
            sheet->field_->clear();
    }(self, field_->text()));
}

void GlossarySheet::redraw()
{
    // The chip the keyboard was on stays where it was: after a removal, on the chip that took its place.
    const int current = chips_->currentIndex().row();
    terms_->setStringList(state_->terms);
    if (current >= 0 && !state_->terms.isEmpty())
        chips_->setCurrentIndex(terms_->index(std::min(current, int(state_->terms.size()) - 1)));
    chips_->setVisible(!state_->terms.isEmpty());
    toolkit::refitSheetLater(this);
}

namespace glossary {

QCoro::Task<> showGlossarySheet(QWidget* over, QStringList terms)
{
    auto* sheet = new GlossarySheet(std::move(terms), app_l10n::shared());
    // Kept in a variable and awaited further down, so that the closed signal can be connected
    // while the sheet is still up.
    QCoro::Task<QVariant> showing = toolkit::showTallSheet(over, sheet);
    // The opener reads the list again once the sheet is done: a change still on its way by then would be missing
    // from what it reads, and the next change made from that list would drop it.
    auto pending = std::make_shared<std::shared_ptr<toolkit::Completion>>();
    if (toolkit::Layer* layer = toolkit::Layer::of(sheet))
        QObject::connect(layer, &toolkit::Layer::closed, sheet, [sheet, pending] { *pending = sheet->state()->lastSave(); });
    co_await std::move(showing);
    if (const std::shared_ptr<toolkit::Completion> lastSave = *pending)
        co_await lastSave->wait();
}

} // namespace glossary
