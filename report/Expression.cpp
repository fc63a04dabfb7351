/*
 * Compiles a layout expression into a flat table of typed nodes and evaluates it against data
 * rows. ExpressionParser reads the text by recursive descent (comparison, then sum, then primary)
 * and appends each node to the Expression's table. It checks operand types as it goes, so
 * evaluation never meets a mismatched operand. Nodes refer to their operands by index, and
 * operands are always added before the node that uses them. SUM nodes hold their running totals
 * inside the node, so Advance has to take a row before Evaluate can count that row in a sum.
 */
#include "report/Expression.hpp"

#include <cctype>

#include "report/ReportError.hpp"
#include "wire/error.hpp"

namespace report {
namespace {

// Compares byte by byte with letter case ignored through tolower. It is used for data set, field
// and function names.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Phrases each type for error messages; "?" appears only for a value outside the enum.
const char* TypeName(Expression::Type type) {
    switch (type) {
        case Expression::Type::Amount: return "an amount";
        case Expression::Type::Text: return "a text";
        case Expression::Type::Bool: return "a condition";
        case Expression::Type::Date: return "a date";
    }
    return "?";
}

}  // namespace

// Recursive descent over the expression text; builds the node table of one Expression.
class ExpressionParser {
public:
    // `text` is a view. Compile passes the Expression's own copy of the text, so the view outlives
    // the parse.
    ExpressionParser(Expression& out, std::string_view text, std::string_view dataSet, std::span<const wire::Field> fields)
        : out_(out), text_(text), dataSet_(dataSet), fields_(fields) {}

    // Parses one comparison and then requires the input to be used up, so "ds.debit x" fails at
    // the x.
    std::uint32_t ParseWhole() {
        const auto root = ParseComparison();
        SkipBlanks();
        if (pos_ != text_.size()) Fail("unexpected \"" + std::string(text_.substr(pos_, 1)) + "\"");
        return root;
    }

private:
    using Type = Expression::Type;
    using Op = Expression::Op;

    // Positions in messages count from 1 and point at where parsing stopped.
    [[noreturn]] void Fail(const std::string& why) const {
        throw ReportError("The report expression \"" + std::string(text_) + "\" cannot be used: " + why +
                          " (at character " + std::to_string(pos_ + 1) + ").");
    }

    void SkipBlanks() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }

    // Skips blanks first, so a failed Accept still leaves the position past any whitespace. Tokens
    // match by exact bytes.
    bool Accept(std::string_view token) {
        SkipBlanks();
        if (text_.substr(pos_, token.size()) == token) {
            pos_ += token.size();
            return true;
        }
        return false;
    }

    void Expect(std::string_view token) {
        if (!Accept(token)) Fail("\"" + std::string(token) + "\" expected");
    }

