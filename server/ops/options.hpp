#pragma once

#include "server/ops/context.hpp"

namespace ops {

void GetOptions(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void ModifyOptions(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);

// Sets one option inside the caller's transaction (used by the set-up of new books).
void SetOption(store::Transaction& tx, const std::string& name, const std::string& value);

}  // namespace ops
