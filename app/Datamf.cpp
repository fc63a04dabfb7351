/*
 * Finds a granted role by a linear search for an exact match.
 */
#include "app/Datamf.hpp"

#include <algorithm>

namespace app {

bool Tdata::HasRole(std::string_view name) const {
    return std::find(roleNames_.begin(), roleNames_.end(), name) != roleNames_.end();
}

}  // namespace app
