// test-env: keyring
// The real program's end while a change the user made is still on its way to the backend. The backend is the
// stateful test backend on loopback, in this test's own process so that the test holds its answers; no
// notification server answers, so nothing is scheduled and closing the window ends the program.
#include "backend/stateful_backend.h"
#include "backend/test_backend.h"
#include "support/api_fixture.h"
#include "support/automation_client.h"
#include "support/wait.h"

#include "app/linux/background_runner.h"
#include "app/linux/main_window.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using testbackend::Reply;
using testbackend::Request;

const QString kEmail = QStringLiteral("ann@example.com");

class ProgramEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(computer.isValid());
        t = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(QStringLiteral("en")));
        ASSERT_TRUE(t);
        testbackend::StatefulBackend::Options options;
        options.dataDir = computer.filePath(QStringLiteral("backend"));
        stateful = std::make_unique<testbackend::StatefulBackend>(backend, options);
    }

    // A computer of its own, signed in on the backend, on home.
    void startSignedIn()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TESSALINE_BACKEND_URL"), backend.baseUrl());
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en.UTF-8"));
        env.remove(QStringLiteral("LC_ALL"));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString path = computer.filePath(QString::fromLatin1(name));
            ASSERT_TRUE(QDir().mkpath(path));
            env.insert(QString::fromLatin1(name), path);
        }
        app = std::make_unique<AppProcess>(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tessaline")),
                                           env, computer.path());
        ASSERT_TRUE(app->start()) << app->output().toStdString();

        const QJsonObject emailField = AppProcess::byName(QStringLiteral("emailField"));
        ASSERT_TRUE(app->waitFor(emailField)) << app->output().toStdString();
        ASSERT_TRUE(app->type(emailField, kEmail));
        ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("sendCodeButton"))));
        ASSERT_TRUE(test::spinUntil([&] { return !stateful->codeFor(kEmail).isEmpty(); }));
        ASSERT_TRUE(app->waitFor(AppProcess::byName(QStringLiteral("codeField"))));
        ASSERT_TRUE(app->type(AppProcess::byName(QStringLiteral("codeField")), stateful->codeFor(kEmail)));
        ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("verifyButton"))));
        // A new user is asked once for the language of the minutes, then shown the privacy note.
        const QJsonObject english = AppProcess::byName(QStringLiteral("language:English"));
        ASSERT_TRUE(app->click(english, 30000)) << app->output().toStdString();
        const QJsonObject gotIt = AppProcess::byName(QStringLiteral("gotItButton"));
        ASSERT_TRUE(app->click(gotIt));
        ASSERT_TRUE(test::spinUntil([&] { return !app->exists(gotIt) && !app->exists(english); }));
        ASSERT_TRUE(app->waitFor(AppProcess::byText(t->recordMeeting())));
    }

    bool ended()
    {
        return test::spinUntil([&] { return app->process().state() == QProcess::NotRunning; }, 20000);
    }

    QTemporaryDir computer;
    std::shared_ptr<const AppLocalizations> t;
    testbackend::TestBackend backend;
    std::unique_ptr<testbackend::StatefulBackend> stateful;
    std::unique_ptr<AppProcess> app;
};

// Terms added one after the other in the glossary just before the window closes: each later one waits for the
// answer to the one before, and goes once it is in.
struct AddedTerms
{
    const char* name;
    QStringList terms;
};

class ProgramEndAfterTerms : public ProgramEnd, public ::testing::WithParamInterface<AddedTerms>
{
};

TEST_P(ProgramEndAfterTerms, ClosingTheWindowWaitsForTheTermsOnTheirWayToTheBackend)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_TRUE(app->click(AppProcess::byTooltip(t->more())));
    ASSERT_TRUE(app->chooseFromMenu(t->menuSettings()));
    ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("tile:glossary"))));
    const QJsonObject field = AppProcess::byName(QStringLiteral("term"));
    ASSERT_TRUE(app->waitFor(field)) << app->output().toStdString();

    // The backend takes each list of terms and holds its answer.
    const QString glossary = QStringLiteral("/api/me/glossary");
    backend.on(QStringLiteral("PUT"), glossary).handle([](Request& request) {
        return Reply::json(200, {{"glossary", request.json()["terms"]}}).held();
    });
    for (const QString& term : GetParam().terms) {
        ASSERT_TRUE(app->type(field, term));
        ASSERT_TRUE(app->click(AppProcess::byName(QStringLiteral("add"))));
    }
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; })) << app->output().toStdString();

    // The window goes; the program, which still answers, waits for the backend's answers.
    ASSERT_TRUE(app->request({{"op", "close"}})["ok"].toBool());
    const auto shown = [&] { return app->request({{"op", "texts"}}); };
    ASSERT_TRUE(test::spinUntil([&] {
        const QJsonObject now = shown();
        return !now["ok"].toBool() || now["texts"].toArray().isEmpty();
    }));
    for (int sent = 1; sent <= GetParam().terms.size(); ++sent) {
        ASSERT_TRUE(test::spinUntil([&] { return backend.count(QStringLiteral("PUT"), glossary) == sent && backend.heldCount() == 1; }))
            << sent - 1 << " of the changes reached the backend; " << app->output().toStdString();
        EXPECT_TRUE(shown()["ok"].toBool()) << "the program ended before the backend answered";
        EXPECT_EQ(backend.requestsTo(QStringLiteral("PUT"), glossary).last().json()["terms"].size(), size_t(sent));
        backend.releaseHeld();
    }

    ASSERT_TRUE(ended()) << app->output().toStdString();
    EXPECT_EQ(app->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->process().exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Glossary, ProgramEndAfterTerms,
                         ::testing::Values(AddedTerms{"OneTerm", {QStringLiteral("Kubernetes")}},
                                           AddedTerms{"ASecondTermWaitingForTheFirst",
                                                      {QStringLiteral("Kubernetes"), QStringLiteral("Grafana")}}),
                         [](const ::testing::TestParamInfo<AddedTerms>& info) { return std::string(info.param.name); });

// The user's Quit on the icon in the status area, while a change is on its way to the backend. The offscreen
// platform shows no status area, so the test calls what the icon's Quit calls, on a runner in this process whose
// backend client talks to the test backend on loopback.
class StatusAreaQuit : public apitest::ApiTest
{
};

QCoro::Task<> addTerm(std::shared_ptr<Api> api)
{
    const QStringList terms{QStringLiteral("Kubernetes")};
    co_await api->setGlossary(terms);
}

TEST_F(StatusAreaQuit, QuitWaitsForTheChangeOnItsWayToTheBackend)
{
    const QString glossary = QStringLiteral("/api/me/glossary");
    backend.on(QStringLiteral("PUT"), glossary).handle([](Request& request) {
        return Reply::json(200, {{"glossary", request.json()["terms"]}}).held();
    });
    const std::shared_ptr<const bool> added = test::leaveRunning(addTerm(api));
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));

    BackgroundRunner runner(nullptr, QString());
    bool released = false;
    QTimer::singleShot(0, &runner, [&] {
        runner.quit();
        // The program runs on: the backend answers on a later turn.
        QMetaObject::invokeMethod(&runner, [&] {
            released = true;
            backend.releaseHeld();
        }, Qt::QueuedConnection);
    });
    QCoreApplication::exec();

    EXPECT_TRUE(released) << "the program ended with the term still on its way to the backend";
    EXPECT_TRUE(*added) << "the program ended before the backend's answer was in";
    if (!released)
        backend.releaseHeld();
    EXPECT_TRUE(test::spinUntil([&] { return *added; }));
}

} // namespace
