#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

// An element of a request or reply document: a name, a text value or child elements. Serialized
// with no declaration and no white space between elements; "&", "<" and ">" are escaped, and an
// element with an empty value is still written (as a start tag followed by its end tag).
class XmlElement {
public:
    explicit XmlElement(std::string name, std::string text = {});

    // Adds a child holding a value and returns this element, so values chain.
    XmlElement& Add(std::string name, std::string text);
    // Adds a child that will hold elements of its own and returns the child.
    XmlElement& AddGroup(std::string name);

    const std::string& Name() const { return name_; }
    std::string Serialize() const;
    void SerializeTo(std::string& out) const;

private:
    std::string name_;
    std::string text_;
    // Held by pointer so that a reference AddGroup returned stays valid as siblings are added.
    std::vector<std::unique_ptr<XmlElement>> children_;
};

// Appends text with "&", "<" and ">" escaped (element content).
void AppendEscapedText(std::string& out, std::string_view text);
// Appends text escaped for a double-quoted attribute value; line breaks and tabs become
// character references so that they survive attribute-value normalisation.
void AppendEscapedAttribute(std::string& out, std::string_view text);

}  // namespace wire
