#include "app/minutes/fix_term_sheet.h"

#include "app/minutes/fix_term_sheet_state.h"
#include "app/common/app_l10n.h"
#include "platform/async.h"

#include "app/l10n/gen/app_localizations.h"

#include "toolkit/controls.h"
#include "toolkit/sheet_content.h"
#include "toolkit/layers.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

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
    foundColumn_ = new QVBoxLayout(found_);
    foundColumn_->setContentsMargins(0, 0, 0, 0);
    foundColumn_->setSpacing(m.gapXs);
    column->addWidget(found_);

    auto* buttonRow = new QHBoxLayout;
    main_ = new toolkit::Button(toolkit::Button::Variant::Filled, {}, this);
    main_->setObjectName(QStringLiteral("main"));
    main_->setMinimumHeight(m.controlHeight + m.gapS);
    buttonRow->addWidget(main_, 1);
    ring_ = new toolkit::ProgressRing(18, 2, this);
    ring_->setObjectName(QStringLiteral("busy"));
    buttonRow->addWidget(ring_, 0, Qt::AlignCenter);
    column->addLayout(buttonRow);

    connect(correct_, &QLineEdit::textChanged, this, [this](const QString& text) {
        state_->correct = text;
        redraw();
    });
    connect(misheard_, &QLineEdit::textChanged, this, [this](const QString& text) {
        state_->misheard = text;
        redraw();
    });
    connect(main_, &QPushButton::clicked, this, [this] { detach(state_->press()); });
    connect(correct_, &QLineEdit::returnPressed, main_, &QPushButton::click);
    connect(misheard_, &QLineEdit::returnPressed, main_, &QPushButton::click);
    connect(state_, &FixTermSheetState::changed, this, &FixTermSheet::redraw);
    connect(state_, &FixTermSheetState::finished, this, [this](int replaced) { toolkit::Layer::closeWith(this, replaced); });
    redraw();
}

FixTermSheet::~FixTermSheet()
{
    state_->dispose();
}

void FixTermSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    correct_->setFocus();
}

void FixTermSheet::redraw()
{
    const fix_term::Model& model = state_->model;
    // The state may have taken the misheard text back (close spellings took its place).
    if (misheard_->text() != state_->misheard) {
        const QSignalBlocker quiet(misheard_);
        misheard_->setText(state_->misheard);
    }
    message_->setVisible(model.message.has_value());
    message_->setText(model.message.value_or(QString()));

    toolkit::clearLayoutLater(foundColumn_);
    found_->setVisible(model.suggestions.has_value());
    if (model.suggestions) {
        if (model.suggestions->empty()) {
            QLabel* none = toolkit::makeLabel(l10n_->noLikelyMishearings(), toolkit::TextStyle::Body, toolkit::TextTone::Muted);
            none->setObjectName(QStringLiteral("noneFound"));
            none->setWordWrap(true);
            foundColumn_->addWidget(none);
        } else {
            QLabel* heading = toolkit::makeLabel(l10n_->foundReplaceWith(state_->correct.trimmed()), toolkit::TextStyle::TitleSmall);
            heading->setObjectName(QStringLiteral("foundHeading"));
            heading->setWordWrap(true);
            foundColumn_->addWidget(heading);
            for (const fix_term::TermVariant& variant : *model.suggestions) {
                auto* box = new QCheckBox(l10n_->termPlaces(variant.text, variant.count), found_);
                box->setObjectName(QStringLiteral("variant:") + variant.text);
                box->setChecked(model.selected.contains(variant.text));
                foundColumn_->addWidget(box);
                const QString text = variant.text;
                connect(box, &QCheckBox::toggled, this, [this, text](bool on) { state_->tick(text, on); });
            }
        }
    }

    switch (state_->mainButton()) {
    case fix_term::MainButton::Busy:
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
    main_->setVisible(!busy);
    ring_->setVisible(busy);
    main_->setEnabled(state_->mainButtonEnabled());
    toolkit::refitSheetLater(this);
}

namespace fix_term_sheet {

QCoro::Task<int> showFixTermSheet(QWidget* over, QString meetingId)
{
    auto* sheet = new FixTermSheet(std::move(meetingId), app_l10n::shared());
    const QVariant answer = co_await toolkit::showTallSheet(over, sheet);
    if (answer.metaType() != QMetaType::fromType<int>())
        co_return 0;
    co_return answer.toInt();
}

} // namespace fix_term_sheet
