// test-env: keyring
#include "platform/secure_store.h"
#include "platform/waiting_threads.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSemaphore>
#include <QThreadPool>

#include <link.h>

namespace {

bool keyringClientLoaded()
{
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && QByteArray(info->dlpi_name).endsWith("/libtessaline_keychain.so"))
                *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

// The keyring's client (libsecret, GLib and the session bus behind it) is loaded by a waiting thread, never by the
// thread that asks: the first call returns to its caller's event loop with the client still to come, and is
// answered once the waiting thread has loaded it. Here every waiting thread is held busy, so the loading cannot
// have begun.
TEST(KeychainStore, LoadsItsClientOnAWorkerAndAnswersOnceItIsLoaded)
{
    ASSERT_FALSE(keyringClientLoaded()) << "the test needs a process that has not loaded the keyring's client yet";
    QThreadPool* pool = &waitingThreads();
    QSemaphore held;
    QSemaphore started;
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i) {
        pool->start([&] {
            started.release();
            held.acquire();
        });
    }
    started.acquire(workers);

    KeychainStore store(QStringLiteral("TessalineTest"));
    QCoro::Task<std::optional<QString>> reading = store.read(QStringLiteral("token"));
    EXPECT_FALSE(keyringClientLoaded());
    EXPECT_FALSE(reading.isReady());

    held.release(workers);
    EXPECT_EQ(test::await(std::move(reading)), std::nullopt);
    EXPECT_TRUE(keyringClientLoaded());
}

// A real round trip through gnome-keyring on a private session bus.
TEST(KeychainStore, WritesReadsAndRemovesASecret)
{
    KeychainStore store(QStringLiteral("TessalineTest"));
    EXPECT_EQ(test::await(store.read(QStringLiteral("token"))), std::nullopt);

    test::await(store.write(QStringLiteral("token"), QStringLiteral("secret-1")));
    EXPECT_EQ(test::await(store.read(QStringLiteral("token"))), QStringLiteral("secret-1"));

    test::await(store.write(QStringLiteral("token"), QStringLiteral("secret-2")));
    EXPECT_EQ(test::await(store.read(QStringLiteral("token"))), QStringLiteral("secret-2"));

    test::await(store.remove(QStringLiteral("token")));
    EXPECT_EQ(test::await(store.read(QStringLiteral("token"))), std::nullopt);
    // Removing what is not there is no failure.
    EXPECT_NO_THROW(test::await(store.remove(QStringLiteral("token"))));
}

} // namespace
