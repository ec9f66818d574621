#include "platform/app_end.h"
#include "platform/media_player.h"
#include "platform/process_end.h"

#include <QApplication>
#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// A test program that crashes writes which of its threads crashed and the calls that led there before it ends as
// it would have: a crash on a busy test machine is seldom seen twice. A sanitizer build's own reports do this.
#if !defined(TESSALINE_SANITIZE)
void sayWhereItCrashed(int signal)
{
    char thread[17] = {};
    prctl(PR_GET_NAME, thread);
    char line[96];
    const int length = std::snprintf(line, sizeof line, "\n*** %s on the thread \"%s\"; its calls:\n",
                                     sigabbrev_np(signal) ? sigabbrev_np(signal) : "signal", thread);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, size_t(std::max(length, 0)));
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    // The handler was for this signal once: raised again, it ends the program with the signal's own end.
    std::raise(signal);
}

void reportCrashes()
{
    // The unwinder loads on its first use, which a crashing program should not have to do.
    void* warm[1];
    backtrace(warm, 1);
    struct sigaction action = {};
    action.sa_handler = sayWhereItCrashed;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(signal, &action, nullptr);
}
#else
void reportCrashes() {}
#endif

} // namespace

// One QApplication for every suite: widget tests need it, and everything else needs an event loop.
int main(int argc, char** argv)
{
    reportCrashes();
    int code = 1;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Tessaline"));
        QApplication::setApplicationName(QStringLiteral("Tessaline"));
        ::testing::InitGoogleMock(&argc, argv);
        code = RUN_ALL_TESTS();
        // As the app does before its application object goes.
        app_end::run();
        media_player::finish(media_player::kFinishLimit);
    }
    // As the app ends: a test that played sound must not fall to the sound server's teardown afterwards.
    process_end::now(code);
}
