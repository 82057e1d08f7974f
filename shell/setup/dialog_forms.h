// The dialogs played in the terminal. Each dialog the set-up opens has a form: the questions
// asked for its controls, in order, each showing the control's value as its default and
// setting the control from the answer as the user would. Then OK is pressed, and the dialog's
// own checks decide: a refusal shows the dialog's own text (a message box) and the questions
// are asked again from the control the dialog points at. A question whose control is disabled
// is not asked, as the user could not reach it.
#pragma once

#include "shell/setup/terminal.h"
#include "ui/dialog.h"

// Plays the open modal `dialog` until it has ended. A dialog without a form shows its texts and
// ends as OK when OK is its only button, otherwise as Cancel. Once the input has ended every
// dialog ends as Cancel.
void PlayInTerminal(ui::Dialog& dialog, Terminal& terminal);
