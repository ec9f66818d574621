#include "app/shell/root_gate.h"

#include "app/backend/api.h"
#include "app/backend/preference_keys.h"
#include "app/common/account_end.h"
#include "app/common/navigation.h"
#include "app/home/home_screen.h"
#include "app/home/home_screen_state.h"
#include "app/common/icons.h"
#include "app/recording/recording_screen.h"
#include "app/sign_in/auth_gate.h"
#include "app/sign_in/sign_in_gate_screen.h"

#include "platform/async.h"
#include "platform/link_intake.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "toolkit/first_paint.h"
#include "toolkit/layers.h"
#include "toolkit/progress_ring.h"

#include <QFileInfo>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QPointer<RootGate>& live()
{
    static QPointer<RootGate> gate;
    return gate;
}

QWidget* makeSplash()
{
    auto* splash = new QWidget;
    splash->setObjectName(QStringLiteral("splash"));
    auto* column = new QVBoxLayout(splash);
    column->addStretch(1);
    auto* logo = new QLabel(splash);
    logo->setPixmap(icons::logo(72, splash->devicePixelRatioF()));
    logo->setFixedSize(72, 72);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(new toolkit::ProgressRing(22, 2, splash), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return splash;
}

bool hasEmail(const std::optional<Json>& profile)
{
    if (!profile || !profile->is_object())
        return false;
    const auto email = profile->find("email");
    return email != profile->end() && !email->is_null();
}

} // namespace

RootGate::RootGate(QWidget* parent) : toolkit::Page(parent)
{
    setObjectName(QStringLiteral("rootGate"));
    auto* body = new QWidget(this);
    stack_ = new QStackedLayout(body);
    setBody(body);
    live() = this;
    // Screens below announce the end of the account without knowing the gate.
    account_end::setSignedOutHandler([] {
        if (RootGate* gate = live())
            gate->onSignedOut();
    });
    watchApi();
    // A computer where the user was signed in before shows its stored home list at once and decides once that
    // frame is on screen: the keyring and the backend take their time, and on a desktop without a session bus
    // the keyring even has to start one. A decision for the sign-in gate replaces home then.
    if (preference_keys::kSignedInBefore.get().value_or(false) &&
        QFileInfo::exists(HomeScreenState::homeCacheFile())) {
        apply(false, false);
        detach(decideAfterFirstPaint());
    } else {
        show();
        syncLinkCapture();
        detach(decide());
    }
}

QCoro::Task<> RootGate::decideAfterFirstPaint()
{
    QPointer<RootGate> self(this);
    deciding_ = true;
    co_await toolkit::afterFirstPaint(this);
    if (self)
        co_await decide();
}

void RootGate::watchApi()
{
    Api* api = &Api::instance();
    if (watchedApi_ == api)
        return;
    disconnect(signInRequired_);
    watchedApi_ = api;
    // The session of a signed-in account ended: the sign-in gate, as at a start without a session.
    signInRequired_ = connect(api, &Api::signInRequired, this, [this] {
        if (gate_ == false)
            apply(true, false);
    });
}

RootGate::~RootGate()
{
    if (live() == this)
        live() = nullptr;
    disconnect(linkSubscription_);
}

RootGate* RootGate::current()
{
    return live();
}

SignInGateScreen* RootGate::signInGate() const
{
    return signInGate_;
}

HomeScreen* RootGate::home() const
{
    return home_;
}

QCoro::Task<> RootGate::decide()
{
    QPointer<RootGate> self(this);
    const quint64 turn = accountTurns_;
    deciding_ = true;
    watchApi();
    Preferences& prefs = Preferences::instance();
    const bool signedInBefore = preference_keys::kSignedInBefore.get(prefs).value_or(false);
    std::optional<Json> profile;
    bool reached = false;
    bool keyringFailed = false;
    try {
        co_await Api::instance().init();
        profile = co_await Api::instance().getMe();
        reached = true;
    } catch (const SecureStoreError& e) {
        // Not a network matter: without a keyring there is no identity to go home with, and no retry of the
        // connection helps. The gate says what the user has to do.
        qWarning().noquote() << "[Tessaline] the system keyring failed:" << e.what();
        keyringFailed = true;
    } catch (...) {
        // Whatever failed, the decision counts as offline; the offline card is all the user sees of it.
        profile.reset();
    }
    if (hasEmail(profile) && !signedInBefore) {
        preference_keys::kSignedInBefore.set(true, prefs);
        prefs.sync();
    }
    if (!self)
        co_return;
    deciding_ = false;
    // The user signed in or out meanwhile, and the screen for that is up already.
    if (accountTurns_ != turn)
        co_return;
    if (keyringFailed) {
        apply(true, false, true);
        co_return;
    }
    // A signed-in account whose token the backend refused: signing in again is the only way on.
    if (Api::instance().signInNeeded) {
        apply(true, false);
        co_return;
    }
    apply(auth_gate::needsGate(signedInBefore, profile, reached), !reached);
}

