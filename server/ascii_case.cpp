/*
 * Folds A to Z byte by byte without the locale, so UTF-8 bytes above 127 stay as they are.
 */
#include "server/ascii_case.h"

#include <algorithm>

namespace torvadex {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoringCase(std::string_view left, std::string_view right) {
  return std::ranges::equal(left, right, [](char l, char r) { return Lower(l) == Lower(r); });
}

}  // namespace torvadex
