/*
 * Takes a service reply into the report's data set, then lays it out on pages once. The produced
 * report is cached and the data dropped, so later calls hand back the same pages.
 */
#include "ui/reports/Reportsformf.hpp"

namespace ui {

TForm18::TForm18(report::ReportId report, QObject* owner) : QObject(owner), report_(report) {
    setObjectName(QStringLiteral("TForm18"));
}

void TForm18::Load(std::string replyBody) { data_ = report::LoadDataSetInPlace(report_, std::move(replyBody)); }

std::shared_ptr<const report::ProducedReport> TForm18::Produce(const report::Progress& progress) {
    // The report is produced once: any later call returns these pages whatever `progress` it is
    // given.
    if (produced_) return produced_;
    report::ProduceOptions options;
    options.heading = heading_;
    options.producedAt = report::ProducedAtNow();
    options.progress = progress;
    produced_ = std::make_shared<const report::ProducedReport>(report::Produce(report_, data_, options));
    // The data is cleared only after Produce returns; if it throws, the data stays loaded for
    // another attempt.
    data_ = {};
    return produced_;
}

}  // namespace ui
