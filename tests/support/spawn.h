// Starting a program and waiting for its end, shared by the tests' child-process helpers.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Starts `program` with `arguments`, its standard output on `outFd` and its standard error on
// `errFd`, with `environment` entries (NAME=VALUE) added to the test's own, and its standard
// input on `inFd` (the test's own when -1). -1 when it cannot start.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, int outFd,
            int errFd, const std::vector<std::string>& environment = {}, int inFd = -1);

// The wait status once `pid` has ended within the time-out.
std::optional<int> WaitForExit(pid_t pid, int timeoutMs);

// Kills `pid` and collects it.
void KillAndReap(pid_t pid);

}  // namespace testsupport