    // Returns an empty view when the next character is not a letter, digit or underscore.
    std::string_view Word() {
        SkipBlanks();
        const auto start = pos_;
        while (pos_ < text_.size() && IsWordChar(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    std::uint32_t Add(Expression::Node node) {
        out_.nodes_.push_back(std::move(node));
        return static_cast<std::uint32_t>(out_.nodes_.size() - 1);
    }

    Type TypeOf(std::uint32_t node) const { return out_.nodes_[node].type; }

    void Require(std::uint32_t node, Type type, const char* where) {
        if (TypeOf(node) != type) {
            Fail(std::string(where) + " must be " + TypeName(type) + ", not " + TypeName(TypeOf(node)));
        }
    }

    // Allows at most one ">=". After the right side the method returns, so in "a >= b >= c" the
    // second ">=" is rejected by ParseWhole or by the closing-parenthesis check. Both sides must
    // share a type other than Bool.
    std::uint32_t ParseComparison() {
        const auto left = ParseSum();
        if (!Accept(">=")) return left;
        const auto right = ParseSum();
        if (TypeOf(left) != TypeOf(right) || TypeOf(left) == Type::Bool) {
            Fail("\">=\" compares two amounts, two texts or two dates");
        }
        return Add({.op = Op::GreaterOrEqual, .type = Type::Bool, .a = left, .b = right});
    }

    // Left-associative: a - b + c builds (a - b) + c. Both operands are type-checked only after
    // the right one is parsed, so an error points past the right operand.
    std::uint32_t ParseSum() {
        auto left = ParsePrimary();
        for (;;) {
            Op op;
            if (Accept("+")) {
                op = Op::Add;
            } else if (Accept("-")) {
                op = Op::Subtract;
            } else {
                return left;
            }
            const auto right = ParsePrimary();
            Require(left, Type::Amount, op == Op::Add ? "what is added" : "what is subtracted from");
            Require(right, Type::Amount, op == Op::Add ? "what is added" : "what is subtracted");
            left = Add({.op = op, .type = Type::Amount, .a = left, .b = right});
        }
    }

    // Dispatches on the first non-blank character. A word must be followed by "(" for a function
    // or "." for a field, and blanks may come between them because Accept skips them.
    std::uint32_t ParsePrimary() {
        SkipBlanks();
        if (pos_ >= text_.size()) Fail("the expression ends too early");
        const char c = text_[pos_];
        if (c == '(') {
            ++pos_;
            const auto inner = ParseComparison();
            Expect(")");
            return inner;
        }
        if (c == '\'') return ParseTextLiteral();
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return ParseNumber();
        const auto word = Word();
        if (word.empty()) Fail("unexpected \"" + std::string(1, c) + "\"");
        if (Accept("(")) return ParseCall(word);
        if (Accept(".")) return ParseField(word, Word());
        Fail("\"" + std::string(word) + "\" is neither a function nor a field");
    }

    // A literal has no escape for a quote: it ends at the next quote, so 'DB' gives DB and ''
    // gives an empty text.
    std::uint32_t ParseTextLiteral() {
        ++pos_;
        const auto end = text_.find('\'', pos_);
        if (end == std::string_view::npos) Fail("a quoted text is not closed");
        const std::string value(text_.substr(pos_, end - pos_));
        pos_ = end + 1;
        return Add({.op = Op::Literal, .type = Type::Text, .literal = value});
    }

    // Takes the longest run of digits and dots and leaves its validity to wire::Amount::Parse. A
    // run that parser refuses is reported at the character after the run.
    std::uint32_t ParseNumber() {
        const auto start = pos_;
        while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.')) {
            ++pos_;
        }
        try {
            return Add({.op = Op::Literal, .type = Type::Amount,
                        .literal = wire::Amount::Parse(text_.substr(start, pos_ - start))});
        } catch (const wire::WireError& e) {
            Fail(e.what());
        }
    }

    // The data set name must match the report's, ignoring case. The node stores the field's
    // position in the declared list, and Eval uses that position directly as the row index. Field
    // kinds other than Amount and Date are typed as Text.
    std::uint32_t ParseField(std::string_view dataSet, std::string_view field) {
        if (!SameWord(dataSet, dataSet_)) {
            Fail("this report's data is \"" + std::string(dataSet_) + "\", not \"" + std::string(dataSet) + "\"");
        }
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (!SameWord(fields_[i].name, field)) continue;
            Type type = Type::Text;
            if (fields_[i].kind == wire::FieldKind::Amount) type = Type::Amount;
            if (fields_[i].kind == wire::FieldKind::Date) type = Type::Date;
            return Add({.op = Op::Field, .type = type, .field = i});
        }
        Fail("the report data has no field \"" + std::string(field) + "\"");
    }

    // insideSum_ is set only while SUM's argument is parsed. So SUM(SUM(x)), or a SUM anywhere
    // inside another, is refused, while IF(c, SUM(a), SUM(b)) is allowed.
    std::uint32_t ParseCall(std::string_view name) {
        if (SameWord(name, "sum")) {
            if (insideSum_) Fail("SUM cannot be taken of a SUM");
            insideSum_ = true;
            const auto inner = ParseComparison();
            insideSum_ = false;
            Expect(")");
            Require(inner, Type::Amount, "what SUM adds up");
            const auto node = Add({.op = Op::Sum, .type = Type::Amount, .a = inner});
            out_.sums_.push_back(node);
            out_.hasSum_ = true;
            return node;
        }
        // All three arguments are parsed before any type is checked. The condition must be Bool,
        // and the shared type of the two branches becomes the IF's type.
        if (SameWord(name, "if")) {
            const auto condition = ParseComparison();
            Expect(",");
            const auto then = ParseComparison();
            Expect(",");
            const auto otherwise = ParseComparison();
            Expect(")");
            Require(condition, Type::Bool, "the condition of IF");
            if (TypeOf(then) != TypeOf(otherwise)) Fail("both results of IF must be of one kind");
            return Add({.op = Op::If, .type = TypeOf(then), .a = condition, .b = then, .c = otherwise});
        }
        Fail("unknown function \"" + std::string(name) + "\"");
    }

    Expression& out_;
    std::string_view text_;
    std::string_view dataSet_;
    std::span<const wire::Field> fields_;
    std::size_t pos_ = 0;
    bool insideSum_ = false;
};

// The text is copied into the Expression before parsing, so messages and Text() keep it after the
// caller's view is gone. root_ is the top node, which is the last node built.
Expression Expression::Compile(std::string_view text, std::string_view dataSetName,
                               std::span<const wire::Field> fields) {
    Expression expression;
    expression.text_ = std::string(text);
    ExpressionParser parser(expression, expression.text_, dataSetName, fields);
    expression.root_ = parser.ParseWhole();
    return expression;
}

Expression::Type Expression::ResultType() const { return nodes_[root_].type; }

// Adds each SUM's argument for this row to that SUM's stored total, and a WireError from the
// addition becomes a ReportError. A row passed twice is counted twice.
void Expression::Advance(const wire::Row& row) {
    for (const auto node : sums_) {
        auto& sum = nodes_[node];
        try {
            sum.total += EvalAmount(sum.a, row);
        } catch (const wire::WireError&) {
            throw ReportError("A total of \"" + text_ + "\" is too large to print.");
        }
    }
}

ExprValue Expression::Evaluate(const wire::Row& row) const { return Eval(root_, row); }

// Any result that is not an amount is returned as zero.
wire::Amount Expression::EvalAmount(std::uint32_t node, const wire::Row& row) const {
    const auto value = Eval(node, row);
    if (const auto* amount = std::get_if<wire::Amount>(&value)) return *amount;
    return {};
}

ExprValue Expression::Eval(std::uint32_t index, const wire::Row& row) const {
    const auto& node = nodes_[index];
    switch (node.op) {
        case Op::Field: {
            const auto& value = row[node.field];
            if (const auto* amount = std::get_if<wire::Amount>(&value)) return *amount;
            if (const auto* text = std::get_if<std::string>(&value)) return *text;
            if (const auto* date = std::get_if<wire::Date>(&value)) return *date;
            // A field without a value counts as zero or empty text, as the data set reads it.
            if (node.type == Type::Amount) return wire::Amount();
            if (node.type == Type::Text) return std::string();
            // A null date stays nothing, which makes every ">=" that involves it false.
            return std::monostate();
        }
        case Op::Literal: return node.literal;
        // Returns the total held so far, so the result depends on the rows Advance has taken, not
        // on `row`.
        case Op::Sum: return node.total;
        case Op::Add:
        case Op::Subtract: {
            const auto a = EvalAmount(node.a, row);
            const auto b = EvalAmount(node.b, row);
            try {
                // A WireError thrown by Amount's + or - is reported against the whole expression
                // text.
                return node.op == Op::Add ? a + b : a - b;
            } catch (const wire::WireError&) {
                throw ReportError("A result of \"" + text_ + "\" is too large to print.");
            }
        }
        case Op::GreaterOrEqual: {
            const auto a = Eval(node.a, row);
            const auto b = Eval(node.b, row);
            // A null date on either side makes both a >= b and b >= a false.
            if (std::holds_alternative<std::monostate>(a) || std::holds_alternative<std::monostate>(b)) return false;
            // Type checking makes both sides the same alternative, so the variant compares the two
            // contained values directly.
            return a >= b;
        }
        // Only the chosen branch is evaluated. The condition node is either a comparison or a
        // Bool-typed IF, so it yields bool and std::get does not throw.
        case Op::If: return std::get<bool>(Eval(node.a, row)) ? Eval(node.b, row) : Eval(node.c, row);
    }
    // Reached only for an op outside the enum.
    return std::monostate();
}

}  // namespace report
