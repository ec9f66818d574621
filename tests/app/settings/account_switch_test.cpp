// test-env: keyring
// Two accounts on one computer, in the real app against the stateful backend, with the token in the real
// keyring: what one account keeps here (unsent recordings, meetings kept here, reminders) never reaches the
// other, and deleting an account leaves nothing of it behind.
#include "account_fixture.h"

#include "app/backend/account_files.h"
#include "app/backend/local_store.h"
#include "app/home/home_drafts.h"
#include "app/recording/drafts.h"
#include "app/reminders/notifier.h"
#include "backend/stateful_backend.h"
#include "platform/notification_scheduler.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using shelltest::Reply;
using shelltest::Request;

const QString kAnn = QStringLiteral("ann@example.com");
const QString kBen = QStringLiteral("ben@example.com");

class AccountSwitch : public settingstest::AccountShellTest
{
protected:
    AccountSwitch()
    {
        // The Secret Service of this test's own session bus.
        SecureStore::setInstance(keyring);
        stateful = testbackend::StatefulBackend::signedIn(
            backend, data.path(), {{"user_id", "ua"}, {"email", kAnn.toStdString()}, {"auth_provider", "email"}},
            QStringLiteral("token-a"));
        // While the backend is down, uploads never arrive.
        backend.on("POST", "/api/meetings").handle([this](Request&) { return down ? Reply::dropped() : Reply::next(); });
        Notifier::reset();
    }
    ~AccountSwitch() override
    {
        view.reset();
        Notifier::reset();
        try {
            test::await(keyring->remove(QStringLiteral("token")));
        } catch (...) {
        }
    }

    // Ann signed in on this computer: her token in the keyring, her user id in the preferences.
    void annSignedIn()
    {
        test::await(keyring->write(QStringLiteral("token"), QStringLiteral("token-a")));
        prefs->setString(QStringLiteral("user_id"), QStringLiteral("ua"));
        prefs->setBool(QStringLiteral("signed_in_before"), true);
    }
    std::optional<QString> keyringToken() { return test::await(keyring->read(QStringLiteral("token"))); }

    // A recording that could not be uploaded, left where the recording screen leaves it.
    static QString leaveDraft()
    {
        QDir().mkpath(drafts::recordingsFolder());
        const QString draft = drafts::recordingsFolder() + QStringLiteral("/1772445600000.m4a");
        QFile file(draft);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ann's recording");
        return draft;
    }
    QStringList uploadTokens() const
    {
        QStringList tokens;
        for (const Request& r : backend.requestsTo("POST", "/api/meetings"))
            tokens << r.bearer();
        return tokens;
    }
    QString code(const QString& email) const { return stateful->codeFor(email); }

    std::shared_ptr<KeychainStore> keyring = std::make_shared<KeychainStore>();
    QTemporaryDir data;
    std::unique_ptr<testbackend::StatefulBackend> stateful;
    bool down = false;
};

