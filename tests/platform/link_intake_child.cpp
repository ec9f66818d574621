// A later start of the app as far as links go: it claims the single instance with its own command line
// and tells its parent, by its exit code, what it became (0 forwarded, 2 running instance, 3 alone).
#include "platform/link_intake.h"

#include <QCoreApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return 64;
    LinkIntake intake(args.takeFirst());
    switch (intake.claim(LinkIntake::parseArguments(args, QDir::currentPath()))) {
    case LinkIntake::Role::Forwarded:
        return 0;
    case LinkIntake::Role::Primary:
        return 2;
    case LinkIntake::Role::Alone:
        return 3;
    }
    return 1;
}
