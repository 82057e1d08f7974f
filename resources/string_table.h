// The string table.
#pragma once

#include <string>

namespace resources {

// The string with this id; empty when there is none.
std::string LoadString(int id);

}  // namespace resources
