// What the settings commands are run against in these tests: the scripted screen, recorded
// message boxes, a settings record whose every field differs from the defaults, and save and
// restart callbacks that log each call (a save applies the change it is handed to the record
// and keeps a copy of the result).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "shell/dialogs/settings_commands.h"
#include "tests/store/settings_samples.h"
#include "tests/support/recording_message_boxes.h"
#include "ui/scripted_renderer.h"

namespace dialogtest {

class CommandTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(screen.Unexpected().empty()) << screen.Unexpected().front();
    EXPECT_EQ(screen.PendingPlays(), 0u);
  }

  // The record as it was before the command, with `change` applied.
  template <typename Change>
  std::string Expected(Change change) const {
    ServerSettings s = original;
    change(s);
    return storetest::Describe(s);
  }
  std::string Unchanged() const { return storetest::Describe(original); }

  ui::ScriptedRenderer screen;
  testsupport::RecordingMessageBoxes boxes;
  const ServerSettings original = storetest::SampleSettings(0);
  ServerSettings settings = original;

  std::vector<std::string> calls;  // "save" and "restart", in order
  std::string saved;               // the record as the last save saw it
  SaveSettingsCallback save = [this](const SettingsChange& change) {
    change(settings);
    calls.push_back("save");
    saved = storetest::Describe(settings);
  };
  RestartServerCallback restart = [this] { calls.push_back("restart"); };
};

}  // namespace dialogtest
