// A ledger of 100,000 rows through the report engine: parsing the reply, producing the pages and
// writing each output. Prints each figure (median of several runs) and the two goals' ratios:
// producing at most 3 times the parse, and the produced pages at most twice the packet's size.
//   report_bench [--rows N] [--runs N] [--out DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "report/CsvExport.hpp"
#include "report/Producer.hpp"
#include "report/Export.hpp"
#include "report/TextExport.hpp"
#include "wire/data_packet.hpp"

namespace {

// Builds a ledger packet with the report's declared fields. Each row gives date, debit, credit,
// description and voucher number, in that order.
std::string LedgerPacket(int rows) {
    const auto fields = report::DeclaredFields(report::ReportId::AccountLedger);
    wire::DataPacketWriter writer({fields.begin(), fields.end()});
    const auto start = wire::Date::FromYmd(2026, 1, 1).ToDays();
    for (int i = 0; i < rows; ++i) {
        // Rows with i % 3 == 0 are credits and the other two in three are debits. Amounts run from
        // 1000 to 2,000,999 cents; row 1 gives 1000 + 7919 = 8919.
        const bool debit = i % 3 != 0;
        const auto amount = wire::Amount::FromCents(1000 + (i * 7919) % 2'000'000);
        // Dates advance one day every 300 rows, so 100,000 rows span 334 days of 2026.
        const std::vector<wire::Value> row{wire::Date::FromDays(start + std::chrono::days(i / 300)),
                                           debit ? amount : wire::Amount(), debit ? wire::Amount() : amount,
                                           std::string("Payment to supplier & co, invoice ") + std::to_string(i),
                                           "DV-" + std::to_string(i + 1)};
        writer.AddRow(row);
    }
    return writer.Finish();
}

// Runs the work `runs` times and returns the middle time after sorting. With 5 runs that is the
// third fastest; with an even count it takes the upper of the two middle times.
double MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int rows = 100'000;
    int runs = 5;
    std::filesystem::path out = std::filesystem::temp_directory_path() / "quillmark-report-bench";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rows") rows = std::atoi(argv[i + 1]);
        // At least one run, since MedianMs reads the middle element of the times.
        if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--out") out = argv[i + 1];
    }
    // Runs offscreen by default so the bench needs no display. A QT_QPA_PLATFORM that is already
    // set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    std::filesystem::create_directories(out);

    const auto id = report::ReportId::AccountLedger;
    const auto packet = LedgerPacket(rows);
    report::ProduceOptions options;
    options.heading = {"Crescent Traders", "12 Mall Road\nLahore", "1/1/2026 To 12/31/2026", "1-1-1 - Cash in hand"};
    options.producedAt = report::ProducedAtNow();

    wire::DataSet data;
    // Each timing repeats the same step. data and produced keep the last run's result for the
    // steps after it.
    const double parseMs = MedianMs(runs, [&] { data = report::LoadDataSet(id, packet); });
    report::ProducedReport produced;
    const double produceMs = MedianMs(runs, [&] { produced = report::Produce(id, data, options); });
    // Measured on the last produced report and compared below with the packet's size.
    const auto memory = produced.MemoryBytes();

    std::printf("Ledger of %d rows: packet %.1f MB, %zu pages\n", rows, static_cast<double>(packet.size()) / 1e6,
                produced.PageCount());
    std::printf("  parse packet         %8.1f ms\n", parseMs);
    std::printf("  produce pages        %8.1f ms   %.2f x parse (goal <= 3)\n", produceMs, produceMs / parseMs);
    std::printf("  produced pages       %8.1f MB   %.2f x packet (goal <= 2)\n", static_cast<double>(memory) / 1e6,
                static_cast<double>(memory) / static_cast<double>(packet.size()));

    const struct {
        const char* name;
        report::ExportFormat format;
        const char* file;
    } outputs[] = {
        {"text", report::ExportFormat::Text, "ledger.txt"}, {"CSV", report::ExportFormat::Csv, "ledger.csv"},
        {"saved report", report::ExportFormat::Saved, "ledger.qrp"}, {"HTML", report::ExportFormat::Html, "ledger.html"},
        {"PDF", report::ExportFormat::Pdf, "ledger.pdf"},
    };
    for (const auto& output : outputs) {
        const auto path = out / output.file;
        // PDF is written once; every other format is written `runs` times.
        const double ms = MedianMs(output.format == report::ExportFormat::Pdf ? 1 : runs,
                                   [&] { report::ExportReport(produced, output.format, path, {}); });
        // HTML writes a file per page beside the first.
        std::uintmax_t bytes = 0;
        const auto extension = path.extension();
        // Sums every file in the folder with this output's extension. The five outputs all have
        // different extensions, so earlier outputs aren't counted.
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            if (entry.path().extension() == extension) bytes += entry.file_size();
        }
        std::printf("  write %-14s %8.1f ms   %.1f MB\n", output.name, ms, static_cast<double>(bytes) / 1e6);
    }
    // The folder and every output written to it are removed afterwards.
    std::filesystem::remove_all(out);
    return 0;
}
