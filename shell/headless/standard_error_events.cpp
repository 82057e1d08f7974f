#include "shell/headless/standard_error_events.h"

void StandardErrorEvents::Message(const platform::MessageBoxRequest& message) {
  // No toolkit is installed without a window: the current service is the standard-error one.
  platform::CurrentMessageBoxes().Show(message);
}
