// The program that `orvelo-server --headless` becomes (orvelo-server hands its process over to
// it): the server without a window, built without Qt, so no Qt module is loaded and no display
// plays a part.
#include <cstdio>
#include <cstring>

#include "shell/headless/headless_server.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--headless") != 0) {
    std::fputs("orvelo-server: this program runs 'orvelo-server --headless'; start that instead.\n", stderr);
    return 2;
  }
  return RunHeadlessServer();
}
