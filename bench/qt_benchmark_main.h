#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

// The main routine of a benchmark that needs Qt's event loop: the application object first, then the
// benchmarks.
#define TESSALINE_QT_BENCHMARK_MAIN()                                                                          \
    int main(int argc, char** argv)                                                                            \
    {                                                                                                          \
        QCoreApplication app(argc, argv);                                                                      \
        benchmark::Initialize(&argc, argv);                                                                    \
        benchmark::RunSpecifiedBenchmarks();                                                                   \
        benchmark::Shutdown();                                                                                 \
        return 0;                                                                                              \
    }

// The same for benchmarks that draw widgets: an application with a window system, offscreen unless one is named.
#define TESSALINE_QT_WIDGETS_BENCHMARK_MAIN()                                                                  \
    int main(int argc, char** argv)                                                                            \
    {                                                                                                          \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                    \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                           \
        QApplication app(argc, argv);                                                                          \
        benchmark::Initialize(&argc, argv);                                                                    \
        benchmark::RunSpecifiedBenchmarks();                                                                   \
        benchmark::Shutdown();                                                                                 \
        return 0;                                                                                              \
    }
