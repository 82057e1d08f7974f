// The relay information ("Info"), shown once on the first start between the server password and
// the access settings: four texts and OK, nothing to edit.
#pragma once

#include "ui/dialog.h"

class CQRVRouterMsg : public ui::Dialog {
 public:
  explicit CQRVRouterMsg(ui::Dialog* owner = nullptr);
};
