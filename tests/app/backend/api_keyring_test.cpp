// test-env: keyring
// The client's token against the real keyring of a private session: a keyring read that comes back late never
// takes the place of a token the client took or dropped while it was out.
#include "support/api_fixture.h"

#include "platform/async.h"

#include <QCoroFuture>
#include <QPromise>

using namespace apitest;

namespace {

// Answers the keyring gave that wait until the test lets them through.
class Gate
{
public:
    QCoro::Task<> pass()
    {
        if (!holding_)
            co_return;
        QFuture<void> released = release_.future();
        ++waiting;
        co_await released;
        --waiting;
    }
    // Answers from now on wait for release().
    void hold()
    {
        release_ = QPromise<void>();
        release_.start();
        holding_ = true;
    }
    // Later answers go through; those waiting stay until release().
    void stopHolding() { holding_ = false; }
    void release() { release_.finish(); }

    int waiting = 0;

private:
    bool holding_ = false;
    QPromise<void> release_;
};

// The keyring of this test's session bus, whose reads can be held back once the keyring has answered them: a
// read that comes back after whatever the client did meanwhile. Writes and removals can be held so too.
class LateReads final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++readsMade;
        std::optional<QString> value = co_await keyring.read(key);
        co_await reads.pass();
        if (failing)
            throw SecureStoreError(QStringLiteral("the keyring is locked"));
        co_return value;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        co_await keyring.write(key, value);
        co_await writes.pass();
    }
    QCoro::Task<> remove(QString key) override
    {
        co_await keyring.remove(key);
        co_await removals.pass();
    }

    KeychainStore keyring;
    Gate reads;
    Gate writes;
    Gate removals;
    int readsMade = 0;
    // Reads answer with the keyring's failure once they are released.
    bool failing = false;
};

class ApiKeyring : public ApiTest
{
protected:
    ApiKeyring() { SecureStore::setInstance(late); }
    ~ApiKeyring() override
    {
        late->reads.release();
        late->writes.release();
        late->removals.release();
        try {
            test::await(late->keyring.remove(QStringLiteral("token")));
        } catch (...) {
        }
    }

    std::optional<QString> keyringToken() { return test::await(late->keyring.read(QStringLiteral("token"))); }

    // The client and the keyring hold `held` (no token when none). The backend signs in to the token "signed",
    // registers the device under "renewed", and refuses the token "old".
    void startWith(const std::optional<QString>& held)
    {
        api->token = held;
        if (held)
            test::await(late->keyring.write(QStringLiteral("token"), *held));
        else
            test::await(late->keyring.remove(QStringLiteral("token")));
        backend.on("POST", "/api/auth/otp/verify")
            .reply(200, {{"token", "signed"}, {"user_id", "u2"}, {"email", "ann@example.com"}});
        backend.on("POST", "/api/register").reply(200, {{"token", "renewed"}, {"user_id", "u3"}});
        backend.on("GET", "/api/stats").handle([](Request& r) {
            return r.bearer() == QLatin1String("old") ? Reply::json(401, {{"error", "Session expired"}})
                                                      : Reply::json(200, {{"ok", true}});
        });
    }

    std::shared_ptr<LateReads> late = std::make_shared<LateReads>();
};

