/*
 * Declares the handlers that read and replace the opening balances of accounts.
 */
#pragma once

#include "server/ops/context.hpp"

namespace ops {

void GetOpeningBalances(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void UpdateOpeningBalances(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);

}  // namespace ops
