#pragma once

#include "server/ops/context.hpp"

namespace ops {

void CreateDebitVoucher(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void CreateCreditVoucher(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void CreateJournalVoucher(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void ModifyDebitVoucher(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void ModifyCreditVoucher(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void ModifyJournalVoucher(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);

// Both take the voucher kind from `vtype` and need the role of that kind.
void FetchVoucher(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void SearchVouchers(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);

}  // namespace ops