TEST_F(AccountSwitch, AnUnsentRecordingStaysWithItsAccountAcrossAnotherOnesSession)
{
    annSignedIn();
    down = true;
    startApp();
    ASSERT_TRUE(waitForHome());
    // Recorded while the backend is down: the automatic retry of the next load fails and the draft stays.
    const QString draft = leaveDraft();
    test::await(home()->state()->load(true));
    ASSERT_TRUE(test::spinUntil([&] { return uploadTokens() == QStringList{"token-a"}; }));
    ASSERT_TRUE(test::spinUntil([&] { return home()->state()->homeDrafts().draftProgress().isEmpty(); }));
    EXPECT_EQ(home()->state()->drafts, QStringList{draft});
    // A reminder of Ann's is waiting.
    const QString annSchedule = account_files::notificationSchedule();
    ScheduledNotification reminder;
    reminder.id = Notifier::notificationId(QStringLiteral("task_1"));
    reminder.title = QStringLiteral("Send the deck");
    Notifier::plugin().scheduleOnce(reminder, QDateTime::currentDateTimeUtc().addDays(1));
    ASSERT_EQ(NotificationScheduler(annSchedule, QTimeZone(0), std::chrono::hours(1)).pending().size(), 1u);

    openSettings();
    choose("signout");
    ASSERT_TRUE(waitForGate());
    // Her reminders are cancelled; her recording waits for her.
    EXPECT_TRUE(NotificationScheduler(annSchedule, QTimeZone(0), std::chrono::hours(1)).pending().empty());
    EXPECT_TRUE(QFile::exists(draft));

    // Ben signs in and the backend is back: his home neither lists nor uploads Ann's recording.
    down = false;
    signInWithCode(kBen, [&] { return code(kBen); });
    const QString benToken = api->token.value_or(QString());
    ASSERT_FALSE(benToken.isEmpty());
    EXPECT_EQ(keyringToken(), benToken);
    test::await(home()->state()->load(false));
    EXPECT_TRUE(home()->state()->drafts.isEmpty());
    EXPECT_FALSE(uploadTokens().contains(benToken));
    EXPECT_TRUE(QFile::exists(draft));
    EXPECT_TRUE(NotificationScheduler(account_files::notificationSchedule(), QTimeZone(0), std::chrono::hours(1)).pending().empty());

    // Ann signs in again: her recording is listed and uploaded into her account.
    openSettings();
    choose("signout");
    signInWithCode(kAnn, [&] { return code(kAnn); });
    const QString annToken = api->token.value_or(QString());
    ASSERT_TRUE(test::spinUntil([&] { return uploadTokens().contains(annToken); }));
    EXPECT_TRUE(test::spinUntil([&] { return !QFile::exists(draft); }));
    EXPECT_FALSE(uploadTokens().contains(benToken));
    int annMeetings = 0;
    for (const auto& [id, m] : stateful->state().meetings)
        annMeetings += m.owner == QStringLiteral("ua") ? 1 : 0;
    EXPECT_EQ(annMeetings, 1);
}

TEST_F(AccountSwitch, DeletingAnAccountLeavesNothingOfItAndSaysSoEvenWhenTheNewRegistrationFails)
{
    annSignedIn();
    startApp();
    ASSERT_TRUE(waitForHome());
    down = true;
    const QString draft = leaveDraft();
    test::await(LocalStore::instance().save({{"id", "m1"}, {"title", "Kept here"}, {"started_at", "2026-03-01T09:00:00Z"}}));
    ASSERT_TRUE(test::spinUntil([] { return QFile::exists(HomeScreenState::homeCacheFile()); }));
    const QString folder = account_files::folderOf(QStringLiteral("ua"));
    ASSERT_TRUE(QFile::exists(draft));

    // The first registration after the deletion fails.
    int registrations = 0;
    backend.on("POST", "/api/register").handle([&](Request&) {
        return ++registrations == 1 ? Reply::json(500, {{"error", "busy"}}) : Reply::next();
    });
    openSettings();
    confirmDeletion();
    ASSERT_TRUE(waitForGate());
    EXPECT_TRUE(snackbarTexts().contains(l10n().accountDeleted()));
    EXPECT_FALSE(snackbarTexts().contains(l10n().deleteFailedTryAgain()));
    EXPECT_EQ(registrations, 1);
    EXPECT_FALSE(stateful->state().accounts.contains(QStringLiteral("ua")));

    // Nothing of the account is left: no folder, no file under the app's folders, no token.
    EXPECT_FALSE(QFileInfo::exists(folder));
    QStringList left;
    for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::DocumentsLocation}) {
        QDirIterator it(QStandardPaths::writableLocation(location), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("1772445600000")) || path.endsWith(QStringLiteral("m1.json")) ||
                path.contains(QStringLiteral("/ua/")) || path.endsWith(QStringLiteral("home_cache.json")))
                left << path;
        }
    }
    EXPECT_EQ(left, QStringList());
    EXPECT_EQ(keyringToken(), std::nullopt);
    EXPECT_TRUE(account_files::pendingRemovals().isEmpty());
}

} // namespace
