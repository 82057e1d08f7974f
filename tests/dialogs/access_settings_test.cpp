#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "shell/dialogs/access_settings_command.h"
#include "shell/dialogs/router_ip_dlg.h"
#include "tests/dialogs/command_fixture.h"
#include "ui/data_exchange.h"

namespace {

using resources::IDCANCEL;
using resources::IDOK;
using Dlg = CRouterDlg;

// The sample record with every row given a valid 15-character ID and its PC form, so that OK
// without changes stores exactly what was loaded.
ServerSettings ConsistentSample() {
  ServerSettings s = storetest::SampleSettings(0);
  for (int row = 0; row < resources::kAccessRows; ++row) s.PhoneIMEI[resources::kAccessRows + row] = PcAccessId(s.PhoneIMEI[row]);
  return s;
}

class AccessSettings : public dialogtest::CommandTest {
 protected:
  AccessSettings() { settings = consistent; }

  bool Run() { return RunAccessSettingsCommand(settings, save, restart); }

  // Plays the dialog: `edit`, then OK, and expects it to close.
  void PlayOk(std::function<void(ui::ScriptedUser&)> edit) {
    screen.WhenModal(resources::IDD_ACCESS_SETTINGS, [edit](ui::ScriptedUser& user) {
      edit(user);
      user.Click(IDOK);
      EXPECT_FALSE(user.IsOpen());
    });
  }

  static void ClearEveryBox(ui::ScriptedUser& user) {
    for (int row = 0; row < resources::kAccessRows; ++row) {
      for (int id : {resources::IDC_PHONE_ACCESS[row], resources::IDC_PC_ACCESS[row]}) {
        if (user.Window().IsDlgButtonChecked(id)) user.Click(id);
      }
    }
  }

  template <typename Change>
  std::string ExpectedFrom(Change change) const {
    ServerSettings s = consistent;
    change(s);
    return storetest::Describe(s);
  }

