// A network namespace of the test's own, with only loopback up: the server under test binds
// 127.0.0.1 there, fixed ports are free, and nothing reaches the machine's other addresses.
#pragma once

#include <string>

namespace e2e {

// Moves the calling process into a new network namespace and brings loopback up; the programs
// it starts afterwards share that namespace. False, with the reason, when that is not allowed.
bool EnterPrivateNetwork(std::string& why);

// Gives loopback one more address of 127.0.0.0/8 (such as "127.0.0.2"), so a client connecting
// to it is seen coming from it: a second client address in the same namespace.
bool AddLoopbackAddress(const std::string& address, std::string& why);

}  // namespace e2e
