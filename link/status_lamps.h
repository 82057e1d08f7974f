// The pictures a status lamp of the main window shows (the lamps' ids are in the resource ids).
#pragma once

#include "resources/resource_ids.h"

// The values are the bitmap resource ids of the lamp pictures.
enum class LampColor : int {
  Green = resources::IDB_LAMP_GREEN,
  Grey = resources::IDB_LAMP_GREY,
  Red = resources::IDB_LAMP_RED,
};
