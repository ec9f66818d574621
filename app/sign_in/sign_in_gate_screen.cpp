#include "app/sign_in/sign_in_gate_screen.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/common/app_l10n.h"
#include "app/common/app_style.h"
#include "app/common/icons.h"
#include "app/sign_in/sign_in_methods.h"

#include "platform/async.h"
#include "toolkit/controls.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Wider windows keep the column at a readable width, centred.
constexpr int kMaxColumnWidth = 480;

} // namespace

SignInGateScreen::SignInGateScreen(std::function<void()> onSignedIn, std::function<QCoro::Task<>()> onRetry,
                                   bool offline, QWidget* parent)
    : QWidget(parent), onRetry_(std::move(onRetry)), offline_(offline)
{
    setObjectName(QStringLiteral("signInGate"));
    const AppLocalizations& l10n = app_l10n::current();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* page = new QWidget;
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(24, 48, 24, 24);
    auto* content = new QWidget(page);
    content->setMaximumWidth(kMaxColumnWidth);
    centring->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* logo = new QLabel(content);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setPixmap(icons::logo(72, devicePixelRatioF()));
    logo->setFixedSize(72, 72);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* title = toolkit::makeLabel(l10n.welcomeToTessaline(), toolkit::TextStyle::Headline);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(6);
    auto* subtitle = toolkit::makeLabel(l10n.signInGateSubtitle(), toolkit::TextStyle::Body, toolkit::TextTone::Outline);
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(subtitle);
    column->addSpacing(28);

    // The offline card, with the gap below it.
    card_ = new QWidget(content);
    card_->setObjectName(QStringLiteral("offlineCard"));
    auto* cardOuter = new QVBoxLayout(card_);
    cardOuter->setContentsMargins(0, 0, 0, 20);
    auto* cardFrame = new toolkit::Card(toolkit::Card::Variant::Filled, card_);
    cardOuter->addWidget(cardFrame);
    auto* cardRow = new QHBoxLayout(cardFrame);
    cardRow->setContentsMargins(16, 12, 8, 12);
    cardRow->setSpacing(12);
    cardRow->addWidget(new icons::IconView(icons::Icon::CloudOff, toolkit::GlyphTone::OnSurfaceVariant, 24, cardFrame), 0,
                       Qt::AlignVCenter);
    auto* cardTexts = new QVBoxLayout;
    cardTexts->setSpacing(2);
    cardTitle_ = toolkit::makeLabel(l10n.noConnectionTitle(), toolkit::TextStyle::TitleSmall);
    cardTexts->addWidget(cardTitle_);
    cardText_ = toolkit::makeLabel(l10n.signInNeedsInternet(), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    cardTexts->addWidget(cardText_);
    cardRow->addLayout(cardTexts, 1);
    retryButton_ = new toolkit::Button(toolkit::Button::Variant::Text, l10n.retryAction(), cardFrame);
    retryButton_->setObjectName(QStringLiteral("retryButton"));
    retrySpinner_ = new toolkit::ProgressRing(20, 2, cardFrame);
    retrySpinner_->hide();
    cardRow->addWidget(retryButton_, 0, Qt::AlignVCenter);
    cardRow->addWidget(retrySpinner_, 0, Qt::AlignVCenter);
    column->addWidget(card_);
    updateCard();

    methods_ = new SignInMethods(std::move(onSignedIn), content);
    column->addWidget(methods_);
    column->addStretch(1);

    scroll->setWidget(page);
    connect(retryButton_, &QPushButton::clicked, this, [this] { detach(retry()); });
}

void SignInGateScreen::setOffline(bool offline)
{
    offline_ = offline;
    updateCard();
}

void SignInGateScreen::setKeyringUnavailable(bool unavailable)
{
    keyringUnavailable_ = unavailable;
    updateCard();
}

void SignInGateScreen::updateCard()
{
    // The keyring is named first: with it broken, reaching the backend would not let the user in either.
    const AppLocalizations& l10n = app_l10n::current();
    cardTitle_->setVisible(!keyringUnavailable_);
    cardText_->setText(keyringUnavailable_ ? l10n.keyringUnavailable() : l10n.signInNeedsInternet());
    card_->setVisible(offline_ || keyringUnavailable_);
}

void SignInGateScreen::setRetrying(bool retrying)
{
    retrying_ = retrying;
    retryButton_->setVisible(!retrying);
    retrySpinner_->setVisible(retrying);
}

QCoro::Task<> SignInGateScreen::retry()
{
    if (retrying_ || !onRetry_)
        co_return;
    QPointer<SignInGateScreen> self(this);
    setRetrying(true);
    try {
        co_await onRetry_();
    } catch (...) {
        // A failed decision shows as the offline card; the retry itself has nothing more to say.
    }
    if (self)
        setRetrying(false);
}
