#include "app/ask/ask_sheet.h"

#include "app/ask/ask_rules.h"
#include "app/ask/ask_widgets.h"
#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "platform/async.h"

#include "app/l10n/gen/app_localizations.h"

#include "toolkit/controls.h"
#include "toolkit/sheet_content.h"
#include "toolkit/layers.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

AskSheet::AskSheet(QString meetingId, Json segments, std::shared_ptr<const AppLocalizations> l10n, QWidget* parent)
    : QWidget(parent), meetingId_(std::move(meetingId)), segments_(std::move(segments)), l10n_(std::move(l10n))
{
    setObjectName(QStringLiteral("askSheet"));
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(m.gapXxl, 0, m.gapXxl, m.gapXl);
    column->setSpacing(m.gapM);
    column->addWidget(toolkit::makeLabel(l10n_->askThisMeeting(), toolkit::TextStyle::Headline));

    auto* row = new QHBoxLayout;
    row->setSpacing(m.gapS);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("question"));
    field_->setPlaceholderText(l10n_->askMeetingHint());
    field_->setMinimumHeight(m.controlHeight + m.gapS);
    row->addWidget(field_, 1);
    send_ = new toolkit::IconButton(icons::icon(icons::Icon::Send, toolkit::GlyphTone::Primary), l10n_->askThisMeeting(), this);
    send_->setObjectName(QStringLiteral("send"));
    row->addWidget(send_);
    ring_ = new toolkit::ProgressRing(18, 2, this);
    ring_->setObjectName(QStringLiteral("asking"));
    row->addWidget(ring_);
    column->addLayout(row);

    answerLabel_ = toolkit::makeLabel({}, toolkit::TextStyle::BodyLarge);
    answerLabel_->setObjectName(QStringLiteral("answer"));
    answerLabel_->setWordWrap(true);
    answerLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(answerLabel_);
    quoteBox_ = new QWidget(this);
    quoteColumn_ = new QVBoxLayout(quoteBox_);
    quoteColumn_->setContentsMargins(0, 0, 0, 0);
    quoteColumn_->setSpacing(m.gapS);
    column->addWidget(quoteBox_);

    connect(send_, &QToolButton::clicked, this, [this] { detach(ask()); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { detach(ask()); });
    redraw();
}

void AskSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field_->setFocus();
}

QCoro::Task<> AskSheet::ask()
{
    QPointer self(this);
    if (!ask_rules::sendable(field_->text(), busy_))
        co_return;
    const QString question = field_->text().trimmed();
    busy_ = true;
    answer_.reset();
    quotes_.clear();
    redraw();
    std::optional<Json> record;
    QString failure;
    try {
        record = co_await Api::instance().askMeeting(meetingId_, question);
    } catch (...) {
        failure = api::friendlyError(std::current_exception());
    }
    // A sheet closed meanwhile drops the answer.
    if (!self)
        co_return;
    if (record) {
        answer_ = meeting_record::optText(*record, "answer");
        quotes_ = ask_rules::shownCitations(meeting_record::list(*record, "citations"), int(segments_.size()));
    } else {
        answer_ = failure;
    }
    busy_ = false;
    redraw();
}

void AskSheet::redraw()
{
    send_->setVisible(!busy_);
    ring_->setVisible(busy_);
    answerLabel_->setVisible(answer_.has_value());
    answerLabel_->setText(answer_.value_or(QString()));
    toolkit::clearLayoutLater(quoteColumn_);
    // An answer record without an answer shows nothing, its quotes neither.
    quoteBox_->setVisible(answer_.has_value() && !quotes_.empty());
    if (!answer_)
        return;
    for (const int index : quotes_) {
        auto* card = new TapCard(icons::icon(icons::Icon::JumpTo, toolkit::GlyphTone::Primary), TapCard::IconAt::End, quoteBox_);
        card->setObjectName(QStringLiteral("quote:%1").arg(index));
        auto* text = new toolkit::ElidedLabel(ask_rules::quoted(meeting_record::text(segments_[std::size_t(index)], "text")), 3);
        card->addLine(text);
        quoteColumn_->addWidget(card);
        connect(card, &QAbstractButton::clicked, this, [this, index] { toolkit::Layer::closeWith(this, index); });
    }
    toolkit::refitSheetLater(this);
}

namespace ask_sheet {

QCoro::Task<std::optional<int>> show(QWidget* over, QString meetingId, Json segments)
{
    auto* sheet = new AskSheet(std::move(meetingId), std::move(segments), app_l10n::shared());
    const QVariant answer = co_await toolkit::showTallSheet(over, sheet);
    if (answer.metaType() != QMetaType::fromType<int>())
        co_return std::nullopt;
    co_return answer.toInt();
}

} // namespace ask_sheet
