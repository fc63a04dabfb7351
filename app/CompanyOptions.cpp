/*
 * Reads the company options from a load reply and builds the request that saves them. Both walk
 * the two element tables by index, so slot i of profile or accounts always pairs with element i of
 * its table.
 */
#include "app/CompanyOptions.hpp"

#include "wire/reply.hpp"
#include "wire/xml_writer.hpp"

namespace app {
namespace {

std::optional<std::string> Present(pugi::xml_node reply, std::string_view name) {
    // Testing presence first turns an element that ChildPresent rejects into nullopt, instead of
    // reaching ReadChildText, which throws.
    if (!wire::ChildPresent(reply, name)) return std::nullopt;
    return wire::ReadChildText(reply, name);
}

}  // namespace

LoadedOptions ReadLoadedOptions(pugi::xml_node reply) {
    LoadedOptions loaded;
    for (std::size_t i = 0; i < kProfileElements.size(); ++i) loaded.profile[i] = Present(reply, kProfileElements[i]);
    for (std::size_t i = 0; i < kAccountElements.size(); ++i) loaded.accounts[i] = Present(reply, kAccountElements[i]);
    return loaded;
}

std::string BuildModifyOptionsRequest(const Tdata& data, const CompanyOptions& options) {
    wire::XmlElement request("ModifyOptions");
    auto& values = request.AddGroup("Options");
    for (std::size_t i = 0; i < kProfileElements.size(); ++i) {
        if (!options.profile[i].empty()) values.Add(std::string(kProfileElements[i]), options.profile[i]);
    }
    for (std::size_t i = 0; i < kAccountElements.size(); ++i) {
        // There is no emptiness test here, unlike the profile loop above.
        values.Add(std::string(kAccountElements[i]), options.accounts[i]);
    }
    request.Add("sessionid", data.SessionId());
    return request.Serialize();
}

}  // namespace app
