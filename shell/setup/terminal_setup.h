// `orvelo-server --setup`: the server configured in a terminal, for a machine without a screen.
// The dialogs a user would go through run as they are, each played in the terminal: the server
// password, the relay information and Access Settings (as on a first start), the IP camera
// list, DVR Settings and the Web Viewer. Each step saves as its dialog does; a second run starts
// from what the first stored.
#pragma once

// Reads answers from `in` and writes questions to `out`. The exit status: 0 when every step
// was gone through and saved, 1 when the input ended first or a save failed.
int RunTerminalSetup(int in, int out);
