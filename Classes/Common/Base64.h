#pragma once
// Base64 with the standard alphabet, without '=' padding: a last group of one or two bytes gives
// two or three characters.
#include <string>

std::string Base64Encode(const unsigned char* data, int length);
