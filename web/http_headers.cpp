#include "web/http_headers.h"

#include <algorithm>

#include "web/page_files.h"

namespace web {

namespace http = boost::beast::http;

namespace {

// A Host header fit to go into the policy: a name or address and a port, nothing else.
bool PlainHost(std::string_view host) {
  return !host.empty() && host.size() < 256 && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '[' || c == ']';
  });
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

void AddSecurityHeaders(http::fields& fields, std::string_view host, bool staticFile) {
  std::string policy = "default-src 'self'";
  // Older Safari does not count a WebSocket to the page's own host as 'self'.
  if (PlainHost(host)) policy += "; connect-src 'self' wss://" + std::string(host);
  policy += "; frame-ancestors 'none'";
  fields.set("Content-Security-Policy", policy);
  fields.set("X-Content-Type-Options", "nosniff");
  fields.set("Referrer-Policy", "no-referrer");
  fields.set(http::field::cache_control, staticFile ? "no-cache" : "no-store");
  fields.set(http::field::server, "Orvelo Server");
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string LoginPageWith(std::string_view message) {
  const PageFile& page = LoginPage();
  std::string html(reinterpret_cast<const char*>(page.bytes.data()), page.bytes.size());
  ReplaceAll(html, "<!--message-->",
             message.empty() ? std::string() : "<p class=\"message\" id=\"message\">" + EscapeHtml(message) + "</p>");
  return html;
}

std::string MessagePage(std::string_view title, std::string_view text) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<link rel=\"stylesheet\" href=\"/style.css\"><title>" +
         EscapeHtml(title) + "</title></head><body class=\"notice\"><main><h1>" + EscapeHtml(title) + "</h1><p>" +
         EscapeHtml(text) + "</p></main></body></html>\n";
}

}  // namespace web
