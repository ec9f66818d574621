#include "app/minutes/glossary_sheet.h"

#include "app/minutes/glossary_sheet_state.h"
#include "app/common/app_l10n.h"
#include "app/common/navigation.h"
#include "platform/async.h"

#include "app/l10n/gen/app_localizations.h"

#include "toolkit/chip.h"
#include "toolkit/controls.h"
#include "toolkit/sheet_content.h"
#include "toolkit/flow_layout.h"
#include "toolkit/layers.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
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
    chips_ = new QWidget(this);
    chips_->setObjectName(QStringLiteral("terms"));
    flow_ = new toolkit::FlowLayout(chips_, m.gapS, m.gapXs);
    flow_->setContentsMargins(0, 0, 0, 0);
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
    connect(state_, &GlossarySheetState::changed, this, &GlossarySheet::redraw);
    connect(state_, &GlossarySheetState::message, this, [this](const QString& text) { navigation::showMessage(this, text); });
    redraw();
}

GlossarySheet::~GlossarySheet()
{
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
    detach([](QPointer<GlossarySheet> sheet, QString text) -> QCoro::Task<> {
        QCoro::Task<bool> adding = sheet->state_->add(text);
        const bool added = co_await std::move(adding);
        if (sheet && added)
            sheet->field_->clear();
    }(self, field_->text()));
}

void GlossarySheet::redraw()
{
    toolkit::clearLayoutLater(flow_);
    for (const QString& term : state_->terms) {
        auto* chip = new toolkit::Chip(term, chips_);
        chip->setObjectName(QStringLiteral("term:") + term);
        chip->setDeletable(true);
        flow_->addWidget(chip);
        connect(chip, &toolkit::Chip::deleteRequested, this, [this, term] { detach(state_->remove(term)); });
    }
    chips_->setVisible(!state_->terms.isEmpty());
    toolkit::refitSheetLater(this);
}

namespace glossary {

QCoro::Task<> showGlossarySheet(QWidget* over, QStringList terms)
{
    auto* sheet = new GlossarySheet(std::move(terms), app_l10n::shared());
    co_await toolkit::showTallSheet(over, sheet);
}

} // namespace glossary
