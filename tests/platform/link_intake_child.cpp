// A start of the app as far as links go: it claims the single instance with its own command line and tells
// its parent, by its exit code, what it became (0 forwarded, 2 running instance, 3 alone). With "--hold" as
// its first argument, a running instance stays until its standard input closes, printing "ready" once it
// listens and each link it receives on a line of its own. "--patience MS" (before the server's name) sets how
// long a later start keeps offering its arguments; a start that ends alone prints the link it opens itself.
#include "platform/link_intake.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool hold = !args.isEmpty() && args.first() == QLatin1String("--hold");
    if (hold)
        args.removeFirst();
    std::optional<std::chrono::milliseconds> patience;
    if (args.size() >= 2 && args.first() == QLatin1String("--patience")) {
        args.removeFirst();
        patience = std::chrono::milliseconds(args.takeFirst().toLongLong());
    }
    if (args.isEmpty())
        return 64;
    LinkIntake intake(args.takeFirst());
    if (patience)
        intake.setForwardPatience(*patience);
    switch (intake.claim(LinkIntake::parseArguments(args, QDir::currentPath()))) {
    case LinkIntake::Role::Forwarded:
        return 0;
    case LinkIntake::Role::Alone:
        if (const auto link = intake.takeLaunchLink())
            std::printf("%s\n", link->toUtf8().constData());
        return 3;
    case LinkIntake::Role::Primary:
        break;
    }
    if (!hold)
        return 2;
    QObject::connect(&intake, &LinkIntake::linkReceived, [](const QString& link) {
        std::printf("%s\n", link.toUtf8().constData());
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.exit(2);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
