// Listing the notes space as it redraws after every keystroke of the search: each kind searched, ordered and
// pinned first, for a space of many notes (each kind the same number of items).
#include "app/self/self_notes.h"
#include "qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

namespace {

Json space(int perKind)
{
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    Json data = Json::object();
    const char* words[] = {"garden", "budget", "cello", "dentist", "bike", "passport", "reading", "mum"};
    for (self_notes::Kind kind : self_notes::kKinds) {
        Json list = Json::array();
        for (int i = 0; i < perKind; ++i) {
            const std::string text = std::string("Note ") + words[i % 8] + " " + std::to_string(i);
            const std::string started = start.addSecs(qint64(i) * 3607).toString(Qt::ISODate).toStdString();
            Json item = {{"meeting_id", "n" + std::to_string(i / 4)}, {"idx", i % 4}, {"started_at", started},
                         {"pinned", i % 50 == 0}};
            if (kind == self_notes::Kind::talks)
                item = {{"id", "n" + std::to_string(i)}, {"title", text}, {"summary", text}, {"started_at", started}};
            else if (kind == self_notes::Kind::todos)
                item["task"] = text;
            else
                item["text"] = text;
            if (kind == self_notes::Kind::todos && i % 3 == 0)
                item["due_date"] = start.addDays(i % 400).date().toString(Qt::ISODate).toStdString();
            list.push_back(std::move(item));
        }
        data[self_notes::listKey(kind)] = std::move(list);
    }
    return data;
}

void BM_FilterEveryKind(benchmark::State& state)
{
    const Json data = space(int(state.range(0)));
    const QString query = state.range(1) ? QStringLiteral("GARDEN") : QString();
    for (auto _ : state) {
        std::size_t shown = 0;
        for (self_notes::Kind kind : self_notes::kKinds)
            shown += self_notes::filtered(data, kind, query, ListSort::dueSoonest).size();
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_FilterEveryKind)->Args({100, 0})->Args({1'000, 0})->Args({1'000, 1})->Args({10'000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

TESSALINE_QT_BENCHMARK_MAIN()
