#include "shell/dialogs/qrv_router_msg.h"

#include "resources/resource_ids.h"

CQRVRouterMsg::CQRVRouterMsg(ui::Dialog* owner) : Dialog(resources::IDD_ROUTER_INFO, owner) {}
