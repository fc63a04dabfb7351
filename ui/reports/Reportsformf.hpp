#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <QObject>

#include "report/Catalog.hpp"
#include "report/Producer.hpp"

namespace ui {

// The report container of one run: the report's data as the service sent it and its heading,
// until the pages are produced; then the produced pages, which the preview shows for as long as
// it is open. A new run never reuses an earlier container.
class TForm18 : public QObject {
    Q_OBJECT
public:
    TForm18(report::ReportId report, QObject* owner);

    report::ReportId Report() const { return report_; }
    report::Heading& Heading() { return heading_; }

    // Loads the reply into the report's data set; throws report::ReportError naming what does
    // not fit, or carrying the service's own error text.
    void Load(std::string replyBody);
    // Lays the data out on pages (once) and lets go of the data. Throws report::Cancelled when
    // `progress` says stop.
    std::shared_ptr<const report::ProducedReport> Produce(const report::Progress& progress);
    const wire::DataSet& Data() const { return data_; }

private:
    report::ReportId report_;
    report::Heading heading_;
    wire::DataSet data_;
    std::shared_ptr<const report::ProducedReport> produced_;
};

}  // namespace ui
