// A client's identification read as its bytes arrive, one at a time: the lead byte, then the
// phone ID and three further texts, each a text token (length byte, text, closing byte). It
// takes no byte beyond the identification, so what follows stays for the link thread.
#pragma once

#include <cstdint>
#include <string>

class IdentificationReader {
 public:
  // Takes the next byte of the connection; true once the identification is complete.
  bool Take(std::uint8_t byte);
  bool Complete() const { return field_ == kFields; }
  const std::string& PhoneId() const { return phoneId_; }

 private:
  enum class Part { Length, Text, Closing };
  static constexpr int kPhoneIdField = 1;
  static constexpr int kFields = 5;  // the lead byte and four texts

  int field_ = 0;
  Part part_ = Part::Length;
  std::uint8_t left_ = 0;
  std::string phoneId_;
};
