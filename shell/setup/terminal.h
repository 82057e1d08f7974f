// The terminal the set-up talks to: questions written to one descriptor, answers read as lines
// from another. Answers that are secrets are not shown while typed.
#pragma once

#include <optional>
#include <string>

class Terminal {
 public:
  Terminal(int in, int out) : in_(in), out_(out) {}

  void Write(const std::string& text);
  // The next line typed, without its line end; nullopt once the input has ended (Ctrl+D, a
  // closed pipe), and from then on.
  std::optional<std::string> ReadLine();
  // Writes `prompt` and reads the answer with the terminal's echo off (when the input is a
  // terminal). The echo goes off before the prompt shows, so nothing typed after it is seen.
  std::optional<std::string> ReadSecretLine(const std::string& prompt);
  bool Ended() const { return ended_; }

 private:
  int in_;
  int out_;
  bool ended_ = false;
};
