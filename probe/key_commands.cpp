#include "probe/key_commands.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "keys/check_value.h"
#include "keys/key_file.h"
#include "secret/secret_buffer.h"

namespace torvadex::probe {
namespace {

constexpr size_t kLargestKeyFile = 64 * 1024;
constexpr size_t kStreamBufferBytes = 4096;
constexpr size_t kNameWidth = 27;

std::span<const uint8_t> KeyOf(const KeySet& keys, PadKey key) { return {keys.Find(key), PadKeyLength(key)}; }

// The key's line: its check value, or that it is not installed.
void ShowKey(PadKey key, const KeySet& installed, const KeySet& used, std::ostream& out) {
  std::string name(PadKeyName(key));
  name.resize(std::max(name.size(), kNameWidth), ' ');
  out << "  " << name;
  if (installed.Has(key)) {
    out << "check value " << KeyCheckValue(KeyOf(installed, key)) << "\n";
  } else if (used.Has(key)) {
    out << "not installed: this build for tests uses the public test key, check value "
        << KeyCheckValue(KeyOf(used, key)) << "\n";
  } else {
    out << "not installed\n";
  }
}

int Show(const SystemKeyStore& store, const KeySet& installed, const KeySet& used, const std::string& problem,
         std::ostream& out) {
  out << "PIN pad keys in " << store.Describe() << ":\n";
  for (const PadKey key : kPadKeys) ShowKey(key, installed, used, out);
  if (!problem.empty()) out << "The store could not be read in full: " << problem << "\n";
  const bool all = std::ranges::all_of(kPadKeys, [&](PadKey key) { return installed.Has(key); });
  return all && problem.empty() ? 0 : 1;
}

// The file's bytes, or false when it can't be read or is too large for a key file. The stream
// buffers in an area of the caller's, which wipes itself: the file holds keys.
bool ReadWhole(const std::string& file, WipedString& text, std::ostream& err) {
  SecretBuffer<kStreamBufferBytes, char> staging;
  std::ifstream in;
  in.rdbuf()->pubsetbuf(staging.data(), staging.size());
  in.open(file, std::ios::binary);
  if (!in) {
    err << "torvadex-probe: cannot read " << file << "\n";
    return false;
  }
  text.resize(kLargestKeyFile + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kLargestKeyFile) {
    err << "torvadex-probe: " << file << " is larger than a key file may be (" << kLargestKeyFile << " bytes)\n";
    return false;
  }
  return !in.bad();
}

bool SameKeys(const KeySet& a, const KeySet& b) {
  return std::ranges::all_of(kPadKeys, [&](PadKey key) {
    return a.Has(key) == b.Has(key) && (!a.Has(key) || std::ranges::equal(KeyOf(a, key), KeyOf(b, key)));
  });
}

}  // namespace

int ShowKeys(const SystemKeyStore& store, const KeyStore& used, std::ostream& out) {
  KeySet installed;
  const std::string problem = store.Read(installed);
  KeySet usedKeys;
  used.Read(usedKeys);
  return Show(store, installed, usedKeys, problem, out);
}

int ImportKeys(const std::string& file, const SystemKeyStore& store, std::ostream& out, std::ostream& err) {
  WipedString text;
  const bool read = ReadWhole(file, text, err);
  KeySet keys;
  const std::vector<std::string> problems = read ? ReadKeyFile(text, store.PublicTestKeysAllowed(), keys)
                                                 : std::vector<std::string>();
  Wipe(text);
  if (!read) return 1;
  for (const std::string& problem : problems) err << "torvadex-probe: " << file << ", " << problem << "\n";
  if (!problems.empty()) {
    err << "torvadex-probe: nothing was installed\n";
    return 1;
  }
  const SystemKeyStore::Written written = store.Replace(keys);
  if (!written.problem.empty()) {
    err << "torvadex-probe: the keys were not installed: " << written.problem << "\n";
    return 1;
  }
  KeySet installed;
  const std::string problem = store.Read(installed);
  Show(store, installed, installed, problem, out);
  if (!written.note.empty()) out << "Note: " << written.note << "\n";
  if (!problem.empty() || !SameKeys(keys, installed)) {
    err << "torvadex-probe: the store does not hold the keys just written\n";
    return 1;
  }
  return 0;
}

}  // namespace torvadex::probe
