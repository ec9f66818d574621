#pragma once

// A link between this process's sound-server clients and the test server, which can hand on what the server
// sends late and at a slower pace, as a server that a busy machine holds back delivers it: every byte still
// comes, in order, only later. What the clients send goes on at once. While the link lives, every client that
// this process connects from then on (and every pactl it runs) goes through it.
//
// The link passes bytes only, not the files that client and server hand each other to share memory: the clients
// that connect through it are told to share none, so that everything goes through the link's socket.

#include "app/packages/aurivox/linux/pulse_audio.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace test {

class LaggingLink
{
public:
    // Listens in `folder`; the server is the one the clients would reach now.
    explicit LaggingLink(const QString& folder)
    {
        const std::string server = pulse::localServerSocket();
        if (server.empty())
            throw std::runtime_error("the link needs a server on this computer");
        server_ = address(server);
        const sockaddr_un own = address((folder + QStringLiteral("/link")).toStdString());
        listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0
            || ::listen(listenFd_, 16) != 0)
            throw std::runtime_error("the link cannot listen");
        wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        const QString config = folder + QStringLiteral("/client.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write("enable-shm = no\n") < 0)
            throw std::runtime_error("the link cannot write the clients' settings");
        file.close();
        previous_ = qgetenv("PULSE_SERVER");
        previousConfig_ = qgetenv("PULSE_CLIENTCONFIG");
        qputenv("PULSE_SERVER", QByteArray("unix:") + own.sun_path);
        qputenv("PULSE_CLIENTCONFIG", config.toLocal8Bit());
        thread_ = std::thread([this] { run(); });
    }

    ~LaggingLink()
    {
        stop_ = true;
        wake();
        thread_.join();
        for (Pair& p : pairs_) {
            ::close(p.client);
            ::close(p.server);
        }
        ::close(listenFd_);
        ::close(wakeFd_);
        qputenv("PULSE_SERVER", previous_);
        if (previousConfig_.isNull())
            qunsetenv("PULSE_CLIENTCONFIG");
        else
            qputenv("PULSE_CLIENTCONFIG", previousConfig_);
    }

    // From now on, what the server sends at a moment t reaches the clients at t + delay + (t - now) * (stretch - 1):
    // `delay` late, and with a stretch above 1 slower than it came, further behind the longer it goes on.
    void holdBack(std::chrono::milliseconds delay, double stretch = 1.0)
    {
        {
            std::lock_guard lock(mutex_);
            heldFrom_ = std::chrono::steady_clock::now();
            delay_ = delay;
            stretch_ = stretch;
            holding_ = true;
        }
        wake();
    }

    // Bytes handed on to the clients that the server had sent since holdBack() began, and how many the link
    // holds now.
    long long lateBytes() const { return late_.load(); }
    long long heldBytes() const { return held_.load(); }

private:
    using Clock = std::chrono::steady_clock;

    struct Piece
    {
        Clock::time_point due;
        QByteArray bytes;
        bool late = false;
    };
    struct Pair
    {
        int client = -1;
        int server = -1;
        QByteArray toServer;       // not yet taken by the server
        std::deque<Piece> toClient; // in the order the server sent them
        bool closed = false;
    };

