#pragma once

#include "support/api_fixture.h"
#include "support/screen_window.h"

#include "app/home/home_drafts.h"
#include "app/home/home_host.h"
#include "app/home/home_imports.h"
#include "app/home/home_page_host.h"
#include "app/home/home_router.h"
#include "app/recording/processing_options.h"
#include "app/common/navigation.h"
#include "app/common/screen_factory.h"
#include "toolkit/layers.h"
#include "toolkit/navigator.h"
#include "toolkit/snackbar.h"
#include "toolkit/timings.h"

#include "app/l10n/gen/app_localizations.h"

#include <QApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QPushButton>

#include <memory>
#include <optional>

namespace hometest {

// A screen that another part of the app makes, as far as home sees it: a name and a way to close it with a
// result.
class StubPage final : public toolkit::Page
{
public:
    explicit StubPage(QString name) : name(std::move(name)) { appBar()->setTitle(this->name); }
    QString name;
};

// The screens home opens, as stubs named after what was opened.
class StubScreens final : public ScreenFactory
{
public:
    toolkit::Page* recording(RecordingScreenArgs args) override
    {
        return new StubPage(args.selfNote ? QStringLiteral("recording:self") : QStringLiteral("recording"));
    }
    toolkit::Page* detail(const QString& meetingId, std::optional<Json>) override
    {
        return new StubPage(QStringLiteral("detail:") + meetingId);
    }
    toolkit::Page* tasks() override { return new StubPage(QStringLiteral("tasks")); }
    toolkit::Page* self() override { return new StubPage(QStringLiteral("self")); }
};

// The home screen as its routes, imports and drafts see it: the stub page's own side (real dialogs in its window),
// but for the processing options, which it answers and counts; home has gone once `home` is none.
class FakeHome final : public HomeHost
{
public:
    bool homeShown() const override { return home != nullptr; }
    HomeScreenHost& screen() const override
    {
        if (!page)
            page = std::make_unique<Page>(const_cast<FakeHome&>(*this));
        return *page;
    }
    std::shared_ptr<const AppLocalizations> l10n() const override { return catalogue; }
    QCoro::Task<> silentLoad() override
    {
        ++loads;
        co_return;
    }
    void showMessage(const QString& text, int durationMs) override { navigation::showMessage(home, text, durationMs); }
    void hideMessage() override { navigation::hideMessage(home); }
    bool recordingActive() const override { return recording; }

    QPointer<toolkit::Page> home;
    std::shared_ptr<const AppLocalizations> catalogue{app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")))};
    int loads = 0;
    int asked = 0;
    std::function<void()> onAsk;
    // While set, the question stays open until this future finishes.
    std::optional<QFuture<void>> questionOpen;
    ProcessingOptions options{QStringLiteral("German"), QStringLiteral("now")};
    bool recording = false;

private:
    class Page final : public HomePageHost
    {
    public:
        explicit Page(FakeHome& owner) : HomePageHost(owner.home), owner_(owner) {}
        bool shown() const override { return owner_.home != nullptr; }
        QCoro::Task<ProcessingOptions> askProcessingOptions(std::shared_ptr<const AppLocalizations>) override
        {
            ++owner_.asked;
            if (owner_.onAsk)
                owner_.onAsk();
            if (owner_.questionOpen) {
                QFuture<void> open = *owner_.questionOpen;
                co_await open;
            }
            co_return owner_.options;
        }

    private:
        FakeHome& owner_;
    };
    mutable std::unique_ptr<Page> page;
};

// A window with a navigator whose first page is home, the home screen's router, imports and drafts against a
// scripted backend, and every snackbar text in the order shown.
class HomeTest : public apitest::ApiTest
{
protected:
    HomeTest() : screen((host.home = new StubPage(QStringLiteral("home"))).data())
    {
        ScreenFactory::setInstance(std::make_shared<StubScreens>());
        router = new HomeRouter(host, host.home);
        imports = new HomeImports(host, host.home);
        drafts = new HomeDrafts(host, *imports, host.home);
        signedIn();
    }
    ~HomeTest() override { ScreenFactory::setInstance(nullptr); }

    const AppLocalizations& en() const { return *host.catalogue; }

    // The name of the page on top.
    QString top() const
    {
        auto* page = dynamic_cast<StubPage*>(nav->top());
        return page ? page->name : QString();
    }
    QStringList stack() const
    {
        QStringList names;
        for (int i = 0; i < nav->depth(); ++i)
            names << static_cast<StubPage*>(nav->pageAt(i))->name;
        return names;
    }
    void pushStub(const QString& name)
    {
        navigation::open(nav, new StubPage(name));
        QCoreApplication::processEvents();
    }

    toolkit::LayerManager* layers() const { return screen.layers(); }
    // The visible button with this text in an open dialog, once it shows.
    QPushButton* dialogButton(const QString& text) const
    {
        QPushButton* found = nullptr;
        test::spinUntil([&] {
            if (toolkit::Layer* layer = layers()->topLayer()) {
                for (QPushButton* b : layer->findChildren<QPushButton*>()) {
                    if (b->text() == text && b->isVisible())
                        found = b;
                }
            }
            return found != nullptr;
        });
        return found;
    }

    FakeHome host;
    screentest::ScreenWindow screen;
    toolkit::Navigator* nav = screen.nav;
    QStringList& messages = screen.messages;
    HomeRouter* router = nullptr;
    HomeImports* imports = nullptr;
    HomeDrafts* drafts = nullptr;
};

} // namespace hometest
