// A process that mixes two tracks into a recording, for tests that kill it half-way.
#include "app/packages/aurivox/linux/mixdown.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: mixdown_child SYSTEM.caf MIC.caf OUTPUT.m4a\n");
        return 2;
    }
    try {
        Mixdown::mix(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
