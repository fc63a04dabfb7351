#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "wire/amount.hpp"
#include "wire/date.hpp"

namespace wire {

// The report replies: XML data packets (root DATAPACKET, field list in METADATA/FIELDS, one ROW per
// row in ROWDATA, each value an attribute named after its field; a missing attribute is null).

enum class FieldKind { Text, Date, Amount };

struct Field {
    std::string name;
    FieldKind kind = FieldKind::Text;
    int width = 0;  // declared width of a text field in characters; 0 when none is declared
};

using Value = std::variant<std::monostate, std::string, Date, Amount>;  // monostate: null
using Row = std::vector<Value>;

// Writes a packet row by row, so that a large report never exists twice in memory.
class DataPacketWriter {
public:
    // Receives the text written so far, to send it on while the rest is written.
    using Spill = std::function<void(std::string_view text)>;

    // With `spill`, the text goes there whenever `spillBytes` of it have been written, and the
    // writer holds at most about that much.
    explicit DataPacketWriter(std::vector<Field> fields, Spill spill = {}, std::size_t spillBytes = 256 * 1024);
    // One value per field, in field order. Throws WireError when a value does not fit its field.
    void AddRow(std::span<const Value> row);
    // The finished packet (with a spill, the part not yet spilled); the writer is spent afterwards.
    std::string Finish();

private:
    std::vector<Field> fields_;
    Spill spill_;
    std::size_t spillBytes_;
    std::string out_;
    std::size_t rowCount_ = 0;
};

struct DataSet {
    std::vector<Field> fields;  // the declared fields, in declared order
    std::vector<Row> rows;      // each row holds one value per declared field

    // Index of a declared field; throws WireError for a name that was not declared.
    std::size_t IndexOf(std::string_view name) const;
    const Value& At(std::size_t row, std::string_view field) const { return rows.at(row).at(IndexOf(field)); }
};

// Loads a packet into the declared fields, bound by name: each declared field must be in the
// packet with a compatible kind; undeclared packet fields are ignored; text longer than its width
// is kept whole. A service error envelope fails with the service's own error text; anything else
// that is not a data packet fails with a message saying so.
DataSet ReadDataPacket(std::string_view bytes, std::span<const Field> declared);
// The same, parsing inside `bytes` itself rather than a copy, so that a report of hundreds of
// megabytes is not held twice while it loads; the text is gone when the data set is made.
DataSet ReadDataPacketInPlace(std::string bytes, std::span<const Field> declared);

}  // namespace wire
