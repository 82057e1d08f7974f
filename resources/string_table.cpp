#include "resources/string_table.h"

#include <map>

#include "resources/resource_ids.h"

namespace resources {

std::string LoadString(int id) {
  static const std::map<int, std::string> strings = {
      {IDS_ABOUTBOX, "&About Orvelo Server..."},
      {IDS_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
  };
  auto it = strings.find(id);
  return it == strings.end() ? std::string() : it->second;
}

}  // namespace resources
