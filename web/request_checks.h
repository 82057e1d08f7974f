// What the endpoint reads from a request before it serves it, apart from HTTP itself: the
// session cookie, a password given by HTTP Basic authentication or by the log-in form, the
// Origin of a WebSocket upgrade, and the query of the picture addresses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// The value of cookie `name` in a Cookie header ("a=1; b=2"); none when it is not there.
std::optional<std::string> CookieValue(std::string_view header, std::string_view name);

// The password of an "Authorization: Basic ..." header (the user name is ignored: the server
// has one password); none for any other header or a value that is not base64 of "user:pass".
std::optional<std::string> BasicPassword(std::string_view header);

// Field `name` of an application/x-www-form-urlencoded body, decoded ('+' is a space, %XX a
// byte); none when it is missing or badly encoded.
std::optional<std::string> FormField(std::string_view body, std::string_view name);

// True when an upgrade's Origin is the server's own: exactly "https://" followed by the Host
// the browser asked for, and that host one of the names the server's certificate holds (a
// page that another site serves, or that reached us by another name, is refused).
bool OriginIsOwn(std::string_view origin, std::string_view host, const std::vector<std::string>& names);

// The host part of a Host header: "example:8443" → "example", "[::1]:8443" → "::1".
std::string HostName(std::string_view host);

// The value of `name` in a URL's query ("/mjpeg?camera=1&size=320x240"); none when missing.
std::optional<std::string> QueryValue(std::string_view target, std::string_view name);
// The path of a request target, without its query.
std::string_view TargetPath(std::string_view target);

}  // namespace web
