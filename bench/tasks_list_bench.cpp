// The tasks screen's list with 1,000 and 10,000 action items, as it is redrawn after every change (a tick, a
// chip, the order): the visible rows (owner filter, done items hidden, the chosen order) and the rows' second
// lines (due label in the system's language, the meeting's day).
#include "app/l10n/gen/app_localizations.h"
#include "app/common/app_l10n.h"
#include "app/tasks/task_list_model.h"
#include "app/tasks/tasks_screen_state.h"

#include "qt_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <random>

namespace {

// The list alone: nothing is opened, shared or undone while it is measured.
class NoHost final : public TasksScreenHost
{
public:
    QCoro::Task<> openMeeting(QString, std::optional<Json>) override { co_return; }
    QCoro::Task<> shareText(QString, QString) override { co_return; }
    QCoro::Task<> shareFiles(QStringList, QString) override { co_return; }
    void offerUndo(QString, std::chrono::milliseconds, std::function<void()>) override {}
};

std::vector<TaskRef> makeTasks(int n)
{
    std::mt19937 rng(26);
    std::uniform_int_distribution<int> percent(0, 99), owner(0, 11), days(0, 400);
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'741'168'800LL, Qt::UTC);
    std::vector<TaskRef> tasks;
    tasks.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        Json t = {{"meeting_id", "m" + std::to_string(i / 4)},
                  {"idx", i % 4},
                  {"task", "Follow up on item " + std::to_string(i) + " with the team"},
                  {"done", percent(rng) < 30},
                  {"meeting_title", "Weekly sync " + std::to_string(i / 4)},
                  {"started_at", base.addDays(-days(rng)).toString(Qt::ISODate).toStdString()}};
        if (const int o = owner(rng); o < 10)
            t["owner"] = "Person " + std::to_string(o);
        else if (o == 10)
            t["owner_generic"] = true;
        if (percent(rng) < 40)
            t["due_date"] = base.addDays(days(rng) - 200).date().toString(Qt::ISODate).toStdString();
        else if (percent(rng) < 30)
            t["due"] = "next Friday";
        tasks.push_back(std::make_shared<Json>(std::move(t)));
    }
    return tasks;
}

void visibleRows(benchmark::State& state)
{
    NoHost host;
    TasksScreenState screen(host, app_l10n::shared());
    screen.tasks = makeTasks(int(state.range(0)));
    screen.sort = ListSort::dueSoonest;
    for (auto _ : state)
        benchmark::DoNotOptimize(screen.visible());
}
BENCHMARK(visibleRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void rowsRedrawn(benchmark::State& state)
{
    NoHost host;
    TasksScreenState screen(host, app_l10n::shared());
    screen.tasks = makeTasks(int(state.range(0)));
    TaskListModel model(&screen);
    for (auto _ : state) {
        model.refresh();
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(rowsRedrawn)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

TESSALINE_QT_BENCHMARK_MAIN()
