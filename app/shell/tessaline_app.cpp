#include "app/shell/tessaline_app.h"

#include "app/backend/account_files.h"
#include "app/backend/device_timezone.h"
#include "app/detail/meeting_actions.h"
#include "app/detail/transcript_tab.h"
#include "app/settings/font_prefs.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/shell/app_main.h"
#include "app/shell/root_gate.h"
#include "app/detail/share_flows.h"
#include "app/shell/share_sheet.h"
#include "platform/folders.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"
#include "engine/engine_view.h"
#include "platform/async.h"
#include "platform/link_intake.h"
#include "toolkit/first_paint.h"
#include "toolkit/navigator.h"
#include "toolkit/theme_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

namespace {

QPointer<TessalineApp>& shared()
{
    static QPointer<TessalineApp> app;
    return app;
}

// The host may have claimed the single instance before it opened its window; when it has not, the app does
// it here. Answers false when another instance took over this start.
bool claimSingleInstance(QObject* owner)
{
    if (LinkIntake::current())
        return true;
    auto* intake = new LinkIntake(LinkIntake::defaultServerName(), owner);
    const auto role = intake->claim(
        LinkIntake::parseArguments(QCoreApplication::arguments().mid(1), QDir::currentPath()));
    if (role == LinkIntake::Role::Forwarded) {
        delete intake;
        return false;
    }
    LinkIntake::setCurrent(intake);
    return true;
}

} // namespace

TessalineApp::TessalineApp(EngineView* view)
    : QObject(view), view_(view),
      quit_([] { QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit); })
{
    shared() = this;
}

TessalineApp::~TessalineApp() = default;

TessalineApp* TessalineApp::instance()
{
    return shared();
}

toolkit::Navigator* TessalineApp::navigator() const
{
    return navigator_;
}

RootGate* TessalineApp::rootGate() const
{
    return navigator_ && navigator_->depth() > 0 ? qobject_cast<RootGate*>(navigator_->pageAt(0)) : nullptr;
}

QCoro::Task<> TessalineApp::start()
{
    QPointer<TessalineApp> self(this);
    if (!claimSingleInstance(this)) {
        // Another instance runs and has this start's links and files: this process ends without a screen.
        if (quit_)
            quit_();
        co_return;
    }
    icons::warmUpOffThread();
    device_timezone::startRead();
    app_main::installToolkitErrorHook();
    app_main::installUncaughtErrorHook();
    installTranscriptPlugins();
    // The first PDF request must already know the stored text size.
    co_await FontPrefs::load();
    if (self)
        run();
}

void TessalineApp::run()
{
    if (!view_ || navigator_)
        return;
    app_l10n::set(l10n::systemL10n());
    l10n::applyToApplication(app_l10n::current());
    share_sheet::install();
    folders::clearPrivateTemp();
    // The files of the account signed in live in its own folder; an earlier version's and a deleted
    // account's are dealt with before any screen reads them.
    account_files::openAtStart();
    meeting_actions::install();
    share_flows::install();

    QWidget* window = view_->window();
    window->setWindowTitle(QString::fromLatin1(kTitle));
    if (LinkIntake* intake = LinkIntake::current()) {
        QPointer<QWidget> w(window);
        connect(intake, &LinkIntake::activationRequested, this, [w] {
            if (!w)
                return;
            w->show();
            w->raise();
            w->activateWindow();
        });
    }

    // Once the first frame is up, and after the files an earlier version kept elsewhere have been moved.
    detach([](QPointer<QWidget> shown) -> QCoro::Task<> {
        if (co_await toolkit::afterFirstPaint(shown))
            app_main::makeKeptFilesPrivate();
    }(window));

    theme_ = new toolkit::ThemeController(QColor::fromRgb(toolkit::Theme::kSeed), this);
    // The first frame shows before the desktop's theme is asked for.
    detach(theme_->start(window));

    navigator_ = new toolkit::Navigator;
    view_->setRoot(navigator_);
    detach([](QPointer<toolkit::Navigator> nav) -> QCoro::Task<> {
        if (!nav)
            co_return;
        // Made in the navigator, where the page goes: moving the page with its home under another parent
        // would set the style of all their widgets again.
        auto* gate = new RootGate(nav);
        co_await nav->push(gate);
    }(navigator_));
}
