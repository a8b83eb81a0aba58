#pragma once

#include <ostream>
#include <string>

#include "keys/key_store.h"
#include "keys/system_key_store.h"

namespace torvadex::probe {

// torvadex-probe keys: a line for each key with its check value as the store holds it, or that
// it is not installed (and, where the products' store stands in for it, as a build for tests
// does with its public test key, that key's check value), and why the store could not be read.
// Never a byte of a key. 0 when every key is installed, 1 otherwise.
int ShowKeys(const SystemKeyStore& store, const KeyStore& used, std::ostream& out);

// torvadex-probe keys import <file>: the file's keys replace the store's, when the file is a
// key file with no problem (key_file.h; a public test key only where the store allows one); then
// what the store holds, as ShowKeys shows it. The file's contents are never shown: a problem
// names its line and rule. 0 when the store holds the file's keys, 1 otherwise.
int ImportKeys(const std::string& file, const SystemKeyStore& store, std::ostream& out, std::ostream& err);

}  // namespace torvadex::probe
