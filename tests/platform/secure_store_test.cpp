// test-env: keyring
#include "platform/secure_store.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace {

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
