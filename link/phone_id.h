// Phone IDs: the form a link keeps, and the comparison the listeners make.
#pragma once

#include <string>

// A 7-character ID becomes "0000" + ID + "0000"; an 8-character ID (a PC slot's ID, a 7-character
// ID with "P" appended) becomes "0000" + its first 7 characters + "0000P"; any other stays as is.
std::string NormalisePhoneId(const std::string& configured);

// Equal after removing every '-' and ' ' from both; case-sensitive.
bool SamePhoneId(const std::string& a, const std::string& b);
