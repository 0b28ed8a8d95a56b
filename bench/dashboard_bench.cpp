// The cost of one panel rebuild after a model change: every card, row and control built and
// laid out afresh over the preview's sample data, and the same rebuild painted once.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>

#include "app/modes/idle_services.hpp"
#include "app/previews/panel_fixture.hpp"
#include "platform/preferences.hpp"
#include "ui/widgets/dashboard.hpp"
#include "ui/widgets/model_bridge.hpp"

namespace omrivi {
namespace {

struct Panel {
    Panel() {
        UsageModel::Dependencies dependencies;
        dependencies.preferences = &preferences;
        dependencies.loginItem = &login;
        dependencies.scheduler = &scheduler;
        dependencies.clock = [] { return TimePoint(std::chrono::seconds(1'789'500'000)); };
        model = std::make_unique<UsageModel>(std::move(dependencies));
        app::loadPanelFixture(*model, model->now(), false);
        bridge = std::make_unique<ui::ModelBridge>(*model);
        dashboard = std::make_unique<ui::Dashboard>(*bridge);
    }
    platform::MemoryPreferences preferences;
    app::IdleLoginItem login;
    app::IdleScheduler scheduler;
    std::unique_ptr<UsageModel> model;
    std::unique_ptr<ui::ModelBridge> bridge;
    std::unique_ptr<ui::Dashboard> dashboard;
};

void rebuild(benchmark::State& state) {
    Panel panel;
    for (auto _ : state) {
        panel.dashboard->rebuild();
        benchmark::DoNotOptimize(panel.dashboard->size());
    }
}
BENCHMARK(rebuild)->Unit(benchmark::kMicrosecond);

void rebuildAndPaint(benchmark::State& state) {
    Panel panel;
    for (auto _ : state) {
        panel.dashboard->rebuild();
        benchmark::DoNotOptimize(ui::Dashboard::render(*panel.dashboard, 2));
    }
}
BENCHMARK(rebuildAndPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace omrivi

int main(int argc, char** argv) {
    static int qtArgc = 3;
    static char name[] = "dashboard_bench", option[] = "-platform", platform[] = "offscreen";
    static char* qtArgv[] = {name, option, platform, nullptr};
    QApplication application(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
