// The headers every response of the endpoint carries, and the texts of its small pages.
#pragma once

#include <boost/beast/http/fields.hpp>

#include <string>
#include <string_view>

namespace web {

// Content-Security-Policy (the page's own files only; its WebSocket at the host the browser
// asked for), X-Content-Type-Options, Referrer-Policy, and Cache-Control: no-store on everything
// but the page's static files.
void AddSecurityHeaders(boost::beast::http::fields& fields, std::string_view host, bool staticFile);

// Text safe inside HTML.
std::string EscapeHtml(std::string_view text);

// The log-in page with `message` (plain text; empty for none) shown above the form.
std::string LoginPageWith(std::string_view message);

// A small page of our own with a title and a line of text.
std::string MessagePage(std::string_view title, std::string_view text);

}  // namespace web
