#pragma once

#include <benchmark/benchmark.h>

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
