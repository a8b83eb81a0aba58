/*
 * Turns registration script text into a tree of keys and values in two passes. The Tokenizer
 * splits the whole text into words and quoted strings, resolving doubled quotes and variables on
 * the way; the Parser then consumes that list by recursive descent, with Entries and Key calling
 * each other once per nesting level. Both only move forward, and any error ends the parse with no
 * result, so callers never see a partial script.
 */
#include "server/registry_script_parser.h"

#include <string>
#include <utility>
#include <vector>

#include "base/ascii_case.h"

namespace torvadex {
namespace {

constexpr char kQuote = '\'';
constexpr char kVariableMark = '%';
constexpr std::string_view kOpenBlock = "{";
constexpr std::string_view kCloseBlock = "}";
constexpr std::string_view kAssign = "=";
constexpr std::string_view kStringType = "s";
constexpr std::string_view kValueKeyword = "val";
constexpr std::string_view kNoRemove = "NoRemove";
constexpr std::string_view kForceRemove = "ForceRemove";
constexpr std::string_view kRootNames[] = {"HKCR", "HKEY_CLASSES_ROOT"};
// Keys nest far less than this in any registration script; the parser and the registrar recurse
// once per level, so a deeper script is refused rather than allowed to exhaust the stack.
constexpr int kMaxKeyDepth = 64;

// The quoted flag is kept because it decides meaning: a quoted '{' or 'val' is plain text, an
// unquoted one is syntax.
struct Token {
  bool quoted = false;
  std::string text;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

class Tokenizer {
 public:
  Tokenizer(std::string_view text, std::span<const ScriptVariable> variables)
      : text_(text), variables_(variables) {}

  std::optional<std::vector<Token>> Run() {
    std::vector<Token> tokens;
    while (at_ < text_.size()) {
      if (IsSpace(text_[at_])) {
        ++at_;
      } else if (text_[at_] == kQuote) {
        Token token{true, {}};
        if (!QuotedText(token.text)) return std::nullopt;
        tokens.push_back(std::move(token));
      } else {
        // A word runs to the next white space, so braces and = need space around them, and an
        // apostrophe or percent sign inside a word is ordinary text.
        const size_t start = at_;
        while (at_ < text_.size() && !IsSpace(text_[at_])) ++at_;
        tokens.push_back({false, std::string(text_.substr(start, at_ - start))});
      }
    }
    return tokens;
  }

 private:
  // Reads from the opening apostrophe to the closing one.
  bool QuotedText(std::string& out) {
    ++at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == kQuote) {
        // Two apostrophes in a row are text and one alone ends the string: 'it''s' yields it's.
        // The pair has to be looked for first, or the string would end early.
        if (at_ + 1 < text_.size() && text_[at_ + 1] == kQuote) {
          out += kQuote;
          at_ += 2;
          continue;
        }
        ++at_;
        return true;
      }
      if (c == kVariableMark) {
        if (!Variable(out)) return false;
        continue;
      }
      out += c;
      ++at_;
    }
    return false;
  }

  // Starts at the opening percent sign and leaves at_ behind the closing one. With %MODULE% at
  // position 0 the closing mark is found at 7, the name is the 6 characters from 1, and at_
  // becomes 8.
  bool Variable(std::string& out) {
    const size_t end = text_.find(kVariableMark, at_ + 1);
    if (end == std::string_view::npos) return false;
    const std::string_view name = text_.substr(at_ + 1, end - at_ - 1);
    at_ = end + 1;
    if (name.empty()) {
      out += kVariableMark;
      return true;
    }
    for (const ScriptVariable& variable : variables_) {
      if (EqualsIgnoringCase(variable.name, name)) {
        // The value goes in unscanned, so an apostrophe or percent sign in a module path can't end
        // the string or start another variable.
        out += variable.value;
        return true;
      }
    }
    return false;
  }

