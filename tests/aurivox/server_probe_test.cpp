// A sound server that takes the connection and does not answer: the recorder's probe (may it record, and what)
// waits for it on a thread of its own, and the shared pool, where records are decoded and lists prepared, stays
// free meanwhile. The server here answers nothing until the test hangs up on the probe.
#include "app/packages/aurivox/linux/meeting_recorder.h"
#include "support/wait.h"

#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Takes the connections to PULSE_SERVER and holds them, unanswered, until hangUp().
class SilentServer
{
public:
    explicit SilentServer(const QString& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::strncpy(address.sun_path, name.constData(), sizeof(address.sun_path) - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd_, 8) != 0)
            throw std::runtime_error("cannot listen on " + path.toStdString());
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            for (int client; (client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                held_.push_back(client);
        });
        previous_ = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + name);
    }
    ~SilentServer()
    {
        hangUp();
        qputenv("PULSE_SERVER", previous_);
        notifier_.reset();
        ::close(fd_);
    }

    bool holdsAConnection() const { return !held_.empty(); }
    void hangUp()
    {
        for (int client : held_)
            ::close(client);
        held_.clear();
    }

private:
    int fd_ = -1;
    std::vector<int> held_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray previous_;
};

TEST(SoundServerProbe, AProbeThatWaitsForTheServerLeavesTheSharedPoolFree)
{
    QThreadPool* shared = QThreadPool::globalInstance();
    const int threads = shared->maxThreadCount();
    const auto restore = qScopeGuard([&] { shared->setMaxThreadCount(threads); });
    // One thread: a probe held on it would leave nothing for the work queued after it.
    shared->setMaxThreadCount(1);
    QTemporaryDir dir;
    SilentServer server(dir.filePath(QStringLiteral("native")));

    // A time limit far beyond the test's: the probe ends when the server hangs up, not before.
    QFuture<MeetingRecorder::Permissions> probe = MeetingRecorder::requestPermissions(10min);
    ASSERT_TRUE(test::spinUntil([&] { return server.holdsAConnection(); }));
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    shared->start([ran] { *ran = true; });
    EXPECT_TRUE(test::spinUntil([&] { return ran->load(); }));
    EXPECT_FALSE(probe.isFinished());

    server.hangUp();
    ASSERT_TRUE(test::spinUntil([&] { return probe.isFinished(); }));
    const MeetingRecorder::Permissions answer = probe.result();
    EXPECT_FALSE(answer.system);
    EXPECT_FALSE(answer.mic);
}

} // namespace
