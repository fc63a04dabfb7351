#include "wire/reply.hpp"

#include "wire/error.hpp"

namespace wire {
namespace {

// A lone run of blanks is a value (a description of one space); blanks between elements are not.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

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

[[noreturn]] void ElementFault(std::string_view name, std::string_view fault) {
    std::string message = "Element \"";
    message.append(name).append("\" ").append(fault);
    throw WireError(message);
}

}  // namespace

pugi::xml_document ParseXml(std::string_view bytes) {
    pugi::xml_document doc;
    const auto result = doc.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_auto);
    if (!result) {
        throw WireError(std::string("Not a well-formed XML document: ") + result.description() +
                        " at byte " + std::to_string(result.offset) + ".");
    }
    if (!doc.document_element()) throw WireError("The XML document has no root element.");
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
    return child && ShapeOf(child, text) == TextShape::Text;
}

std::string ReadOptionalText(pugi::xml_node node, std::string_view name) {
    const auto child = FirstChild(node, name);
    if (!child) return {};
    std::string text;
    if (ShapeOf(child, text) == TextShape::NotText) {
        ElementFault(name, "does not hold plain text.");
    }
    return text;
}

std::vector<pugi::xml_node> ListItems(pugi::xml_node node, std::string_view container,
                                      std::string_view item) {
    std::vector<pugi::xml_node> items;
    for (auto list : node.children()) {
        if (!NameIs(list, container)) continue;
        for (auto entry : list.children()) {
            if (NameIs(entry, item)) items.push_back(entry);
        }
    }
    return items;
}

}  // namespace wire
