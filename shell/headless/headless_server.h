// `orvelo-server --headless`: the server core with no window and no display, for a service.
// Messages are lines on standard error; SIGTERM and SIGINT end it as "E&xit" does; SIGHUP reads
// the settings again and restarts the server, as Access Settings' OK does; under systemd it
// reports readiness and stopping, and feeds the watchdog when the unit asks for one.
#pragma once

// Call before any other thread exists. Returns the exit status: 0 after a termination request,
// kExitNotConfigured (headless_refusal.h) when the settings give it no server password, 1 when
// the settings store cannot be opened.
int RunHeadlessServer();