// Each case: the token the client and the keyring hold when a home load asks for the identity, and what
// finishes while that load's keyring read is out. The token the client took last is the one it keeps, stores
// and sends; no account is made for the late read.
TEST_F(ApiKeyring, AKeyringReadThatComesBackLateKeepsTheTokenTakenMeanwhile)
{
    struct Case
    {
        const char* name;
        std::optional<QString> held; // the client's token (and the keyring's) before the load
        bool signIn;                 // else the held token is refused and the device is registered again
        QString expected;
    };
    const Case cases[] = {
        {"a sign-in over the device's token", QStringLiteral("anon"), true, QStringLiteral("signed")},
        {"a sign-in before the client held a token", std::nullopt, true, QStringLiteral("signed")},
        {"a renewal of a refused token", QStringLiteral("old"), false, QStringLiteral("renewed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshClient();
        prefs->setString(QStringLiteral("user_id"), QStringLiteral("u1"));
        prefs->setBool(QStringLiteral("signed_in_before"), false);
        startWith(c.held);

        // The home load asks for the identity; a keyring read it makes is answered and then held back.
        late->reads.hold();
        bool loaded = false;
        auto load = [](QCoro::Task<> init, bool* loaded) -> QCoro::Task<> {
            co_await std::move(init);
            *loaded = true;
        };
        detach(load(api->init(), &loaded));
        ASSERT_TRUE(test::spinUntil([&] { return loaded || late->reads.waiting == 1; }));
        late->reads.stopHolding();

        if (c.signIn)
            test::await(api->otpVerify(QStringLiteral("ann@example.com"), QStringLiteral("123456")));
        else
            test::await(api->getStats());
        ASSERT_EQ(api->token, c.expected);

        late->reads.release();
        ASSERT_TRUE(test::spinUntil([&] { return loaded; }));
        EXPECT_EQ(api->token, c.expected);
        EXPECT_EQ(keyringToken(), c.expected);
        test::await(api->getStats());
        EXPECT_EQ(backend.last().bearer(), c.expected);
        EXPECT_EQ(backend.count("POST", "/api/register"), c.signIn ? 0 : 1);
    }
}

// Each case: another change of the keyring's token reaches the keyring after a sign-in's write, whose answer comes
// only then (the removal of a token a call found refused, the write of a registration that was out before the
// sign-in). The signed-in token is what the keyring holds once both are done, so the next start is signed in.
TEST_F(ApiKeyring, ATokenChangeThatReachesTheKeyringAfterASignInLeavesTheSignInStored)
{
    auto run = [](QCoro::Task<> task, bool* done) -> QCoro::Task<> {
        co_await std::move(task);
        *done = true;
    };
    auto verify = [this]() -> QCoro::Task<> {
        const QString email = QStringLiteral("ann@example.com");
        const QString code = QStringLiteral("123456");
        co_await api->otpVerify(email, code);
    };
    auto stats = [this]() -> QCoro::Task<> { co_await api->getStats(); };
    struct Case
    {
        const char* name;
        std::optional<QString> held;        // the client's token (and the keyring's) before
        std::function<void(bool*)> before; // starts the other change before the sign-in, if it comes first
        std::function<void(bool*)> during; // while the sign-in's write waits: the other change reaches the keyring
        std::function<void()> after;       // once the sign-in has its answer: the other change goes on
    };
    const Case cases[] = {
        {"a refused token removed", QStringLiteral("old"), [](bool*) {},
         [&](bool* done) {
             late->removals.hold();
             detach(run(stats(), done));
             ASSERT_TRUE(test::spinUntil([&] { return late->removals.waiting == 1; }));
             late->removals.stopHolding();
         },
         [&] { late->removals.release(); }},
        {"a registration that was out", std::nullopt,
         [&](bool* done) {
             backend.on("POST", "/api/register").next(Reply::json(200, {{"token", "renewed"}, {"user_id", "u3"}}).held());
             detach(run(api->init(), done));
             ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
         },
         [&](bool* done) {
             backend.releaseHeld();
             ASSERT_TRUE(test::spinUntil([&] { return *done; }));
             ASSERT_EQ(keyringToken(), QStringLiteral("renewed"));
         },
         [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshClient();
        prefs->remove(QStringLiteral("user_id"));
        prefs->setBool(QStringLiteral("signed_in_before"), false);
        startWith(c.held);

        bool otherDone = false;
        c.before(&otherDone);
        late->writes.hold();
        bool signedIn = false;
        detach(run(verify(), &signedIn));
        ASSERT_TRUE(test::spinUntil([&] { return late->writes.waiting == 1; }));
        late->writes.stopHolding();
        c.during(&otherDone);

        late->writes.release();
        ASSERT_TRUE(test::spinUntil([&] { return signedIn; }));
        c.after();
        ASSERT_TRUE(test::spinUntil([&] { return otherDone; }));

        EXPECT_EQ(api->token, QStringLiteral("signed"));
        EXPECT_EQ(keyringToken(), QStringLiteral("signed"));
        test::await(api->getStats());
        EXPECT_EQ(backend.last().bearer(), QStringLiteral("signed"));
    }
}

// The gate's decision and the home's first load ask for the identity together: one keyring read serves both, and
// its failure reaches both.
TEST_F(ApiKeyring, CallersThatComeWhileTheTokenIsReadShareTheRead)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the read fails" : "the read answers");
        freshClient();
        prefs->setString(QStringLiteral("user_id"), QStringLiteral("u1"));
        test::await(late->keyring.write(QStringLiteral("token"), QStringLiteral("stored")));
        late->readsMade = 0;
        late->failing = fails;
        late->reads.hold();

        int ended = 0;
        int failed = 0;
        auto init = [](QCoro::Task<> running, int* ended, int* failed) -> QCoro::Task<> {
            try {
                co_await std::move(running);
            } catch (const SecureStoreError&) {
                ++*failed;
            }
            ++*ended;
        };
        detach(init(api->init(), &ended, &failed));
        detach(init(api->init(), &ended, &failed));
        ASSERT_TRUE(test::spinUntil([&] { return late->reads.waiting >= 1; }));
        late->reads.stopHolding();
        late->reads.release();
        ASSERT_TRUE(test::spinUntil([&] { return ended == 2; }));

        EXPECT_EQ(late->readsMade, 1);
        EXPECT_EQ(failed, fails ? 2 : 0);
        EXPECT_EQ(api->token, fails ? std::nullopt : std::optional(QStringLiteral("stored")));
        EXPECT_EQ(backend.count("POST", "/api/register"), 0);
    }
    late->failing = false;
}

} // namespace
