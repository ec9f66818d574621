#include "app/sign_in/sign_in_methods.h"

#include "app/backend/api.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/app_l10n.h"
#include "app/common/app_style.h"
#include "app/common/icons.h"

#include "platform/async.h"
#include "platform/google_sign_in.h"
#include "platform/secure_store.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/progress_ring.h"
#include "toolkit/snackbar.h"
#include "toolkit/theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A failed Google sign-in whose account came back without an ID token.
class MissingIdToken final : public std::runtime_error
{
public:
    explicit MissingIdToken(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A thin line in the theme's divider colour.
class DividerLine final : public QWidget
{
public:
    DividerLine()
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), toolkit::Theme::current().colors().outlineVariant);
    }
};

// Whatever the user types, Enter should act like the step's button.
QLineEdit* field(const QString& label, icons::Icon icon, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(label);
    edit->setAccessibleName(label);
    edit->setClearButtonEnabled(false);
    edit->addAction(icons::icon(icon), QLineEdit::LeadingPosition);
    edit->setMinimumHeight(48);
    return edit;
}

struct FailureText
{
    QString type; // the kind of failure, as the event names it
    QString text; // its text form
};

FailureText describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return {QStringLiteral("ApiException"), e.message};
    } catch (const GoogleSignInError& e) {
        return {QStringLiteral("GoogleSignInError"), QString::fromUtf8(e.what())};
    } catch (const MissingIdToken& e) {
        return {QStringLiteral("MissingIdToken"), QString::fromUtf8(e.what())};
    } catch (const ApiFormatError& e) {
        return {QStringLiteral("ApiFormatError"), QString::fromUtf8(e.what())};
    } catch (const std::exception& e) {
        return {QStringLiteral("Exception"), QString::fromUtf8(e.what())};
    } catch (...) {
        return {QStringLiteral("Exception"), QStringLiteral("unknown error")};
    }
}

// The provider does not accept this build's client (or none is configured): the user is told that Google
// sign-in is not available here, and the event carries the code that names this case.
bool clientNotAccepted(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const GoogleSignInError& e) {
        return e.kind == GoogleSignInError::Kind::ClientNotAccepted || e.kind == GoogleSignInError::Kind::NotConfigured;
    } catch (...) {
        return false;
    }
}

} // namespace

