/*
 * Parses XML bytes into pugixml documents and reads element text from them, turning every
 * malformed input into a WireError whose message names the fault. ParseXml lets pugixml pick the
 * encoding. ParseRequestXml first caps the number of "<" characters, then parses as UTF-8, then
 * walks the tree to refuse any text or attribute value that is not valid UTF-8. The readers find
 * the first child element by exact name and classify its content with ShapeOf. ReadChildText,
 * ChildPresent and ReadOptionalText differ only in which of the three shapes they accept.
 */
#include "wire/reply.hpp"

#include "wire/error.hpp"
#include "wire/utf8.hpp"

namespace wire {
namespace {

// A lone run of blanks is a value (a description of one space); blanks between elements are not.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// Only element nodes can match, so text nodes, whose name is empty, never match, even when `name`
// is empty.
bool NameIs(pugi::xml_node node, std::string_view name) {
    return node.type() == pugi::node_element && std::string_view(node.name()) == name;
}

pugi::xml_node FirstChild(pugi::xml_node node, std::string_view name) {
    for (auto child : node.children()) {
        if (NameIs(child, name)) return child;
    }
    return {};
}

enum class TextShape { Empty, Text, NotText };

// Content is Text only when it is a single text or CDATA node, as in "<a>x</a>". No content at all
// is Empty, and so is a single empty CDATA section. A child element or any second node, as in
// "<a><b/></a>", is NotText.
TextShape ShapeOf(pugi::xml_node element, std::string& text) {
    auto first = element.first_child();
    if (!first) return TextShape::Empty;
    if (first.next_sibling()) return TextShape::NotText;
    if (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata) {
        return TextShape::NotText;
    }
    text = first.value();
    return text.empty() ? TextShape::Empty : TextShape::Text;
}

// Because this is [[noreturn]], the switch cases in ReadChildText that call it need no break and
// cannot reach the return.
[[noreturn]] void ElementFault(std::string_view name, std::string_view fault) {
    std::string message = "Element \"";
    message.append(name).append("\" ").append(fault);
    throw WireError(message);
}

}  // namespace

pugi::xml_document ParseXml(std::string_view bytes) {
    pugi::xml_document doc;
    // encoding_auto lets a byte-order mark or an encoding declaration choose the decoding.
    const auto result = doc.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_auto);
    if (!result) {
        throw WireError(std::string("Not a well-formed XML document: ") + result.description() +
                        " at byte " + std::to_string(result.offset) + ".");
    }
    if (!doc.document_element()) throw WireError("The XML document has no root element.");
    return doc;
}

pugi::xml_document ParseRequestXml(std::string_view text, std::size_t maxMarkup) {
    // Every element, comment or instruction starts with "<", so this counts the nodes the tree
    // could need, within a factor of two (an element and its text).
    std::size_t markup = 0;
    for (char c : text) {
        // The count rises only on "<", and the test stops the scan at the first excess. With
        // maxMarkup 2, "<a><b/></a>" holds four "<" and throws on the third. A "<" inside a CDATA
        // section or a comment counts too, while "&lt;" in text does not.
        if (c == '<' && ++markup > maxMarkup) {
            throw WireError("The request holds more than " + std::to_string(maxMarkup) +
                            " XML tags, more than any operation needs.");
        }
    }
    pugi::xml_document doc;
    // The encoding is fixed to UTF-8, so a declaration in the text cannot change how the bytes are
    // read.
    const auto result = doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        throw WireError(std::string("Not a well-formed XML document: ") + result.description() +
                        " at byte " + std::to_string(result.offset) + ".");
    }
    if (!doc.document_element()) throw WireError("The XML document has no root element.");
    // A character reference can name what UTF-8 cannot hold (a lone surrogate, "&#xD800;"),
    // which the parser would write out as invalid bytes.
    struct TextCheck : pugi::xml_tree_walker {
        bool valid = true;
        // Returning false ends the traversal, so `valid` keeps the first failure, and the
        // assignment on the next node never overwrites it.
        bool for_each(pugi::xml_node& node) override {
            valid = utf8::IsValid(node.value());
            for (auto attribute : node.attributes()) valid = valid && utf8::IsValid(attribute.value());
            return valid;
        }
    } check;
    doc.traverse(check);
    if (!check.valid) throw WireError("The request names a character that is not Unicode text.");
    return doc;
}

std::string ReadChildText(pugi::xml_node node, std::string_view name) {
    const auto child = FirstChild(node, name);
    if (!child) ElementFault(name, "is missing.");
    std::string text;
    switch (ShapeOf(child, text)) {
        case TextShape::Empty: ElementFault(name, "is empty.");
        case TextShape::NotText: ElementFault(name, "does not hold plain text.");
        case TextShape::Text: break;
    }
    return text;
}

bool ChildPresent(pugi::xml_node node, std::string_view name) {
    const auto child = FirstChild(node, name);
    std::string text;
    // An element that is present but empty, such as "<a></a>", gives false here, matching
    // ReadChildText, which throws on it.
    return child && ShapeOf(child, text) == TextShape::Text;
}

std::string ReadOptionalText(pugi::xml_node node, std::string_view name) {
    const auto child = FirstChild(node, name);
    if (!child) return {};
    std::string text;
    // The Empty shape falls through to the return below, so a missing element and an empty one
    // both read as "".
    if (ShapeOf(child, text) == TextShape::NotText) {
        ElementFault(name, "does not hold plain text.");
    }
    return text;
}

std::vector<pugi::xml_node> ListItems(pugi::xml_node node, std::string_view container,
                                      std::string_view item) {
    std::vector<pugi::xml_node> items;
    // Items from several containers are merged. For "<l><i/></l><x/><l><i/><i/></l>" with
    // container "l" and item "i", this returns three nodes.
    for (auto list : node.children()) {
        if (!NameIs(list, container)) continue;
        for (auto entry : list.children()) {
            if (NameIs(entry, item)) items.push_back(entry);
        }
    }
    return items;
}

}  // namespace wire