  const ServerSettings consistent = ConsistentSample();
};

// The dialog shows the copies of the settings, and OK without a change saves all settings and
// restarts the server, storing what was loaded.
TEST_F(AccessSettings, OkWithoutChangesSavesAndRestarts) {
  ASSERT_EQ(consistent.UseRouter, 1);
  PlayOk([&](ui::ScriptedUser& user) {
    const ui::Dialog& w = user.Window();
    EXPECT_EQ(w.GetWindowText(), "Access Settings");
    EXPECT_EQ(w.IsDlgButtonChecked(resources::IDC_ROUTER_YES), 1);
    EXPECT_EQ(w.IsDlgButtonChecked(resources::IDC_ROUTER_NO), 0);
    EXPECT_TRUE(w.Item(resources::IDC_ADVANCED).IsEnabled());
    EXPECT_TRUE(w.Item(resources::IDC_LOCATION).IsEnabled());
    EXPECT_EQ(w.GetDlgItemText(resources::IDC_LOCATION), consistent.Location);
    for (int row = 0; row < resources::kAccessRows; ++row) {
      EXPECT_EQ(w.GetDlgItemText(resources::IDC_PHONE_ID[row]), consistent.PhoneIMEI[row]);
      EXPECT_EQ(w.GetDlgItemText(resources::IDC_USER_NAME[row]), consistent.UserName[row]);
      EXPECT_EQ(w.IsDlgButtonChecked(resources::IDC_PHONE_ACCESS[row]), consistent.AccessIMEI[row]);
      EXPECT_EQ(w.IsDlgButtonChecked(resources::IDC_PC_ACCESS[row]), consistent.AccessIMEI[4 + row]);
    }
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(calls, (std::vector<std::string>{"save", "restart"}));
  EXPECT_EQ(saved, storetest::Describe(consistent));
  EXPECT_EQ(boxes.Count(), 0u);
}

// Every row is stored trimmed with its PC form beside it; the names of the PC entries stay as
// they were; an empty row gives the PC form "P".
TEST_F(AccessSettings, RowsAreStoredTrimmedWithTheirPcForms) {
  const std::string sixteen = "3569870123456789";
  PlayOk([&](ui::ScriptedUser& user) {
    EXPECT_TRUE(user.Type(resources::IDC_PHONE_ID[0], sixteen));
    if (!user.Window().IsDlgButtonChecked(resources::IDC_PC_ACCESS[0])) user.Click(resources::IDC_PC_ACCESS[0]);
    EXPECT_TRUE(user.Type(resources::IDC_PHONE_ID[1], ""));
    EXPECT_TRUE(user.Type(resources::IDC_USER_NAME[1], "  Garden gate "));
    EXPECT_TRUE(user.Type(resources::IDC_PHONE_ID[3], "  1234567 "));
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(saved, ExpectedFrom([&](ServerSettings& s) {
    s.PhoneIMEI[0] = sixteen;
    s.PhoneIMEI[4] = sixteen.substr(0, 15) + "P";
    s.AccessIMEI[4] = 1;
    s.PhoneIMEI[1] = "";
    s.PhoneIMEI[5] = "P";
    s.UserName[1] = "  Garden gate ";
    s.PhoneIMEI[3] = "1234567";
    s.PhoneIMEI[7] = "1234567P";
  }));
}

struct LengthCase {
  const char* name;
  std::string typed;  // the ID typed into row 1, whose "Phone access" box is ticked
  bool passes;
  std::string stored;
};
void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }

const std::string kFifteen = "356938035643809";

const LengthCase kLengthCases[] = {
    {"OneSpaceEachSide", " " + kFifteen + " ", true, kFifteen},
    {"FourSpacesEachSide", "    " + kFifteen + "    ", false, ""},
    {"Seven", "1234567", true, "1234567"},
    {"Six", "123456", false, ""},
    {"Eight", "12345678", false, ""},
    {"Fourteen", kFifteen.substr(0, 14), false, ""},
    {"Eighteen", kFifteen + "123", true, kFifteen + "123"},
    {"Nineteen", kFifteen + "1234", false, ""},
    {"Empty", "", false, ""},
};

class PhoneIdLength : public AccessSettings, public ::testing::WithParamInterface<LengthCase> {};

// A permitted row's ID counts as typed, spaces included: 7 or 15 to 18 characters pass and are
// stored trimmed; any other length is refused and keeps the dialog open.
TEST_P(PhoneIdLength, PermittedRowsMustHaveAnIdLength) {
  const LengthCase& c = GetParam();
  screen.WhenModal(resources::IDD_ACCESS_SETTINGS, [&](ui::ScriptedUser& user) {
    ASSERT_EQ(user.Window().IsDlgButtonChecked(resources::IDC_PHONE_ACCESS[0]), 1);
    EXPECT_TRUE(user.Type(resources::IDC_PHONE_ID[0], c.typed));
    user.Click(IDOK);
    if (c.passes) return;
    ASSERT_TRUE(user.IsOpen());
    EXPECT_EQ(user.Window().GetDlgItemText(resources::IDC_PHONE_ID[0]), c.typed);
    EXPECT_EQ(user.Window().GetFocusId(), resources::IDC_PHONE_ID[0]);
    user.Click(IDCANCEL);
  });
  EXPECT_EQ(Run(), c.passes);
  if (!c.passes) {
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, Dlg::kWrongIdFormat);
    EXPECT_EQ(boxes.Shown()[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(boxes.Shown()[0].buttons, platform::MessageButtons::Ok);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(storetest::Describe(settings), storetest::Describe(consistent));
    return;
  }
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(settings.PhoneIMEI[0], c.stored);
  EXPECT_EQ(settings.PhoneIMEI[4], PcAccessId(c.stored));
}

INSTANTIATE_TEST_SUITE_P(Cases, PhoneIdLength, ::testing::ValuesIn(kLengthCases),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                           return std::string(info.param.name);
                         });

// Rows without a permission are not checked; the "Phone access" rows are checked before the
// "PC access" rows, so the first refusal names the third row's ID, not the first.
TEST_F(AccessSettings, PhoneRowsAreCheckedBeforePcRowsAndUnpermittedRowsNotAtAll) {
  screen.WhenModal(resources::IDD_ACCESS_SETTINGS, [&](ui::ScriptedUser& user) {
    ClearEveryBox(user);
    user.Click(resources::IDC_PC_ACCESS[0]);
    user.Click(resources::IDC_PHONE_ACCESS[2]);
    user.Type(resources::IDC_PHONE_ID[0], "short");
    user.Type(resources::IDC_PHONE_ID[2], "also short");
    user.Type(resources::IDC_PHONE_ID[3], "x");  // no box ticked: never checked
    user.Click(IDOK);
    ASSERT_TRUE(user.IsOpen());
    EXPECT_EQ(user.Window().GetFocusId(), resources::IDC_PHONE_ID[2]);
    user.Type(resources::IDC_PHONE_ID[2], kFifteen);
    user.Click(IDOK);
    ASSERT_TRUE(user.IsOpen());
    EXPECT_EQ(user.Window().GetFocusId(), resources::IDC_PHONE_ID[0]);
    user.Type(resources::IDC_PHONE_ID[0], "7654321");
    user.Click(IDOK);
    EXPECT_FALSE(user.IsOpen());
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(settings.PhoneIMEI[3], "x");
  EXPECT_EQ(settings.PhoneIMEI[7], "xP");
}

// Only "PC access" in row 2: its flag is the sixth, the row's phone flag stays clear.
TEST_F(AccessSettings, OnlyPcAccessOfTheSecondRow) {
  PlayOk([&](ui::ScriptedUser& user) {
    ClearEveryBox(user);
    user.Click(resources::IDC_PC_ACCESS[1]);
  });
  EXPECT_TRUE(Run());
  const std::array<std::int32_t, kAccessSlots> expected = {0, 0, 0, 0, 0, 1, 0, 0};
  EXPECT_EQ(settings.AccessIMEI, expected);
  EXPECT_EQ(settings.PhoneIMEI[5], PcAccessId(consistent.PhoneIMEI[1]));
}

// "NO" disables "Advanced" and the site name, "YES" enables them again; the site name shown is
// stored either way. A dialog opened in direct mode starts with both disabled.
TEST_F(AccessSettings, NoDisablesAdvancedAndSiteNameWhichIsStillStored) {
  PlayOk([&](ui::ScriptedUser& user) {
    ui::Dialog& w = user.Window();
    EXPECT_TRUE(user.Type(resources::IDC_LOCATION, "Garage"));
    EXPECT_TRUE(user.Click(resources::IDC_ROUTER_NO));
    EXPECT_FALSE(w.Item(resources::IDC_ADVANCED).IsEnabled());
    EXPECT_FALSE(w.Item(resources::IDC_LOCATION).IsEnabled());
    EXPECT_FALSE(user.Click(resources::IDC_ADVANCED));
    EXPECT_TRUE(user.Click(resources::IDC_ROUTER_YES));
    EXPECT_TRUE(w.Item(resources::IDC_ADVANCED).IsEnabled());
    EXPECT_TRUE(w.Item(resources::IDC_LOCATION).IsEnabled());
    EXPECT_TRUE(user.Click(resources::IDC_ROUTER_NO));
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(saved, ExpectedFrom([](ServerSettings& s) {
    s.UseRouter = 0;
    s.Location = "Garage";
  }));

  PlayOk([&](ui::ScriptedUser& user) {
    EXPECT_EQ(user.Window().IsDlgButtonChecked(resources::IDC_ROUTER_NO), 1);
    EXPECT_FALSE(user.Window().Item(resources::IDC_ADVANCED).IsEnabled());
    EXPECT_FALSE(user.Window().Item(resources::IDC_LOCATION).IsEnabled());
    EXPECT_EQ(user.Window().GetDlgItemText(resources::IDC_LOCATION), "Garage");
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(settings.Location, "Garage");
}

// With no box ticked OK asks first; No keeps the dialog open with the entries, Yes stores an
// access list that lets nobody in, and its IDs are not checked.
TEST_F(AccessSettings, NoBoxTickedAsksAndOnlyYesProceeds) {
  boxes.QueueAnswer(platform::IDNO);
  boxes.QueueAnswer(platform::IDYES);
  screen.WhenModal(resources::IDD_ACCESS_SETTINGS, [&](ui::ScriptedUser& user) {
    ClearEveryBox(user);
    user.Type(resources::IDC_PHONE_ID[1], "abc");
    user.Click(IDOK);
    ASSERT_TRUE(user.IsOpen());
    EXPECT_EQ(user.Window().GetDlgItemText(resources::IDC_PHONE_ID[1]), "abc");
    EXPECT_TRUE(calls.empty());
    user.Click(IDOK);
    EXPECT_FALSE(user.IsOpen());
  });
  EXPECT_TRUE(Run());
  ASSERT_EQ(boxes.Count(), 2u);
  for (const auto& box : boxes.Shown()) {
    EXPECT_EQ(box.text, Dlg::kNoAccessWarning);
    EXPECT_EQ(box.icon, platform::MessageIcon::Warning);
    EXPECT_EQ(box.buttons, platform::MessageButtons::YesNo);
  }
  EXPECT_EQ(settings.AccessIMEI, (std::array<std::int32_t, kAccessSlots>{}));
  EXPECT_EQ(settings.PhoneIMEI[1], "abc");
  EXPECT_EQ(calls, (std::vector<std::string>{"save", "restart"}));
}

// A site name of 17 characters from the store is refused with the framework's message for 16,
// after the access list's own question; the box takes no more than 16 while the dialog is open.
TEST_F(AccessSettings, SiteNameOverSixteenCharactersFromTheStoreIsRefused) {
  settings.Location = "Seventeen chars!!";
  ASSERT_EQ(settings.Location.size(), 17u);
  screen.WhenModal(resources::IDD_ACCESS_SETTINGS, [&](ui::ScriptedUser& user) {
    ui::Dialog& w = user.Window();
    EXPECT_EQ(w.GetDlgItemText(resources::IDC_LOCATION), "Seventeen chars!!");
    EXPECT_EQ(w.Item(resources::IDC_LOCATION).GetLimitText(), Dlg::kMaxLocationLength);
    ClearEveryBox(user);
    user.Click(IDOK);
    ASSERT_TRUE(user.IsOpen());
    EXPECT_EQ(w.GetFocusId(), resources::IDC_LOCATION);
    user.Type(resources::IDC_LOCATION, "Twenty characters..!");
    EXPECT_EQ(w.GetDlgItemText(resources::IDC_LOCATION), "Twenty character");
    user.Click(IDOK);
    EXPECT_FALSE(user.IsOpen());
  });
  EXPECT_TRUE(Run());
  ASSERT_EQ(boxes.Count(), 3u);
  EXPECT_EQ(boxes.Shown()[0].text, Dlg::kNoAccessWarning);
  EXPECT_EQ(boxes.Shown()[1].text, "Please enter no more than 16 characters.");
  EXPECT_EQ(boxes.Shown()[2].text, Dlg::kNoAccessWarning);
  EXPECT_EQ(settings.Location, "Twenty character");
}

struct AdvancedCase {
  const char* name;
  bool addressesOk;  // how the relay addresses dialog ends
  bool accessOk;     // how Access Settings ends afterwards
};
void PrintTo(const AdvancedCase& c, std::ostream* out) { *out << c.name; }

class AdvancedAddresses : public AccessSettings,
                          public ::testing::WithParamInterface<AdvancedCase> {};

// "Advanced" shows the dialog's copies of the two addresses, first field first; what its OK
// returns (blank fields as 0) reaches the settings only when Access Settings ends with OK.
TEST_P(AdvancedAddresses, ReachTheSettingsOnlyOnAccessSettingsOk) {
  const AdvancedCase& c = GetParam();
  screen.WhenModal(resources::IDD_ACCESS_SETTINGS, [&](ui::ScriptedUser& user) {
    EXPECT_TRUE(user.Click(resources::IDC_ADVANCED));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(settings.RouterPrimeIP, consistent.RouterPrimeIP);
    user.Click(c.accessOk ? IDOK : IDCANCEL);
    EXPECT_FALSE(user.IsOpen());
  });
  screen.WhenModal(resources::IDD_ROUTER_ADDRESSES, [&](ui::ScriptedUser& user) {
    const ui::Dialog& w = user.Window();
    EXPECT_EQ(w.GetWindowText(), "Orvelo Router IP Addresses");
    const ui::Control::AddressFields primary = {10, 0, 0, 1};   // 0x0A000001
    const ui::Control::AddressFields second = {192, 168, 0, 1}; // 0xC0A80001
    EXPECT_EQ(w.Item(resources::IDC_PRIMARY_IP).GetAddressFields(), primary);
    EXPECT_EQ(w.Item(resources::IDC_SECONDARY_IP).GetAddressFields(), second);
    EXPECT_TRUE(user.Type(resources::IDC_PRIMARY_IP, "172.16.254.3"));
    EXPECT_TRUE(user.Type(resources::IDC_SECONDARY_IP, "192.168..7"));
    user.Click(c.addressesOk ? IDOK : IDCANCEL);
    EXPECT_FALSE(user.IsOpen());
  });
  EXPECT_EQ(Run(), c.accessOk);
  const bool taken = c.addressesOk && c.accessOk;
  EXPECT_EQ(settings.RouterPrimeIP, taken ? 0xAC10FE03u : consistent.RouterPrimeIP);
  EXPECT_EQ(settings.RouterSecondIP, taken ? 0xC0A80007u : consistent.RouterSecondIP);
}

INSTANTIATE_TEST_SUITE_P(Cases, AdvancedAddresses,
                         ::testing::Values(AdvancedCase{"BothOk", true, true},
                                           AdvancedCase{"AddressesCancelled", false, true},
                                           AdvancedCase{"AccessCancelled", true, false}),
                         [](const ::testing::TestParamInfo<AdvancedCase>& info) {
                           return std::string(info.param.name);
                         });

// The relay information: caption "Info", its four texts top to bottom, closed with OK.
TEST_F(AccessSettings, RouterInfoShowsItsFourTexts) {
  screen.WhenModal(resources::IDD_ROUTER_INFO, [&](ui::ScriptedUser& user) {
    EXPECT_EQ(user.Window().GetWindowText(), "Info");
    std::vector<std::string> texts;
    for (const auto& control : user.Window().Controls()) {
      if (control->Kind() == resources::ControlKind::Static) texts.push_back(control->GetText());
    }
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Orvelo Router enabled!");
    EXPECT_EQ(texts[1].rfind("The phone application will connect to the server via Orvelo Router.", 0), 0u);
    EXPECT_EQ(texts[2].rfind("For Symbian applications you can find the IMEI", 0), 0u);
    // The contact is what an installed program has: its manual page.
    EXPECT_EQ(texts[3], "Note: For details about Orvelo Router service please contact us at:\nman orvelo-server");
    EXPECT_EQ(user.Window().GetDefaultButton(), IDOK);
    user.Click(IDOK);
    EXPECT_FALSE(user.IsOpen());
  });
  RunRouterInfoCommand();
}

TEST(PhoneIds, TrimmingAndPcForms) {
  struct Case {
    std::string typed, trimmed, pc;
  };
  const Case cases[] = {
      {"", "", "P"},
      {"   ", "", "P"},
      {" 1234567 ", "1234567", "1234567P"},
      {"\t1234567", "\t1234567", "\t1234567P"},  // only spaces are trimmed
      {"123456789012345678", "123456789012345678", "123456789012345P"},
      {"ab cd", "ab cd", "ab cdP"},
      // The first 15 characters, not bytes: a character is never cut in half.
      {"\xc3\xa9" "23456789012345xyz", "\xc3\xa9" "23456789012345xyz", "\xc3\xa9" "23456789012345P"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimmedPhoneId(c.typed), c.trimmed) << c.typed;
    EXPECT_EQ(PcAccessId(TrimmedPhoneId(c.typed)), c.pc) << c.typed;
  }
}

}  // namespace
