#pragma once

#include "app/backend/api.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/backend/device_timezone.h"

#include "backend/stateful_backend.h"
#include "backend/test_backend.h"
#include "support/wait.h"

#include "platform/folders.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace apitest {

using testbackend::Reply;
using testbackend::Request;
using testbackend::TestBackend;

// A client against a scripted test backend, with the preferences and the keychain in memory and downloads
// in a folder of the test's own.
class ApiTest : public ::testing::Test
{
protected:
    ApiTest()
    {
        Preferences::setInstance(prefs);
        SecureStore::setInstance(store);
        folders::setPrivateTempOverride(downloads.path());
        device_timezone::set(std::nullopt);
        api = std::make_shared<Api>(backend.baseUrl());
        Api::setInstance(api);
    }
    ~ApiTest() override
    {
        Api::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
        folders::setPrivateTempOverride({});
    }

    // A new client, as at a new start, and a backend that has forgotten what it was asked.
    void freshClient()
    {
        backend.clearRequests();
        api = std::make_shared<Api>(backend.baseUrl());
        Api::setInstance(api);
    }

    // Makes the client hold a token, as after a start with a stored identity.
    void signedIn(const QString& token = QStringLiteral("tok1"), const QString& user = QStringLiteral("u1"))
    {
        api->token = token;
        api->userId = user;
        store->values.insert(QStringLiteral("token"), token);
        prefs->setString(QStringLiteral("user_id"), user);
    }

    // Runs a call to its end and answers the ApiException it failed with (a test failure when it did not).
    template <typename T>
    ApiException failure(QCoro::Task<T>&& task)
    {
        try {
            test::await(std::move(task));
        } catch (const ApiException& e) {
            return e;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "failed with another exception: " << e.what();
            return ApiException(QStringLiteral("<other>"));
        }
        ADD_FAILURE() << "the call succeeded";
        return ApiException(QStringLiteral("<none>"));
    }

    // Two loads overlap: the older one's answer, which the backend holds back, comes in before the newer one is
    // asked when `olderAnswersFirst`, else once the newer one has answered. Returns when both have ended.
    // Fatal failures end only this helper: call it in ASSERT_NO_FATAL_FAILURE.
    void overlapLoads(const std::function<QCoro::Task<>()>& load, bool olderAnswersFirst)
    {
        const auto older = test::leaveRunning(load());
        ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
        if (olderAnswersFirst) {
            backend.releaseHeld();
            ASSERT_TRUE(test::spinUntil([&] { return *older; }));
        }
        test::await(load());
        backend.releaseHeld();
        ASSERT_TRUE(test::spinUntil([&] { return *older; }));
    }

    static QString text(api::Message message) { return api::systemText(message); }

    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    QTemporaryDir downloads;
    TestBackend backend;
    std::shared_ptr<Api> api;
};

} // namespace apitest
