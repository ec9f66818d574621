// test-env: xvfb
// The backend refuses the signed-in account's token in the middle of a session: the sign-in gate takes the
// window, and nothing that was opened over home (a meeting's page, a sheet over it, a dialog over the sheet) stays
// on screen with the account's meetings and people, or goes on calling the backend for them. Against the stateful
// test backend over real HTTP, signed in at the gate with the code it sends, in a real window.
#include "support/shell_fixture.h"

#include "app/detail/collect_emails_sheet.h"
#include "app/detail/detail_screen.h"
#include "app/home/home_list_model.h"
#include "app/home/home_list_view.h"
#include "app/home/home_view.h"
#include "app/recording/drafts.h"
#include "app/recording/processing_options.h"
#include "app/recording/recording_screen.h"
#include "backend/people_routes.h"
#include "backend/stateful_backend.h"
#include "platform/clock.h"
#include "support/fake_capture.h"
#include "toolkit/controls.h"
#include "toolkit/navigator.h"
#include "toolkit/sheet_list.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QToolButton>

namespace {

using namespace shelltest;

const QString kTitle = QStringLiteral("Weekly product sync");
const QString kPerson = QStringLiteral("Ana Lopez");

class RefusedTokenTest : public ShellTest
{
protected:
    RefusedTokenTest()
    {
        // Ann's account on the backend, with one meeting whose two speakers have no address yet.
        testbackend::StatefulBackend::Options options;
        options.dataDir = data.path();
        stateful = std::make_unique<testbackend::StatefulBackend>(backend, options);
        testbackend::BackendState& state = stateful->state();
        state.accounts.insert(QStringLiteral("u-ann"),
                              {{{"user_id", "u-ann"}, {"email", "ann@example.com"}, {"display_name", "Ann"},
                                {"preferred_language", "English"}},
                               {}});
        Json record = {{"id", "m1"},
                       {"status", "ready"},
                       {"title", kTitle.toStdString()},
                       {"started_at", "2026-01-05T09:30:00Z"},
                       {"created_at", "2026-01-05T09:30:00Z"},
                       {"duration_sec", 1312},
                       {"speaker_names", {{"SPEAKER_00", kPerson.toStdString()}, {"SPEAKER_01", "Maya"}}},
                       {"summary_json", {{"language", "English"}, {"summary", "We moved the release."}}},
                       {"transcript_json",
                        {{"segments",
                          {{{"speaker", "SPEAKER_00"}, {"start", 0}, {"end", 30}, {"text", "Beta feedback first."}},
                           {{"speaker", "SPEAKER_01"}, {"start", 30}, {"end", 60}, {"text", "Export goes next."}}}}}}};
        state.meetings.emplace(QStringLiteral("m1"),
                               testbackend::BackendState::Meeting{QStringLiteral("u-ann"), record, {}, 1});
        testbackend::people_routes::giveAddress(state, QStringLiteral("u-ann"), kPerson, QString());
        // Nothing of home's own asks over the screens the test opens.
        prefs->setBool(QStringLiteral("privacy_note_shown"), true);
        prefs->setBool(QStringLiteral("asked_language_once"), true);
    }
    ~RefusedTokenTest() override { SteadyClock::setInstance(nullptr); }

    // A first start on this computer, signed in at the gate with the code the backend sends: home with Ann's
    // meeting.
    void signInAtTheGate()
    {
        startApp();
        ASSERT_TRUE(waitForGate());
        type(methods()->emailField(), QStringLiteral("ann@example.com"));
        click(methods()->sendButton());
        ASSERT_TRUE(test::spinUntil([&] { return methods()->codeSent(); }));
        type(methods()->codeField(), stateful->codeFor(QStringLiteral("ann@example.com")));
        click(methods()->verifyButton());
        ASSERT_TRUE(waitForHome());
        ASSERT_TRUE(test::spinUntil([&] { return rowOf(kTitle) >= 0; }));
        nav = toolkit::Navigator::of(home());
        ASSERT_TRUE(nav);
    }

    // The meeting's page, opened with a click on its row.
    void openMeeting()
    {
        HomeListView* list = home()->view()->list();
        const int row = rowOf(kTitle);
        list->scrollTo(list->model()->index(row, 0));
        QApplication::processEvents();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(row).center());
        ASSERT_TRUE(test::spinUntil([&] {
            page = qobject_cast<DetailScreen*>(nav->top());
            return page && page->view() == DetailScreen::View::Meeting;
        }));
        QApplication::processEvents();
    }

    // The sheet that asks for the participants' addresses before the minutes are e-mailed, from the share sheet.
    void openEmailSheet()
    {
        click(page->findChild<QToolButton*>(QStringLiteral("share")));
        auto* way = inTopLayer<QAbstractButton>("emailAttendees");
        ASSERT_TRUE(way);
        click(way);
        ASSERT_TRUE(test::spinUntil([&] { return (sheet = inTopLayer<CollectEmailsSheet>("collectEmailsSheet")); }));
        ASSERT_EQ(sheet->rows().size(), 2u);
    }

