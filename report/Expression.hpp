#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "wire/data_packet.hpp"

namespace report {

// What an expression yields: an amount, a text, a truth value, a date, or nothing (a null date).
using ExprValue = std::variant<wire::Amount, std::string, bool, wire::Date, std::monostate>;

// A computed element of a layout: field references written DataSet.field, the operators + - and
// >=, parentheses, the literals 'DB' and 'CR' (any quoted text) and decimal numbers, and the
// functions SUM(x) and IF(c, a, b) in any letter case. SUM is the sum of x over the detail rows so
// far, the current one included: a running total in a detail band, the grand total in a summary,
// never reset. Money is exact; a sum that does not fit fails instead of wrapping.
class Expression {
public:
    // Parses and type-checks `text` against the data set it names. Throws ReportError naming the
    // expression and what is wrong with it.
    static Expression Compile(std::string_view text, std::string_view dataSetName,
                              std::span<const wire::Field> fields);

    // Takes one more detail row into every SUM of the expression. Throws ReportError when a total
    // no longer fits.
    void Advance(const wire::Row& row);
    ExprValue Evaluate(const wire::Row& row) const;

    const std::string& Text() const { return text_; }
    bool HasSum() const { return hasSum_; }

    enum class Type : std::uint8_t { Amount, Text, Bool, Date };
    Type ResultType() const;

private:
    enum class Op : std::uint8_t { Field, Literal, Add, Subtract, GreaterOrEqual, If, Sum };
    struct Node {
        Op op;
        Type type;
        std::uint32_t a = 0, b = 0, c = 0;  // operand nodes
        std::size_t field = 0;              // Field: index into the row
        ExprValue literal;                  // Literal
        wire::Amount total;                 // Sum: the running total
    };
    friend class ExpressionParser;

    ExprValue Eval(std::uint32_t node, const wire::Row& row) const;
    wire::Amount EvalAmount(std::uint32_t node, const wire::Row& row) const;

    std::string text_;
    std::vector<Node> nodes_;
    std::uint32_t root_ = 0;
    std::vector<std::uint32_t> sums_;  // Sum nodes, innermost first
    bool hasSum_ = false;
};

}  // namespace report
