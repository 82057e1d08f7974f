#include "link/identification_reader.h"

bool IdentificationReader::Take(std::uint8_t byte) {
  if (Complete()) return true;
  if (field_ == 0) {
    field_ = 1;  // the lead byte, ignored
    return false;
  }
  switch (part_) {
    case Part::Length:
      left_ = byte;
      part_ = left_ == 0 ? Part::Closing : Part::Text;
      break;
    case Part::Text:
      if (field_ == kPhoneIdField) phoneId_.push_back(static_cast<char>(byte));
      if (--left_ == 0) part_ = Part::Closing;
      break;
    case Part::Closing:  // its value is ignored
      part_ = Part::Length;
      ++field_;
      break;
  }
  return Complete();
}