    // A click on the "Add email" of a participant's row of the sheet: the address form opens over it.
    QLineEdit* openAddressForm(int row)
    {
        toolkit::SheetList* list = sheet->participantList();
        const QRect button = sheet->buttonRect(row);
        EXPECT_TRUE(list->viewport()->rect().contains(button));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
        return inTopLayer<QLineEdit>("field");
    }

    int rowOf(const QString& title) const
    {
        HomeListModel* model = home()->view()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->row(i).kind == HomeRow::Kind::Meeting &&
                model->data(model->index(i, 0), Qt::DisplayRole).toString() == title)
                return i;
        }
        return -1;
    }

    toolkit::LayerManager* layers() const { return toolkit::LayerManager::of(view.get()); }

    // The widget of that name in the layer on top once it shows, or none.
    template <typename T = QWidget>
    T* inTopLayer(const char* name)
    {
        T* found = nullptr;
        test::spinUntil([&] {
            toolkit::Layer* top = layers()->topLayer();
            found = top && !top->isClosing() ? top->findChild<T*>(QString::fromLatin1(name)) : nullptr;
            return found && found->isVisible();
        });
        return found;
    }

    // What the window shows of the account's meeting and people: every visible text that names them.
    QStringList accountOnScreen() const
    {
        QStringList shown;
        const auto keep = [&](const QString& text) {
            if (text.contains(kTitle) || text.contains(kPerson))
                shown << text;
        };
        for (QWidget* w : view->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            if (auto* label = qobject_cast<QLabel*>(w))
                keep(label->text());
            else if (auto* elided = qobject_cast<toolkit::ElidedLabel*>(w))
                keep(elided->text());
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                keep(button->text());
        }
        for (auto* list : view->findChildren<QAbstractItemView*>()) {
            if (!list->isVisible() || !list->model())
                continue;
            for (int i = 0; i < list->model()->rowCount(); ++i)
                keep(list->model()->index(i, 0).data(Qt::DisplayRole).toString());
        }
        return shown;
    }

    // Once the gate has been called for and the window has settled: the sign-in gate alone, with the keys. No page
    // above it, no layer open or closing, none of the screens of the account that went, nothing that names its
    // meeting or people.
    void expectOnlyTheGate()
    {
        ASSERT_TRUE(test::spinUntil([&] { return gate()->gate() == true; }));
        const auto left = [&] {
            QStringList left;
            if (nav->depth() != 1)
                left << QStringLiteral("%1 pages").arg(nav->depth());
            for (toolkit::Layer* layer : view->findChildren<toolkit::Layer*>())
                left << QStringLiteral("layer %1").arg(layer->content() ? layer->content()->objectName() : QString());
            if (!view->findChildren<DetailScreen*>().isEmpty())
                left << QStringLiteral("the meeting's page");
            if (!view->findChildren<HomeScreen*>().isEmpty())
                left << QStringLiteral("home");
            return left;
        };
        // Closed layers slide out before they go, and the screens that left go from the event loop.
        test::spinUntil([&] { return left().isEmpty(); });
        EXPECT_EQ(left().join(QStringLiteral(", ")).toStdString(), "");
        EXPECT_EQ(layers()->layerCount(), 0);
        EXPECT_EQ(nav->top(), gate());
        ASSERT_TRUE(signInGate());
        EXPECT_TRUE(signInGate()->isVisible());
        EXPECT_EQ(accountOnScreen().join(QStringLiteral(" | ")).toStdString(), "");
        // The keys reach the sign-in gate, not a control that went or hides.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_TRUE(focus->isVisible()) << focus->metaObject()->className();
        EXPECT_TRUE(signInGate()->isAncestorOf(focus))
            << focus->metaObject()->className() << " " << focus->objectName().toStdString();
    }

    QTemporaryDir data;
    std::unique_ptr<testbackend::StatefulBackend> stateful;
    toolkit::Navigator* nav = nullptr;
    QPointer<DetailScreen> page;
    QPointer<CollectEmailsSheet> sheet;
};

// The meeting's page makes the call that is refused (its bookmark): the gate, and the page is gone.
TEST_F(RefusedTokenTest, ThePagesCallIsRefusedAndThePageGoesWithHome)
{
    signInAtTheGate();
    openMeeting();
    EXPECT_TRUE(accountOnScreen().contains(kTitle));

    stateful->expireTokens();
    click(page->findChild<QToolButton*>(QStringLiteral("bookmark")));
    expectOnlyTheGate();
}

// The sheet over the page makes the call that is refused (an address saved from its form): the gate, and the
// sheet and the page are gone.
TEST_F(RefusedTokenTest, TheSheetsCallIsRefusedAndTheSheetAndThePageGo)
{
    signInAtTheGate();
    openMeeting();
    openEmailSheet();
    const QString person = QString::fromStdString(sheet->rows()[0]["person"]["id"].get<std::string>());
    QLineEdit* field = openAddressForm(0);
    ASSERT_TRUE(field);
    type(field, QStringLiteral("ana@example.com"));

    stateful->expireTokens();
    click(layers()->topLayer()->findChild<QPushButton*>(QStringLiteral("save")));
    expectOnlyTheGate();
    EXPECT_EQ(backend.requestsTo("PATCH", "/api/people/" + person).size(), 1);
}

