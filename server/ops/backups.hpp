#pragma once

#include "server/ops/context.hpp"

namespace ops {

// Backups are SQLite files of the books in the backup folder of the settings, named
// books-yyyymmdd-hhmmss[-n] after the time (UTC) they were taken.
void RequestBackup(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void GetBackups(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);
void RequestRestore(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);

}  // namespace ops
