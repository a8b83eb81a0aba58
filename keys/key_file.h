#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "keys/key_set.h"
#include "secret/wiping_allocator.h"

namespace torvadex {

// The key file: what an administrator gives "torvadex-probe keys import", and on POSIX the store
// itself (pinpad/KEYS.md describes it for deployers). Lines end with LF or CR LF; an empty line
// or one that starts with '#' says nothing. Every other line is NAME=VALUE, with nothing around
// the '=': DEFAULT_MASTER_KEY, DEFAULT_MASTER_KEY_DOUBLE or SESSION_MASTER_KEY_TRIPLE and the
// key's characters (printable ASCII, exactly as many as the key has bytes, each the byte of its
// code), or the name with _HEX and the key's bytes in hexadecimal digits. Each key at most once,
// at least one key; without DEFAULT_MASTER_KEY_DOUBLE, the file's DEFAULT_MASTER_KEY written
// twice is that key. A leading UTF-8 byte order mark is skipped.

// Reads the file's keys into keys (emptied first) and returns nothing, or the problems, each
// with its line and the rule it breaks, never a byte of the value nor the line's text; keys then
// holds nothing. A public test key is a problem unless publicTestKeysAllowed.
std::vector<std::string> ReadKeyFile(std::string_view text, bool publicTestKeysAllowed, KeySet& keys);

// The key file that gives exactly these keys, in hexadecimal.
WipedString WriteKeyFile(const KeySet& keys);

}  // namespace torvadex
