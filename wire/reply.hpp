#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace wire {

// Parses bytes as an XML document: a byte-order mark or an encoding declaration decides the
// encoding, UTF-8 otherwise. Throws WireError when the bytes are not well-formed XML or hold no
// root element.
pugi::xml_document ParseXml(std::string_view bytes);

// Parses a request the service received: always as UTF-8, whatever an encoding declaration says
// (the text passed the UTF-8 check already, and decoding it again as Latin-1 or UTF-16 would
// change it). A document of more than `maxMarkup` tags is refused before any tree is built, which
// bounds the memory one request can take. Throws WireError.
pugi::xml_document ParseRequestXml(std::string_view text, std::size_t maxMarkup);

// The text of the first child element of `node` named exactly `name`. Throws WireError naming the
// element when there is no such child, when its text is empty, or when it holds anything other
// than one piece of text.
std::string ReadChildText(pugi::xml_node node, std::string_view name);

// True when ReadChildText would succeed.
bool ChildPresent(pugi::xml_node node, std::string_view name);

// For free text that may be left empty: a missing or empty child reads as empty text. A child that
// holds elements still fails, since that is not text at all.
std::string ReadOptionalText(pugi::xml_node node, std::string_view name);

// Every child of `node` named `container`, and in each every child named `item`, in document
// order; children with other names are skipped.
std::vector<pugi::xml_node> ListItems(pugi::xml_node node, std::string_view container,
                                      std::string_view item);

}  // namespace wire
