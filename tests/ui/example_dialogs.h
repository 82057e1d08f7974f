// Small dialogs built on the framework the way the program's dialogs are: a ports dialog with
// range-checked integers, a password dialog with a length limit, and a gallery window holding
// one control of every kind, whose handlers record what reached them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "resources/dialog_template.h"
#include "resources/resource_ids.h"
#include "ui/data_exchange.h"
#include "ui/dialog.h"

namespace uitest {

class ExamplePortsDialog : public ui::Dialog {
 public:
  ExamplePortsDialog() : Dialog(resources::IDD_SERVER_PORTS) {}
  int streaming = 7800;
  int command = 7801;

 protected:
  void DoDataExchange(ui::DataExchange& dx) override {
    ui::DDX_Text(dx, 1039, streaming);
    ui::DDV_MinMaxInt(dx, streaming, 1, 65535);
    ui::DDX_Text(dx, 1041, command);
    ui::DDV_MinMaxInt(dx, command, 1, 65535);
  }
};

class ExamplePasswordDialog : public ui::Dialog {
 public:
  ExamplePasswordDialog() : Dialog(resources::IDD_SERVER_PASSWORD) {}
  std::string password;

 protected:
  void DoDataExchange(ui::DataExchange& dx) override {
    ui::DDX_Text(dx, 1040, password);
    ui::DDV_MaxChars(dx, password, 64);
  }
};

// The gallery's template id and control ids.
constexpr int kGalleryTemplate = 9001;
constexpr int kGalleryEdit = 1101;
constexpr int kGalleryDigits = 1102;
constexpr int kGalleryCheck = 1103;
constexpr int kGalleryRadioNo = 1104;
constexpr int kGalleryRadioYes = 1105;
constexpr int kGalleryTrackbar = 1106;
constexpr int kGalleryProgress = 1107;
constexpr int kGalleryList = 1108;
constexpr int kGalleryCombo = 1109;
constexpr int kGalleryAddress = 1110;
constexpr int kGalleryPicture = 1111;
constexpr int kGalleryButton = 1112;
constexpr int kGalleryOtherButton = 1113;

// Registers the gallery template once.
void RegisterGalleryTemplate();

class GalleryDialog : public ui::Dialog {
 public:
  explicit GalleryDialog(ui::Dialog* owner = nullptr);
  std::vector<std::string> events;  // what the handlers saw, in order
  std::function<void()> onPress;     // runs after "press" is recorded
  int relayUse = -1;
  std::uint32_t address = 0;
  std::string site;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
};

}  // namespace uitest