SignInMethods::SignInMethods(std::function<void()> onSignedIn, QWidget* parent)
    : QWidget(parent), onSignedIn_(std::move(onSignedIn))
{
    const AppLocalizations& l10n = app_l10n::current();
    const toolkit::Theme& theme = toolkit::Theme::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    googleButton_ = new toolkit::Button(toolkit::Button::Variant::Outlined, l10n.continueWithGoogle(), this);
    googleButton_->setObjectName(QStringLiteral("googleButton"));
    googleButton_->setIcon(QIcon(icons::googleMark(20, devicePixelRatioF())));
    googleButton_->setIconSize(QSize(20, 20));
    googleButton_->setFixedHeight(44);
    column->addWidget(googleButton_);

    column->addSpacing(16);
    auto* orRow = new QHBoxLayout;
    orRow->setSpacing(theme.metrics().gapM);
    orRow->addWidget(new DividerLine, 1, Qt::AlignVCenter);
    QLabel* orLabel = toolkit::makeLabel(l10n.orUseEmail(), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    orLabel->setWordWrap(false);
    orLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    orRow->addWidget(orLabel);
    orRow->addWidget(new DividerLine, 1, Qt::AlignVCenter);
    column->addLayout(orRow);
    column->addSpacing(16);

    steps_ = new QStackedWidget(this);
    // The stack is as tall as the step it shows, not as its tallest step.
    connect(steps_, &QStackedWidget::currentChanged, steps_, [this](int index) {
        for (int i = 0; i < steps_->count(); ++i)
            steps_->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        steps_->adjustSize();
        updateGeometry();
    });

    auto* emailStep = new QWidget(steps_);
    auto* emailColumn = new QVBoxLayout(emailStep);
    emailColumn->setContentsMargins(0, 0, 0, 0);
    emailColumn->setSpacing(10);
    emailField_ = field(l10n.emailAddressLabel(), icons::Icon::Mail, emailStep);
    emailField_->setObjectName(QStringLiteral("emailField"));
    emailField_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    sendButton_ = new toolkit::Button(toolkit::Button::Variant::Filled, l10n.emailMeACode(), emailStep);
    sendButton_->setObjectName(QStringLiteral("sendCodeButton"));
    app_style::seedFilled(sendButton_);
    emailColumn->addWidget(emailField_);
    emailColumn->addWidget(sendButton_);

    auto* codeStep = new QWidget(steps_);
    auto* codeColumn = new QVBoxLayout(codeStep);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(10);
    sentTo_ = toolkit::makeLabel(QString(), toolkit::TextStyle::Body, toolkit::TextTone::Muted, codeStep);
    sentTo_->setObjectName(QStringLiteral("sentToLabel"));
    codeField_ = field(l10n.sixDigitCodeLabel(), icons::Icon::Pin, codeStep);
    codeField_->setObjectName(QStringLiteral("codeField"));
    codeField_->setMaxLength(6);
    codeField_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    verifyButton_ = new toolkit::Button(toolkit::Button::Variant::Filled, l10n.verifyAndSignIn(), codeStep);
    verifyButton_->setObjectName(QStringLiteral("verifyButton"));
    app_style::seedFilled(verifyButton_);
    differentEmail_ = new toolkit::Button(toolkit::Button::Variant::Text, l10n.useDifferentEmail(), codeStep);
    differentEmail_->setObjectName(QStringLiteral("differentEmailButton"));
    codeColumn->addWidget(sentTo_);
    codeColumn->addWidget(codeField_);
    codeColumn->addWidget(verifyButton_);
    codeColumn->addWidget(differentEmail_, 0, Qt::AlignHCenter);

    steps_->addWidget(emailStep);
    steps_->addWidget(codeStep);
    codeStep->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    column->addWidget(steps_);

    busyRow_ = new QWidget(this);
    auto* busyColumn = new QVBoxLayout(busyRow_);
    busyColumn->setContentsMargins(0, 8, 0, 0);
    spinner_ = new toolkit::ProgressRing(20, 2, busyRow_);
    busyColumn->addWidget(spinner_, 0, Qt::AlignHCenter);
    busyRow_->hide();
    column->addWidget(busyRow_);

    connect(googleButton_, &QPushButton::clicked, this, [this] { detach(google()); });
    connect(sendButton_, &QPushButton::clicked, this, [this] { detach(sendCode()); });
    connect(emailField_, &QLineEdit::returnPressed, this, [this] { detach(sendCode()); });
    connect(verifyButton_, &QPushButton::clicked, this, [this] { detach(verifyCode()); });
    connect(codeField_, &QLineEdit::returnPressed, this, [this] { detach(verifyCode()); });
    connect(differentEmail_, &QPushButton::clicked, this, [this] {
        if (busy_)
            return;
        codeField_->clear();
        setCodeSent(false);
        emailField_->setFocus();
    });
}

SignInMethods::~SignInMethods() = default;

QString SignInMethods::normalisedEmail() const
{
    return emailField_->text().trimmed().toLower();
}

bool SignInMethods::stillShown() const
{
    const toolkit::Layer* layer = toolkit::Layer::of(this);
    return isVisible() && !(layer && layer->isClosing());
}

void SignInMethods::setBusy(bool busy)
{
    busy_ = busy;
    for (QPushButton* b : {googleButton_, sendButton_, verifyButton_, differentEmail_})
        b->setEnabled(!busy);
    busyRow_->setVisible(busy);
}

void SignInMethods::setCodeSent(bool sent)
{
    codeSent_ = sent;
    sentTo_->setText(app_l10n::current().weEmailedCode(codeEmail_));
    steps_->setCurrentIndex(sent ? 1 : 0);
    if (sent)
        codeField_->setFocus();
}

void SignInMethods::fail(std::exception_ptr failure)
{
    bool keyring = false;
    try {
        std::rethrow_exception(failure);
    } catch (const SecureStoreError&) {
        keyring = true;
    } catch (...) {
    }
    // What to do about a keyring takes more than two lines, and more time to read.
    fail(api::friendlyError(failure), keyring ? 4 : 2, keyring ? 10'000 : 4'000);
}

void SignInMethods::fail(const QString& message, int maxLines, int durationMs)
{
    if (!stillShown())
        return;
    if (toolkit::LayerManager* layers = toolkit::LayerManager::of(this))
    {
        toolkit::SnackbarSpec spec;
        spec.text = message;
        spec.maxLines = maxLines;
        spec.durationMs = durationMs;
        layers->snackbars().show(spec);
    }
}

void SignInMethods::reportSignInFailure(const QString& errorCode, const QString& errorText)
{
    const QString provider = QStringLiteral("google");
    qDebug().noquote() << QStringLiteral("sign-in failed: ") + provider + QStringLiteral(" / ") + errorCode
                              + QStringLiteral(" / ") + errorText;
    detach(Api::instance().reportClientEvent(QStringLiteral("sign_in_failed"),
                                             provider + QStringLiteral(" sign-in failed: ") + errorText,
                                             Json{{"provider", "google"}, {"error_code", errorCode.toStdString()}}));
}

QCoro::Task<bool> SignInMethods::runBusy(QCoro::Task<> request)
{
    QPointer<SignInMethods> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure)
        fail(failure);
    setBusy(false);
    co_return !failure && stillShown();
}

