// The page's files, compiled into the program: the endpoint serves no file from disk.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace web {

struct EmbeddedFile {
  std::string_view path;  // as requested: "/app.js"
  std::span<const unsigned char> bytes;
};

// Every file of the page (made at build time from web/page/).
std::span<const EmbeddedFile> EmbeddedFiles();

struct PageFile {
  std::string_view path;
  std::string_view contentType;
  std::span<const unsigned char> bytes;
  // Served without a log-in: what the log-in page itself uses, and what a browser fetches
  // without its cookie (the manifest and its icons).
  bool withoutLogin = false;
};

// The file served at `path` ("/" is the viewer's page); none for any other path.
const PageFile* FindPageFile(std::string_view path);
// The log-in page, which every page request without a session gets.
const PageFile& LoginPage();

}  // namespace web