// Home's reload on the return to the app is refused while a dialog asks over the sheet and the sheet's own save is
// still out: all of them go, and the save that answers afterwards finds its sheet gone without harm.
TEST_F(RefusedTokenTest, ACallElsewhereIsRefusedWhileTheSheetWaitsForItsOwn)
{
    signInAtTheGate();
    openMeeting();
    openEmailSheet();
    const QString first = QString::fromStdString(sheet->rows()[0]["person"]["id"].get<std::string>());
    backend.on("PATCH", "/api/people/{pid}").next(Reply::json(200, {{"id", first.toStdString()}}).held());
    QLineEdit* field = openAddressForm(0);
    ASSERT_TRUE(field);
    type(field, QStringLiteral("ana@example.com"));
    click(layers()->topLayer()->findChild<QPushButton*>(QStringLiteral("save")));
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    // The second participant's address form asks over the sheet.
    ASSERT_TRUE(test::spinUntil([&] { return layers()->layerCount() == 1; }));
    ASSERT_TRUE(openAddressForm(1));
    ASSERT_EQ(layers()->layerCount(), 2);

    stateful->expireTokens();
    const int meetingsLoads = backend.count("GET", "/api/meetings");
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(test::spinUntil([&] { return backend.count("GET", "/api/meetings") == meetingsLoads + 1; }));
    expectOnlyTheGate();

    // The save answers once the sheet has gone: its coroutine ends quietly, and asks nothing more for the account
    // that went.
    bool saveAnswered = false;
    QObject::connect(&api->network(), &QNetworkAccessManager::finished, view.get(), [&](QNetworkReply* reply) {
        saveAnswered = saveAnswered || reply->url().path() == QStringLiteral("/api/people/") + first;
    });
    const int requests = backend.requests().size();
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return saveAnswered; }));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A request of the test's own, on a connection of its own, comes after anything the client sent before it.
    QNetworkAccessManager network;
    const QUrl markerUrl(backend.baseUrl() + QStringLiteral("/marker"));
    std::unique_ptr<QNetworkReply> marker(network.get(QNetworkRequest(markerUrl)));
    ASSERT_TRUE(test::spinUntil([&] { return marker->isFinished(); }));
    QStringList after;
    for (qsizetype i = requests; i < backend.requests().size(); ++i)
        after << backend.requests().at(i).method + QLatin1Char(' ') + backend.requests().at(i).path;
    EXPECT_EQ(after.join(QStringLiteral(", ")).toStdString(), "GET /marker");
    expectOnlyTheGate();
}

// A recording is under way, a follow-up started from the meeting's page, when home's reload on the return to the
// app is refused: the recording goes on, the meeting's page under it goes; once it is finished it is kept as a
// draft and the gate shows.
TEST_F(RefusedTokenTest, ARecordingUnderWayGoesOnAndIsKeptThenTheGateShows)
{
    test::FakeCaptureInstaller capture;
    capture.script().segmentSeconds = {60};
    auto steady = std::make_shared<FakeSteadyClock>();
    SteadyClock::setInstance(steady);
    processing_options::rememberProcessingOptions({QStringLiteral("English"), QStringLiteral("now")});
    signInAtTheGate();
    openMeeting();
    click(page->findChild<QPushButton*>(QStringLiteral("recordFollowUp")));
    QPointer<RecordingScreen> recording;
    ASSERT_TRUE(test::spinUntil([&] {
        recording = qobject_cast<RecordingScreen*>(nav->top());
        return recording && capture.script().recording;
    }));
    ASSERT_EQ(nav->depth(), 3);

    stateful->expireTokens();
    const int meetingsLoads = backend.count("GET", "/api/meetings");
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(test::spinUntil([&] { return gate()->gate() == true; }));
    EXPECT_GT(backend.count("GET", "/api/meetings"), meetingsLoads);
    ASSERT_TRUE(test::spinUntil([&] { return page.isNull(); }));
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->top(), recording);
    EXPECT_TRUE(recording->isVisible());
    EXPECT_TRUE(capture.script().recording);
    EXPECT_FALSE(capture.script().calls.contains(QStringLiteral("stop")));

    steady->advanceMs(60'000);
    click(recording->findChild<QPushButton*>(QStringLiteral("finish")));
    expectOnlyTheGate();
    EXPECT_TRUE(test::spinUntil([&] { return recording.isNull(); }));
    EXPECT_EQ(backend.count("POST", "/api/meetings"), 0);
    EXPECT_EQ(QDir(drafts::recordingsFolder()).entryList({QStringLiteral("*.m4a")}, QDir::Files).size(), 1);
}

} // namespace
