/*
 * Builds element trees in memory and writes them as compact XML, with escape helpers for element
 * content and for attribute values. Each element owns its children through unique_ptr. SerializeTo
 * recurses depth first, writing an element's own escaped text before all of its children.
 */
#include "wire/xml_writer.hpp"

namespace wire {

XmlElement::XmlElement(std::string name, std::string text)
    : name_(std::move(name)), text_(std::move(text)) {}

XmlElement& XmlElement::Add(std::string name, std::string text) {
    children_.push_back(std::make_unique<XmlElement>(std::move(name), std::move(text)));
    return *this;
}

XmlElement& XmlElement::AddGroup(std::string name) {
    // In C++17, emplace_back returns a reference to the new unique_ptr, and dereferencing it hands
    // back the child for further additions.
    return *children_.emplace_back(std::make_unique<XmlElement>(std::move(name)));
}

std::string XmlElement::Serialize() const {
    std::string out;
    SerializeTo(out);
    return out;
}

void XmlElement::SerializeTo(std::string& out) const {
    out += '<';
    out += name_;
    out += '>';
    // When an element has both text and children, its text comes first.
    AppendEscapedText(out, text_);
    for (const auto& child : children_) child->SerializeTo(out);
    out += "</";
    out += name_;
    out += '>';
}

void AppendEscapedText(std::string& out, std::string_view text) {
    // Escaping works byte by byte, and every UTF-8 multibyte byte is 0x80 or above, so non-ASCII
    // text passes through unchanged. Quotes are left alone because element content does not need
    // them escaped.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // A raw carriage return would come back as a line feed: XML parsers normalise line ends.
            case '\r': out += "&#13;"; break;
            default: out += c;
        }
    }
}

void AppendEscapedAttribute(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // A parser turns a raw line feed, carriage return or tab in an attribute value into a
            // space, so each is written as a character reference.
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            case '\t': out += "&#9;"; break;
            default: out += c;
        }
    }
}

}  // namespace wire
