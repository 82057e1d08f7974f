// Pieces of the relay's event lines. Texts that come from the network are made printable, so a
// peer cannot break a line or forge one.
#pragma once

#include <cstdint>
#include <string>

// Control and non-ASCII bytes become \xNN, and a backslash becomes \\.
std::string Printable(const std::string& text);
// Printable, in double quotes (a double quote inside becomes \").
std::string Quoted(const std::string& text);
// Printable, and quoted when it is empty or holds a blank or a double quote, so it reads as one
// word of the line.
std::string Word(const std::string& text);
// "a.b.c.d:port".
std::string Endpoint(std::uint32_t address, std::uint16_t port);
// The remote end of a connected socket, as Endpoint gives it; "?" when unknown.
std::string RemoteEndpoint(int fd);
