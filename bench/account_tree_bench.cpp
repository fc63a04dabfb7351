// A 10,000-account chart reply: parsing it alone, against loading it into the chart window's tree
// (with node records), the picker's tree (captions only) and the name lookup.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>

#include "app/AccountList.hpp"
#include "ui/accounts/AccountTree.hpp"
#include "wire/reply.hpp"
#include "wire/xml_writer.hpp"

namespace {

constexpr int kTopLevel = 10;
constexpr int kGroupsPerTop = 9;
constexpr int kLeavesPerGroup = 110;  // 10 + 90 + 9,900 = 10,000 accounts

// The reply as the service writes it: ids in creation order, every parent before its children.
const std::string& ChartReply() {
    static const std::string reply = [] {
        wire::XmlElement root("GetChartOfAccounts");
        root.Add("isSuccess", "1");
        auto& list = root.AddGroup("Accounts");
        int id = 0;
        auto add = [&](int parent, const std::string& code, const std::string& name) {
            list.AddGroup("Account")
                .Add("id", std::to_string(++id))
                .Add("pcode", std::to_string(parent))
                .Add("acccode", code)
                .Add("accname", name)
                .Add("acctype", "Expense")
                .Add("description", "Kept for the " + name + " budget line");
            return id;
        };
        for (int t = 1; t <= kTopLevel; ++t) {
            const std::string top = std::to_string(t);
            const int topId = add(0, top, "Division " + top);
            for (int g = 1; g <= kGroupsPerTop; ++g) {
                const std::string group = top + "-" + std::to_string(g);
                const int groupId = add(topId, group, "Department " + group);
                for (int l = 1; l <= kLeavesPerGroup; ++l) {
                    const std::string leaf = group + "-" + std::to_string(l);
                    add(groupId, leaf, "Supplier account " + leaf);
                }
            }
        }
        return root.Serialize();
    }();
    return reply;
}

void SetCounters(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ChartReply().size()));
    state.SetItemsProcessed(state.iterations() * 10'000);
}

void BM_ParseReply(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = wire::ParseXml(ChartReply());
        benchmark::DoNotOptimize(doc.document_element());
    }
    SetCounters(state);
}

// Parse and build, as a window's load does after the call returns. The previous chart is dropped
// when the new one is in place, or ("emptied") before the parse, as LoadAccountTree empties the
// tree before its call: the second keeps one reply in memory at a time.
void BM_ParseAndBuildTree(benchmark::State& state) {
    ui::AccountTreeView tree(state.range(0) ? ui::NodeRecords::Keep : ui::NodeRecords::Drop);
    for (auto _ : state) {
        if (state.range(1)) tree.Chart().Clear();
        auto doc = std::make_shared<const pugi::xml_document>(wire::ParseXml(ChartReply()));
        benchmark::DoNotOptimize(ui::FillAccountTree(tree, std::move(doc)));
    }
    SetCounters(state);
}

// The tree alone, over a reply parsed once; the previous tree is emptied first, as in a reload.
void BM_BuildTreeOnly(benchmark::State& state) {
    const auto doc = std::make_shared<const pugi::xml_document>(wire::ParseXml(ChartReply()));
    ui::AccountTreeView tree(state.range(0) ? ui::NodeRecords::Keep : ui::NodeRecords::Drop);
    for (auto _ : state) benchmark::DoNotOptimize(ui::FillAccountTree(tree, doc));
    SetCounters(state);
}

// The chart window's tree on screen: built, then laid out and painted by the event loop.
void BM_BuildTreeShown(benchmark::State& state) {
    const auto doc = std::make_shared<const pugi::xml_document>(wire::ParseXml(ChartReply()));
    ui::AccountTreeView tree(ui::NodeRecords::Keep);
    tree.resize(575, 250);
    tree.show();
    for (auto _ : state) {
        ui::FillAccountTree(tree, doc);
        tree.repaint();
        QCoreApplication::processEvents();
    }
    SetCounters(state);
}

void BM_ParseAndBuildLookup(benchmark::State& state) {
    for (auto _ : state) {
        const auto doc = wire::ParseXml(ChartReply());
        app::AccountNameLookup lookup;
        app::FillAccountNameLookup(doc.document_element(), lookup);
        benchmark::DoNotOptimize(lookup.size());
    }
    SetCounters(state);
}

BENCHMARK(BM_ParseReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndBuildTree)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"records", "emptied"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTreeOnly)->Arg(1)->Arg(0)->ArgName("records")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTreeShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndBuildLookup)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
