// Writing and reading a 100,000-row ledger data packet, the size of a busy account's year.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "wire/data_packet.hpp"

namespace {

using wire::Amount;
using wire::Date;
using wire::Field;
using wire::FieldKind;
using wire::Value;

constexpr int kRows = 100'000;

const std::vector<Field>& LedgerFields() {
    // The field list is built once and shared by the writer and the reader; each row's values must
    // follow its order: date, debit, credit, description, voucher number.
    static const std::vector<Field> fields = {
        {"voucherdate", FieldKind::Date, 0}, {"debit", FieldKind::Amount, 0}, {"credit", FieldKind::Amount, 0},
        {"description", FieldKind::Text, 50}, {"voucherno_", FieldKind::Text, 50},
    };
    return fields;
}

std::vector<wire::Row> LedgerRows() {
    std::vector<wire::Row> rows;
    rows.reserve(kRows);
    // Rows advance one day per 300 (i / 300), so the 100,000 rows span days 0 to 333 after 1
    // January 2026.
    const auto start = Date::FromYmd(2026, 1, 1).ToDays();
    for (int i = 0; i < kRows; ++i) {
        // Two rows in three are debits (i % 3 != 0); the other side of each row is a default
        // Amount.
        const bool debit = i % 3 != 0;
        // Amounts run from 1000 to 2,000,999 cents; for example, i = 1 gives 1000 + 7919 = 8919
        // cents. i * 7919 stays under 2^31 for every i below kRows.
        const auto amount = Amount::FromCents(1000 + (i * 7919) % 2'000'000);
        rows.push_back({Date::FromDays(start + std::chrono::days(i / 300)), debit ? amount : Amount(),
                        debit ? Amount() : amount, std::string("Payment to supplier & co, invoice ") + std::to_string(i),
                        "DV-" + std::to_string(i + 1)});
    }
    return rows;
}

std::string WritePacket(const std::vector<wire::Row>& rows) {
    wire::DataPacketWriter writer(LedgerFields());
    for (const auto& row : rows) writer.AddRow(row);
    return writer.Finish();
}

void BM_WriteLedgerPacket(benchmark::State& state) {
    const auto rows = LedgerRows();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto packet = WritePacket(rows);
        // Every iteration writes the same rows, so the last size times the iteration count is the
        // total written.
        bytes = packet.size();
        benchmark::DoNotOptimize(packet);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["packet_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ReadLedgerPacket(benchmark::State& state) {
    // The packet is written once, outside the timed loop, so only reading is measured.
    const auto packet = WritePacket(LedgerRows());
    for (auto _ : state) {
        auto set = wire::ReadDataPacket(packet, LedgerFields());
        benchmark::DoNotOptimize(set);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(packet.size() * state.iterations()));
}

BENCHMARK(BM_WriteLedgerPacket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLedgerPacket)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
