// A run of the app as far as its private temporary folder goes: it clears the folder at its start as the app
// does, prints "ready", and runs until its standard input closes. The folder is its only argument.
#include "platform/folders.h"

#include <cstdio>
#include <unistd.h>

#include <QString>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 64;
    folders::setPrivateTempOverride(QString::fromLocal8Bit(argv[1]));
    folders::clearPrivateTemp();
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