QCoro::Task<> SignInMethods::sendCode()
{
    if (busy_)
        co_return;
    const QString email = normalisedEmail();
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        fail(app_l10n::current().enterEmailFirst());
        co_return;
    }
    QCoro::Task<> request = Api::instance().otpRequest(email);
    const bool sent = co_await runBusy(std::move(request));
    if (sent) {
        codeEmail_ = email;
        setCodeSent(true);
    }
}

QCoro::Task<> SignInMethods::verifyCode()
{
    if (busy_)
        co_return;
    const QString code = codeField_->text().trimmed();
    if (code.size() != 6) {
        fail(app_l10n::current().enterSixDigitCode());
        co_return;
    }
    QCoro::Task<> request = verify(codeEmail_, code);
    const bool signedIn = co_await runBusy(std::move(request));
    if (signedIn && onSignedIn_)
        onSignedIn_();
}

QCoro::Task<> SignInMethods::verify(QString email, QString code)
{
    co_await Api::instance().otpVerify(email, code);
}

QCoro::Task<> SignInMethods::google()
{
    if (busy_)
        co_return;
    QPointer<SignInMethods> self(this);
    setBusy(true);
    // The browser can still come back once the sheet holding the panel has closed: the listener goes with the
    // sheet, so that a sign-in the user walked away from does not end in another account behind their back.
    QMetaObject::Connection leaving;
    if (toolkit::Layer* layer = toolkit::Layer::of(this))
        leaving = connect(layer, &toolkit::Layer::closed, this, [] { GoogleSignIn::instance().cancel(); });
    std::exception_ptr failure;
    bool signedIn = false;
    try {
        const std::optional<GoogleAccount> account = co_await GoogleSignIn::instance().signIn();
        if (account) {
            if (!account->idToken)
                throw MissingIdToken(app_l10n::current().googleSignInFailed());
            co_await Api::instance().authGoogle(*account->idToken);
            signedIn = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    QObject::disconnect(leaving);
    if (failure) {
        const FailureText described = describe(failure);
        const bool notEnabled = clientNotAccepted(failure);
        const QString errorCode = notEnabled ? QStringLiteral("ApiException:10") : described.type;
        reportSignInFailure(errorCode, described.text);
        if (self)
            fail(notEnabled ? app_l10n::current().googleSignInNotEnabled() : app_l10n::current().googleSignInFailed());
    }
    if (!self)
        co_return;
    if (signedIn && stillShown() && onSignedIn_)
        onSignedIn_();
    if (self)
        setBusy(false);
}
