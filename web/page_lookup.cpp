#include "web/page_files.h"

#include <algorithm>
#include <vector>

namespace web {

namespace {

std::string_view ContentType(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
  };
  for (const auto& [ending, type] : kTypes) {
    if (path.ends_with(ending)) return type;
  }
  return "application/octet-stream";
}

bool WithoutLogin(std::string_view path) {
  static constexpr std::string_view kOpen[] = {"/style.css", "/login.html", "/manifest.webmanifest"};
  return path.starts_with("/icon-") || std::find(std::begin(kOpen), std::end(kOpen), path) != std::end(kOpen);
}

const std::vector<PageFile>& Files() {
  static const std::vector<PageFile> files = [] {
    std::vector<PageFile> out;
    for (const EmbeddedFile& file : EmbeddedFiles()) {
      out.push_back({file.path, ContentType(file.path), file.bytes, WithoutLogin(file.path)});
    }
    return out;
  }();
  return files;
}

}  // namespace

const PageFile* FindPageFile(std::string_view path) {
  if (path == "/") path = "/index.html";
  const auto& files = Files();
  const auto found = std::find_if(files.begin(), files.end(), [&](const PageFile& f) { return f.path == path; });
  return found == files.end() ? nullptr : &*found;
}

const PageFile& LoginPage() {
  static const PageFile* login = FindPageFile("/login.html");
  return *login;
}

}  // namespace web