void RootGate::apply(bool gate, bool offline, bool keyringUnavailable)
{
    if (!gate) {
        pendingLinks_ = capturedLinks_;
        capturedLinks_.clear();
    }
    gate_ = gate;
    offline_ = offline;
    keyringUnavailable_ = keyringUnavailable;
    show();
    syncLinkCapture();
}

void RootGate::show()
{
    // Home goes (a token the backend refused, a sign-out, a decision against the home shown ahead of it), and with
    // it what was opened over it.
    const bool leavingHome = home_ && gate_ != false;
    if (leavingHome)
        closeAboveHome();
    QWidget* showing = nullptr;
    if (gate_ == true) {
        if (!signInGate_) {
            signInGate_ = new SignInGateScreen([this] { onSignedIn(); }, [this] { return decide(); }, offline_);
            stack_->addWidget(signInGate_);
        }
        signInGate_->setOffline(offline_);
        signInGate_->setKeyringUnavailable(keyringUnavailable_);
        showing = signInGate_;
    } else if (gate_ == false) {
        if (!home_) {
            // Made in its place: a page moved under another parent has its style set again on every widget.
            home_ = new HomeScreen(pendingLinks_, stack_->parentWidget());
            stack_->addWidget(home_);
        }
        showing = home_;
    } else {
        // Made the first time it shows: a start with a stored home list never shows it, and its logo is drawn
        // from the picture's source.
        if (!splash_) {
            splash_ = makeSplash();
            stack_->addWidget(splash_);
        }
        showing = splash_;
    }
    stack_->setCurrentWidget(showing);
    // The keys go to the screen in home's place, not to a page that went or a sheet that slides out.
    if (leavingHome && showing->isVisible() && !showing->isAncestorOf(window()->focusWidget())) {
        const QList<QWidget*> stops = toolkit::tabStops(showing);
        (stops.isEmpty() ? showing : stops.front())->setFocus(Qt::OtherFocusReason);
    }
    // A screen that is no longer shown goes; the sign-in gate later, since its own code may be running.
    if (signInGate_ && showing != signInGate_) {
        stack_->removeWidget(signInGate_);
        signInGate_->hide();
        signInGate_->deleteLater();
        signInGate_ = nullptr;
    }
    if (home_ && showing != home_) {
        stack_->removeWidget(home_);
        home_->hide();
        home_->deleteLater();
        home_ = nullptr;
    }
}

void RootGate::closeAboveHome()
{
    toolkit::Navigator* navigator = this->navigator();
    RecordingScreen* recording = nullptr;
    for (int i = 1; navigator && i < navigator->depth(); ++i) {
        if (auto* page = qobject_cast<RecordingScreen*>(navigator->pageAt(i)))
            recording = page;
    }
    if (!recording) {
        // The account's pages, sheets and dialogs show its meetings and people, and would go on asking the
        // backend for them.
        navigation::closeAboveHome(this);
        return;
    }
    // A recording under way is not cut short: its page and its questions stay, and it is kept as a draft for the
    // account until the user signs in again. Every other page goes; the gate shows once the recording has ended.
    for (int i = navigator->depth() - 1; i >= 1; --i) {
        if (navigator->pageAt(i) != recording)
            navigator->remove(navigator->pageAt(i));
    }
}

void RootGate::syncLinkCapture()
{
    // Held from the splash on: until home shows, nobody else takes the links of later starts.
    if (gate_ != false) {
        LinkIntake* intake = LinkIntake::current();
        if (!linkSubscription_ && intake)
            linkSubscription_ = connect(intake, &LinkIntake::linkReceived, this,
                                        [this](const QString& link) { capturedLinks_.append(link); });
    } else {
        disconnect(linkSubscription_);
        linkSubscription_ = {};
    }
}

void RootGate::onSignedIn()
{
    ++accountTurns_;
    gate_.reset();
    show();
    detach(finishSignIn());
}

QCoro::Task<> RootGate::finishSignIn()
{
    QPointer<RootGate> self(this);
    Preferences& prefs = Preferences::instance();
    preference_keys::kSignedInBefore.set(true, prefs);
    prefs.sync();
    try {
        co_await Api::instance().getMe();
    } catch (...) {
        // The home screen opens all the same; its own loads fetch the profile again.
    }
    if (self)
        apply(false, false);
}

void RootGate::onSignedOut()
{
    ++accountTurns_;
    Preferences& prefs = Preferences::instance();
    preference_keys::kSignedInBefore.remove(prefs);
    prefs.sync();
    apply(true, false);
}
