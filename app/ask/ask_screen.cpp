#include "app/ask/ask_screen.h"

#include "app/ask/ask_rules.h"
#include "app/ask/ask_screen_state.h"
#include "app/ask/ask_source_list.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/navigation.h"
#include "app/common/screen_factory.h"
#include "platform/async.h"

#include "app/l10n/gen/app_localizations.h"

#include "toolkit/controls.h"
#include "toolkit/empty_state.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

AskScreen::AskScreen(QWidget* parent) : toolkit::Page(parent), l10n_(app_l10n::shared()), state_(new AskScreenState(this))
{
    setObjectName(QStringLiteral("askScreen"));
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    appBar()->setTitle(l10n_->askYourMeetings());

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(m.gapL, m.gapS, m.gapL, 0);
    column->setSpacing(m.gapXs);
    auto* row = new QHBoxLayout;
    row->setSpacing(m.gapS);
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("question"));
    field_->setPlaceholderText(l10n_->askHint());
    field_->setMaxLength(ask_rules::kMaxQuestion);
    field_->setMinimumHeight(m.controlHeight + m.gapS);
    row->addWidget(field_, 1);
    send_ = new toolkit::IconButton(icons::icon(icons::Icon::Send, toolkit::GlyphTone::Primary), l10n_->askYourMeetings());
    send_->setObjectName(QStringLiteral("send"));
    row->addWidget(send_);
    ring_ = new toolkit::ProgressRing(18, 2);
    ring_->setObjectName(QStringLiteral("asking"));
    row->addWidget(ring_);
    column->addLayout(row);
    counter_ = toolkit::makeLabel({}, toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    counter_->setObjectName(QStringLiteral("counter"));
    counter_->setAlignment(Qt::AlignTrailing);
    column->addWidget(counter_);

    stack_ = new QStackedWidget;
    auto* empty = new toolkit::EmptyState;
    empty->setObjectName(QStringLiteral("askEmpty"));
    empty->setIcon(icons::icon(icons::Icon::Ask, toolkit::GlyphTone::Primary), 48);
    empty->setTitle(l10n_->askEmptyTitle());
    empty->setBody(l10n_->askEmptyBody());
    auto* emptyScroll = new QScrollArea;
    emptyScroll->setWidgetResizable(true);
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setWidget(empty);
    stack_->addWidget(emptyScroll);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    cards_ = new QWidget;
    cards_->setObjectName(QStringLiteral("answers"));
    cardColumn_ = new QVBoxLayout(cards_);
    cardColumn_->setContentsMargins(0, m.gapS, 0, m.gapXxl);
    cardColumn_->setSpacing(m.gapXxl);
    cardColumn_->addStretch(1);
    scroll->setWidget(cards_);
    stack_->addWidget(scroll);
    column->addWidget(stack_, 1);
    setBody(body);

    connect(field_, &QLineEdit::textChanged, this, [this] { redraw(); });
    connect(field_, &QLineEdit::returnPressed, this, &AskScreen::send);
    connect(send_, &QToolButton::clicked, this, &AskScreen::send);
    connect(state_, &AskScreenState::changed, this, &AskScreen::redraw);
    connect(state_, &AskScreenState::message, this, [this](const QString& text) { navigation::showMessage(this, text); });
    redraw();
}

AskScreen::~AskScreen()
{
    state_->dispose();
}

void AskScreen::showEvent(QShowEvent* event)
{
    toolkit::Page::showEvent(event);
    field_->setFocus();
}

void AskScreen::send()
{
    QPointer self(this);
    detach([](QPointer<AskScreen> page, QString text) -> QCoro::Task<> {
        QCoro::Task<bool> asking = page->state_->ask(text);
        const bool answered = co_await std::move(asking);
        // The field stays open while the question runs: a next question typed meanwhile is the user's to keep.
        if (page && answered && page->field_->text() == text)
            page->field_->clear();
    }(self, field_->text()));
}

void AskScreen::redraw()
{
    const std::optional<QString> count = ask_rules::counter(int(field_->text().size()));
    counter_->setText(count.value_or(QString()));
    counter_->setVisible(count.has_value());
    send_->setVisible(!state_->busy);
    ring_->setVisible(state_->busy);
    stack_->setCurrentIndex(state_->answers.empty() ? 0 : 1);
    // Answers only ever come in at the front: the cards already made stay.
    while (shownAnswers_ < state_->answers.size()) {
        cardColumn_->insertWidget(0, qaCard(state_->answers[state_->answers.size() - 1 - shownAnswers_]));
        ++shownAnswers_;
    }
}

QWidget* AskScreen::qaCard(const QA& qa)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("qa"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m.gapS);
    QLabel* question = toolkit::makeLabel(qa.question, toolkit::TextStyle::TitleSmall);
    question->setObjectName(QStringLiteral("qaQuestion"));
    question->setWordWrap(true);
    QFont bold = question->font();
    bold.setBold(true);
    question->setFont(bold);
    column->addWidget(question);
    QLabel* answer = toolkit::makeLabel(qa.answer, toolkit::TextStyle::Body);
    answer->setObjectName(QStringLiteral("qaAnswer"));
    answer->setWordWrap(true);
    answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(answer);
    // The cards of the sources are painted: an answer may rest on thousands.
    if (!qa.sources.empty()) {
        auto* sources = new AskSourceList(qa.sources, *l10n_);
        connect(sources, &AskSourceList::meetingChosen, this, [this](const QString& meetingId) {
            if (navigator())
                navigation::open(navigator(), screens().detail(meetingId));
        });
        column->addWidget(sources);
    }
    return card;
}
