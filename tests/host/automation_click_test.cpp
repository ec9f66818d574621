// test-env: xvfb
// The automation's clicks, as the road and the program's tests make them, on a window of this process: a click
// waits for its widget to be there, shown and enabled, as a person waits for a button, and one that never
// becomes possible fails naming what it was meant for.
#include "support/automation_client.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QLocalSocket>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Server and client share this process and talk over a local socket, so a test can change real
// widgets between two requests of the same click.
class AutomationClick : public ::testing::Test
{
public:
    // Runs once, before the first fixture is built. The folder must exist first because the
    // socket's path inside it is handed to the library. The outcome is kept in started, which
    // SetUp asserts for each test.
    static void SetUpTestSuite()
    {
        sockets = new QTemporaryDir;
        static QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libtessaline_automation.so")));
        using Start = bool (*)(const char*);
        // resolve() loads the library if needed and gives null when the library or the symbol is
        // missing; started then stays false and nothing is called.
        auto start = reinterpret_cast<Start>(library.resolve("tessaline_automation_start"));
        started = start && start(QDir(sockets->path()).filePath(QStringLiteral("automation")).toLocal8Bit().constData());
    }
    static void TearDownTestSuite()
    {
        delete sockets;
        sockets = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(started);
        window.resize(400, 300);
        auto* page = new QWidget;
        window.setCentralWidget(page);
        auto* column = new QVBoxLayout(page);
        column->addWidget(button);
        column->addWidget(tabs);
        tabs->addTab(new QWidget, QStringLiteral("Minutes"));
        tabs->addTab(new QWidget, QStringLiteral("Transcript"));
        button->setObjectName(QStringLiteral("send"));
        tabs->setObjectName(QStringLiteral("tabs"));
        QObject::connect(button, &QPushButton::clicked, &window, [this] { ++clicks; });
        window.show();
        // Taken before attach(), so that the wait below can tell this connection's socket from
        // those already under the application. Taken later, the list could hold the new socket
        // too, and the wait would not find it.
        const QList<QLocalSocket*> before = qApp->findChildren<QLocalSocket*>();
        ASSERT_TRUE(app.attach());
        // The program's end of this connection: each step of the screen runs once it has answered a request.
        QLocalSocket* served = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            for (QLocalSocket* socket : qApp->findChildren<QLocalSocket*>())
                if (!before.contains(socket))
                    served = socket;
            return served != nullptr;
        }));
        // Runs at most one step per arrival of data. With window as the context, the connection
        // ends with the window, so a socket that outlives the test can't call into a destroyed
        // fixture.
        QObject::connect(served, &QLocalSocket::readyRead, &window, [this] {
            if (!steps.empty()) {
                // The step runs while still in the vector and is erased afterwards, so a step must
                // not add to or clear steps itself.
                steps.front()();
                steps.erase(steps.begin());
            }
        });
    }

    static inline QTemporaryDir* sockets = nullptr;
    static inline bool started = false;
    // No program or environment is given, as the tests only attach to the server in this process.
    // The fixture is built after SetUpTestSuite, so sockets is already set.
    AppProcess app { QString(), QProcessEnvironment(), sockets ? sockets->path() : QString() };
    QMainWindow window;
    // Both widgets start without a parent. The layout in SetUp gives them to the page, which the
    // window owns and deletes.
    QPushButton* button = new QPushButton(QStringLiteral("Send"));
    QTabWidget* tabs = new QTabWidget;
    int clicks = 0;
    // What changes on the screen after each request, one step per request.
    std::vector<std::function<void()>> steps;
};

TEST_F(AutomationClick, WaitsUntilTheWidgetIsThereShownAndEnabled)
{
    struct Case
    {
        const char* what;
        std::vector<std::function<void(AutomationClick&)>> before; // the screen as the click finds it
        std::vector<std::function<void(AutomationClick&)>> steps;  // and how it changes, a step per request
    };
    // Each case ends with the button named "send", shown and enabled, which the next one relies on
    // since they share a window. In the first case the button is ready only after two requests, so
    // a click that works takes at least a third. In the last the button is disabled only through
    // its parent.
    const Case cases[] = {
        { "hidden, then shown disabled, then enabled",
          { [](AutomationClick& t) { t.button->hide(); t.button->setEnabled(false); } },
          { [](AutomationClick& t) { t.button->show(); }, [](AutomationClick& t) { t.button->setEnabled(true); } } },
        { "not made yet, then made", { [](AutomationClick& t) { t.button->setObjectName(QStringLiteral("later")); } },
          { [](AutomationClick& t) { t.button->setObjectName(QStringLiteral("send")); } } },
        { "inside a disabled page, then enabled", { [](AutomationClick& t) { t.window.centralWidget()->setEnabled(false); } },
          { [](AutomationClick& t) { t.window.centralWidget()->setEnabled(true); } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clicks = 0;
        for (const auto& set : c.before)
            set(*this);
        for (const auto& step : c.steps)
            steps.push_back([this, step] { step(*this); });
        EXPECT_TRUE(app.click(AppProcess::byName(QStringLiteral("send"))));
        EXPECT_TRUE(steps.empty()) << "the click came before the button could take it";
        // Waits for exactly one click, counted from the reset above, since the signal may arrive
        // after the answer.
        EXPECT_TRUE(test::spinUntil([&] { return clicks == 1; })) << "the click reached the button";
        // Drops steps left by a failed case, which would otherwise run during the next.
        steps.clear();
    }

    // A tab waits for its bar to be enabled, and for itself.
    tabs->setTabEnabled(1, false);
    // Index 1 is Transcript. Minutes was added first and is current, so the index turning to 1
    // shows that the click took effect.
    steps.push_back([this] { tabs->setTabEnabled(1, true); });
    EXPECT_TRUE(app.clickTab(AppProcess::byName(QStringLiteral("tabs")), QStringLiteral("Transcript")));
    EXPECT_TRUE(test::spinUntil([&] { return tabs->currentIndex() == 1; }));
}

TEST_F(AutomationClick, AClickThatNeverBecomesPossibleFailsNamingItsWidget)
{
    struct Case
    {
        const char* what;
        std::function<void(AutomationClick&)> set;
        const char* reason;
    };
    // No steps are queued, so the obstacle stays. A hidden button is reported like a missing one,
    // while a disabled one is found and reported as disabled.
    const Case cases[] = {
        { "never there", [](AutomationClick& t) { t.button->setObjectName(QStringLiteral("other")); }, "nothing matches" },
        { "never shown", [](AutomationClick& t) { t.button->hide(); }, "nothing matches" },
        { "never enabled", [](AutomationClick& t) { t.button->setEnabled(false); }, "disabled" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(*this);
        const testing::AssertionResult clicked = app.click(AppProcess::byName(QStringLiteral("send")), 300);
        EXPECT_FALSE(clicked);
        EXPECT_NE(std::string(clicked.message()).find("\"name\":\"send\""), std::string::npos) << clicked.message();
        EXPECT_NE(std::string(clicked.message()).find(c.reason), std::string::npos) << clicked.message();
        // Delivers events still queued, so that a late click would be counted before the check for
        // none.
        QCoreApplication::processEvents();
        EXPECT_EQ(clicks, 0);
        // Undoes all three obstacles whichever case ran, so the next starts from a button that can
        // be clicked.
        button->setObjectName(QStringLiteral("send"));
        button->show();
        button->setEnabled(true);
    }
}

} // namespace
