// Writing the reply of a 10,000-account chart, the largest envelope reply the service sends.
#include <benchmark/benchmark.h>

#include <string>

#include "wire/envelope.hpp"

namespace {

void BM_WriteChartReply(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The envelope is rebuilt on each iteration, so both building the tree and serializing it
        // are timed.
        auto reply = wire::ReplyEnvelope::Success("GetChartOfAccounts");
        auto& accounts = reply.Payload().AddGroup("Accounts");
        for (int id = 1; id <= 10'000; ++id) {
            const auto text = std::to_string(id);
            accounts.AddGroup("Account")
                .Add("id", text)
                .Add("pcode", std::to_string(id / 10))
                .Add("acccode", "1-" + text)
                .Add("accname", "Customer account " + text)
                .Add("acctype", "Asset")
                .Add("description", "");
        }
        const auto out = reply.Serialize();
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    // Every iteration serializes the same reply, so the last size stands for each one.
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

BENCHMARK(BM_WriteChartReply)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
