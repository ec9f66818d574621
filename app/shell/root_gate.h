#pragma once

#include "platform/json.h"
#include "toolkit/navigator.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>

#include <optional>

class Api;

class HomeScreen;
class QStackedLayout;
class SignInGateScreen;

// The first page of the app. It makes sure the backend client has an identity, asks who the user is, and
// shows a splash while it decides, then the sign-in gate (a user without an e-mail must sign in) or the home
// screen. Offline, a computer where the user was signed in before goes home on what it stored. A keyring that
// cannot be used keeps everyone at the gate, which says so. Links that arrive while the splash or the sign-in
// gate shows are held and handed to the home screen once the user is in. When the sign-in gate takes home's place
// (a token the backend refused, a sign-out), the pages, sheets and dialogs opened over home go with it; only a
// recording under way stays on top until it has ended.
class RootGate final : public toolkit::Page
{
    Q_OBJECT
public:
    explicit RootGate(QWidget* parent = nullptr);
    ~RootGate() override;

    // The live gate, or none.
    static RootGate* current();

    // Repeats the decision (the sign-in gate's Retry).
    QCoro::Task<> decide();
    void onSignedIn();
    // After a sign-out or an account deletion (announced through account_end): the sign-in gate.
    void onSignedOut();

    // None while deciding (the splash), true for the sign-in gate, false for the home screen. Home shows before
    // the decision on a computer where the user was signed in and its list is stored.
    std::optional<bool> gate() const { return gate_; }
    // A decision is under way (also while home shows ahead of it).
    bool deciding() const { return deciding_; }
    bool offline() const { return offline_; }
    // The last decision failed because the system keyring could not be used.
    bool keyringUnavailable() const { return keyringUnavailable_; }
    const QStringList& capturedLinks() const { return capturedLinks_; }
    bool listeningForLinks() const { return bool(linkSubscription_); }

    // What shows now: the splash (none until it first shows), the sign-in gate or the home screen.
    QWidget* splash() const { return splash_; }
    SignInGateScreen* signInGate() const;
    HomeScreen* home() const;

private:
    void apply(bool gate, bool offline, bool keyringUnavailable = false);
    // Follows the shared backend client's call for a new sign-in (it may have been replaced since).
    void watchApi();
    void show();
    // Takes away what was opened over home: every page above the gate, and every sheet and dialog of the window,
    // except the page of a recording under way and its questions.
    void closeAboveHome();
    void syncLinkCapture();
    QCoro::Task<> finishSignIn();
    QCoro::Task<> decideAfterFirstPaint();

    std::optional<bool> gate_;
    bool offline_ = false;
    bool keyringUnavailable_ = false;
    bool deciding_ = false;
    // Counts sign-ins and sign-outs: a decision that outlives one was answered about the account before it.
    quint64 accountTurns_ = 0;
    QStringList capturedLinks_;
    QStringList pendingLinks_;
    QMetaObject::Connection linkSubscription_;
    QPointer<Api> watchedApi_;
    QMetaObject::Connection signInRequired_;

    QStackedLayout* stack_;
    QWidget* splash_ = nullptr;
    QPointer<SignInGateScreen> signInGate_;
    QPointer<HomeScreen> home_;
};