    static sockaddr_un address(const std::string& path)
    {
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        if (path.size() >= sizeof a.sun_path)
            throw std::runtime_error("socket path too long: " + path);
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        return a;
    }

    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }

    Clock::time_point dueFor(Clock::time_point sent) const
    {
        std::lock_guard lock(mutex_);
        if (!holding_)
            return sent;
        const auto since = std::chrono::duration<double>(sent - heldFrom_);
        return sent + delay_ + std::chrono::duration_cast<Clock::duration>(since * (stretch_ - 1));
    }

    void accept()
    {
        for (int client; (client = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
            const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&server_), sizeof server_) != 0) {
                ::close(client);
                if (server >= 0)
                    ::close(server);
                continue;
            }
            ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);
            pairs_.push_back({ client, server, {}, {}, false });
        }
    }

    // Reads what there is; false once the other end has hung up.
    static bool readAll(int fd, QByteArray& into)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                into.append(buffer, got);
                continue;
            }
            return got < 0 && (errno == EAGAIN || errno == EINTR);
        }
    }

    // Writes what it can of `bytes`, dropping what went; false when the other end is gone.
    static bool writeSome(int fd, QByteArray& bytes)
    {
        while (!bytes.isEmpty()) {
            const ssize_t put = ::send(fd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL);
            if (put < 0)
                return errno == EAGAIN || errno == EINTR;
            bytes.remove(0, put);
        }
        return true;
    }

    void run()
    {
        while (!stop_) {
            std::vector<pollfd> fds { { wakeFd_, POLLIN, 0 }, { listenFd_, POLLIN, 0 } };
            const auto now = Clock::now();
            int timeoutMs = -1;
            for (Pair& p : pairs_) {
                const bool dueNow = !p.toClient.empty() && p.toClient.front().due <= now;
                fds.push_back({ p.client, short(POLLIN | (dueNow ? POLLOUT : 0)), 0 });
                fds.push_back({ p.server, short(POLLIN | (p.toServer.isEmpty() ? 0 : POLLOUT)), 0 });
                if (!p.toClient.empty() && !dueNow) {
                    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(p.toClient.front().due - now).count();
                    timeoutMs = timeoutMs < 0 ? int(wait) : std::min(timeoutMs, int(wait));
                }
            }
            ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
            if (fds[0].revents & POLLIN) {
                std::uint64_t n = 0;
                [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &n, sizeof n);
            }
            if (fds[1].revents & POLLIN)
                accept();
            const std::size_t polled = (fds.size() - 2) / 2;
            for (std::size_t i = 0; i < polled; ++i) {
                Pair& p = pairs_[i];
                if (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))
                    p.closed |= !readAll(p.client, p.toServer);
                if (fds[3 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    QByteArray bytes;
                    p.closed |= !readAll(p.server, bytes);
                    if (!bytes.isEmpty()) {
                        bool late = false;
                        {
                            std::lock_guard lock(mutex_);
                            late = holding_;
                        }
                        held_ += bytes.size();
                        p.toClient.push_back({ dueFor(Clock::now()), std::move(bytes), late });
                    }
                }
                p.closed |= !writeSome(p.server, p.toServer);
                const auto at = Clock::now();
                while (!p.closed && !p.toClient.empty() && p.toClient.front().due <= at) {
                    Piece& piece = p.toClient.front();
                    const qsizetype before = piece.bytes.size();
                    p.closed |= !writeSome(p.client, piece.bytes);
                    const qsizetype went = before - piece.bytes.size();
                    held_ -= went;
                    if (piece.late)
                        late_ += went;
                    if (!piece.bytes.isEmpty())
                        break;
                    p.toClient.pop_front();
                }
            }
            // A pair one of whose ends hung up is closed on both: the other end learns it as it would have.
            for (std::size_t i = 0; i < pairs_.size();) {
                if (!pairs_[i].closed) {
                    ++i;
                    continue;
                }
                ::close(pairs_[i].client);
                ::close(pairs_[i].server);
                held_ -= pendingBytes(pairs_[i]);
                pairs_.erase(pairs_.begin() + std::ptrdiff_t(i));
            }
        }
    }

    static long long pendingBytes(const Pair& p)
    {
        long long n = 0;
        for (const Piece& piece : p.toClient)
            n += piece.bytes.size();
        return n;
    }

    sockaddr_un server_ {};
    int listenFd_ = -1;
    int wakeFd_ = -1;
    QByteArray previous_;
    QByteArray previousConfig_;
    std::thread thread_;
    std::atomic<bool> stop_ { false };
    std::vector<Pair> pairs_; // the link's thread only

    mutable std::mutex mutex_;
    bool holding_ = false;
    Clock::time_point heldFrom_;
    std::chrono::milliseconds delay_ { 0 };
    double stretch_ = 1.0;

    std::atomic<long long> late_ { 0 };
    std::atomic<long long> held_ { 0 };
};

} // namespace test