  std::string_view text_;
  std::span<const ScriptVariable> variables_;
  size_t at_ = 0;
};

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  std::optional<RegistryScript> Script() {
    RegistryScript script;
    // Text without tokens skips the loop and gives a valid script with no blocks.
    while (at_ < tokens_.size()) {
      if (!RootName() || !TakeWord(kOpenBlock)) return std::nullopt;
      ScriptBlock block;
      if (!Entries(block.keys, nullptr, 1)) return std::nullopt;
      script.blocks.push_back(std::move(block));
    }
    return script;
  }

 private:
  bool NextIsWord(std::string_view word) const {
    return at_ < tokens_.size() && !tokens_[at_].quoted && EqualsIgnoringCase(tokens_[at_].text, word);
  }

  bool TakeWord(std::string_view word) {
    if (!NextIsWord(word)) return false;
    ++at_;
    return true;
  }

  bool RootName() {
    for (std::string_view root : kRootNames) {
      if (TakeWord(root)) return true;
    }
    return false;
  }

  // Takes any token as a name except an unquoted brace or =, which would mean that the name is
  // missing.
  std::optional<std::string> Name() {
    if (at_ >= tokens_.size() || NextIsWord(kOpenBlock) || NextIsWord(kCloseBlock) || NextIsWord(kAssign)) {
      return std::nullopt;
    }
    return tokens_[at_++].text;
  }

  // "= s 'text'"
  std::optional<std::string> StringAssignment() {
    if (!TakeWord(kAssign) || !TakeWord(kStringType) || at_ >= tokens_.size() || !tokens_[at_].quoted) {
      return std::nullopt;
    }
    return tokens_[at_++].text;
  }

  // The entries of a block up to and including its closing brace. Values are allowed only where
  // the block belongs to a key. depth counts the keys of this block: 1 right under the root.
  bool Entries(std::vector<ScriptKey>& keys, std::vector<ScriptValue>* values, int depth) {
    while (at_ < tokens_.size()) {
      if (TakeWord(kCloseBlock)) return true;
      if (TakeWord(kValueKeyword)) {
        if (values == nullptr || !Value(*values)) return false;
      } else if (!Key(keys, depth)) {
        return false;
      }
    }
    return false;
  }

  bool Value(std::vector<ScriptValue>& values) {
    std::optional<std::string> name = Name();
    if (!name) return false;
    std::optional<std::string> data = StringAssignment();
    if (!data) return false;
    values.push_back({std::move(*name), std::move(*data)});
    return true;
  }

  bool Key(std::vector<ScriptKey>& keys, int depth) {
    // Checked before the recursion below: a key at depth 64 is accepted, while one inside it
    // arrives with depth 65 and is refused.
    if (depth > kMaxKeyDepth) return false;
    ScriptKey key;
    // The modifier is looked for before the name, so a key that is really called NoRemove has to
    // be quoted.
    if (TakeWord(kNoRemove)) {
      key.modifier = KeyModifier::kNoRemove;
    } else if (TakeWord(kForceRemove)) {
      key.modifier = KeyModifier::kForceRemove;
    }
    std::optional<std::string> name = Name();
    if (!name) return false;
    key.name = std::move(*name);
    if (NextIsWord(kAssign)) {
      key.defaultValue = StringAssignment();
      if (!key.defaultValue) return false;
    }
    // Without an opening brace the key is a leaf, and the next token belongs to the enclosing
    // block.
    if (TakeWord(kOpenBlock) && !Entries(key.subkeys, &key.values, depth + 1)) return false;
    keys.push_back(std::move(key));
    return true;
  }

  std::vector<Token> tokens_;
  size_t at_ = 0;
};

}  // namespace

std::optional<RegistryScript> ParseRegistryScript(std::string_view text,
                                                  std::span<const ScriptVariable> variables) {
  std::optional<std::vector<Token>> tokens = Tokenizer(text, variables).Run();
  if (!tokens) return std::nullopt;
  return Parser(std::move(*tokens)).Script();
}

}  // namespace torvadex
