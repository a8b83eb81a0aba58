/*
 * Feeds registry scripts as text to ParseRegistryScript and checks either the tree it returns or
 * that it returns nothing. Describe flattens a tree into one line of text, so an accepted script
 * is compared with a single string. The accepted and the refused scripts are two tables of named
 * rows, each run through one parameterized test. The nesting limit is probed with scripts built in
 * code, since they are too deep to write out.
 */
#include "server/registry_script_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvadex {
namespace {

// One line per script: keys as [modifier]name='default'(values){subkeys}, blocks separated by |.
std::string Describe(const ScriptKey& key) {
  // Recurses once per level of subkeys. Names and data are copied without escaping, so the
  // expected text shows an apostrophe exactly as the parser stored it.
  std::string text;
  if (key.modifier == KeyModifier::kNoRemove) text += "NoRemove ";
  if (key.modifier == KeyModifier::kForceRemove) text += "ForceRemove ";
  text += key.name;
  // An absent default and an empty one must stay apart: "A" gives A; while "A = s ''" gives A='';.
  if (key.defaultValue) text += "='" + *key.defaultValue + "'";
  if (!key.values.empty()) {
    text += "(";
    for (const ScriptValue& value : key.values) text += value.name + "='" + value.data + "';";
    text += ")";
  }
  if (!key.subkeys.empty()) {
    text += "{";
    // The semicolon after a key comes from whoever lists it, so B with the subkey C reads
    // B{C='c';} here and gets its own semicolon one level up.
    for (const ScriptKey& subkey : key.subkeys) text += Describe(subkey) + ";";
    text += "}";
  }
  return text;
}

std::string Describe(const RegistryScript& script) {
  std::string text;
  for (const ScriptBlock& block : script.blocks) {
    // The bar is written only once there is text before it, so an empty block and an empty script
    // both come out as "".
    if (!text.empty()) text += "|";
    for (const ScriptKey& key : block.keys) text += Describe(key) + ";";
  }
  return text;
}

// The variable's name is given without percent signs; a script refers to it as %MODULE%.
const std::vector<ScriptVariable> kModulePath = {{"MODULE", "C:\\PROGRA~1\\TORVADEX.DLL"}};

// One accepted script, the variables it may use, and the text that Describe must give for its
// tree.
struct ParseCase {
  const char* name;
  const char* script;
  std::vector<ScriptVariable> variables;
  const char* tree;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in place of the
// struct's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParsesScript : public testing::TestWithParam<ParseCase> {};

TEST_P(ParsesScript, IntoTree) {
  const ParseCase& c = GetParam();
  const std::optional<RegistryScript> script = ParseRegistryScript(c.script, c.variables);
  // Stops the test here, because the next line dereferences the optional.
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(Describe(*script), c.tree);
}

// The two module path rows with an apostrophe and a percent sign fix the order of work: a
// variable's text goes in after quotes and percent signs are read. C:\100%MODULE% therefore stays
// as it is and is not expanded again. GoogleTest needs the row names to be unique and free of
// blanks and punctuation, as they become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ParsesScript,
    testing::Values(
        ParseCase{"KeyWithDefault", "HKCR { Key = s 'text' }", {}, "Key='text';"},
        ParseCase{"NestedKeysAndValues",
                  "HKCR\r\n{\r\n\tA = s 'a'\r\n\t{\r\n\t\tval V = s 'v'\r\n\t\tB\r\n\t\t{\r\n\t\t\tC = s 'c'\r\n\t\t}\r\n\t}\r\n}\r\n",
                  {}, "A='a'(V='v';){B{C='c';};};"},
        ParseCase{"KeywordsIgnoreCase", "hkcr { noremove A { VAL x = S 'y' } FORCEREMOVE B }", {},
                  "NoRemove A(x='y';);ForceRemove B;"},
        ParseCase{"LongRootName", "HKEY_CLASSES_ROOT { A }", {}, "A;"},
        ParseCase{"BracedGuidIsAKeyName", "HKCR { {6B3E91D4-27A0-4C58-9E13-5D7A20C4F816} = s 'x' }", {},
                  "{6B3E91D4-27A0-4C58-9E13-5D7A20C4F816}='x';"},
        ParseCase{"QuotedKeyName", "HKCR { 'Key with spaces' = s 'x' }", {}, "Key with spaces='x';"},
        ParseCase{"DoubledApostrophe", "HKCR { A = s 'it''s ''quoted''' }", {}, "A='it's 'quoted'';"},
        ParseCase{"EmptyString", "HKCR { A = s '' }", {}, "A='';"},
        ParseCase{"ModuleReplaced", "HKCR { InprocServer32 = s '%MODULE%' }", kModulePath,
                  "InprocServer32='C:\\PROGRA~1\\TORVADEX.DLL';"},
        ParseCase{"ModuleNameIgnoresCase", "HKCR { A = s '\"%module%\" /x' }", kModulePath,
                  "A='\"C:\\PROGRA~1\\TORVADEX.DLL\" /x';"},
        ParseCase{"ApostropheInModulePathKept", "HKCR { A = s '%MODULE%' }", {{"MODULE", "C:\\it's\\a''b.dll"}},
                  "A='C:\\it's\\a''b.dll';"},
        ParseCase{"PercentInModulePathNotExpandedAgain", "HKCR { A = s '%MODULE%' }", {{"MODULE", "C:\\100%MODULE%"}},
                  "A='C:\\100%MODULE%';"},
        ParseCase{"DoubledPercent", "HKCR { A = s '100%%' }", {}, "A='100%';"},
        ParseCase{"PercentOutsideQuotesIsPlainText", "HKCR { %MODULE% }", {}, "%MODULE%;"},
        ParseCase{"TwoBlocks", "HKCR { A } HKCR { B }", {}, "A;|B;"},
        ParseCase{"EmptyBlock", "HKCR { }", {}, ""},
        ParseCase{"EmptyText", " \r\n\t", {}, ""}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

struct RejectCase {
  const char* name;
  const char* script;
};

void PrintTo(const RejectCase& c, std::ostream* out) { *out << c.name; }

class RejectsScript : public testing::TestWithParam<RejectCase> {};

TEST_P(RejectsScript, AsInvalid) {
  // MODULE is defined for each row, so '%MODULE' is refused for its missing percent sign and
  // '%FOLDER%' for its unknown name.
  EXPECT_FALSE(ParseRegistryScript(GetParam().script, kModulePath).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RejectsScript,
    testing::Values(RejectCase{"UnterminatedString", "HKCR { A = s 'text }"},
                    RejectCase{"UnknownVariable", "HKCR { A = s '%FOLDER%' }"},
                    RejectCase{"UnterminatedVariable", "HKCR { A = s '%MODULE' }"},
                    RejectCase{"MissingClosingBrace", "HKCR { A { B }"},
                    RejectCase{"StrayClosingBrace", "HKCR { A } }"},
                    RejectCase{"ValueAtRootLevel", "HKCR { val A = s 'x' }"},
                    RejectCase{"ValueWithoutData", "HKCR { A { val B } }"},
                    RejectCase{"OtherValueType", "HKCR { A = d '1' }"},
                    RejectCase{"UnquotedData", "HKCR { A = s text }"},
                    RejectCase{"MissingData", "HKCR { A = s }"},
                    RejectCase{"OtherRootKey", "HKLM { A }"},
                    RejectCase{"RootWithoutBlock", "HKCR A"},
                    RejectCase{"KeyWithoutName", "HKCR { NoRemove { } }"},
                    RejectCase{"AssignmentWithoutName", "HKCR { = s 'x' }"}),
    [](const testing::TestParamInfo<RejectCase>& info) { return info.param.name; });

// Keys nested `depth` deep under the root, each one level below the one before.
std::string NestedScript(int depth) {
  std::string script = "HKCR {";
  for (int level = 0; level < depth; ++level) script += " K {";
  // Runs once more than the loop above, to close the root's own brace: depth 2 gives "HKCR { K { K
  // { } } }".
  for (int level = 0; level <= depth; ++level) script += " }";
  return script;
}

int DepthOf(const std::vector<ScriptKey>& keys) {
  int depth = 0;
  // Following the first key is enough, as NestedScript puts one key on each level. The walk is a
  // loop and ends at the first empty list.
  for (const std::vector<ScriptKey>* level = &keys; !level->empty(); level = &level->front().subkeys) ++depth;
  return depth;
}

// The parser and the registrar recurse once per level: a script nested deep enough to exhaust
// the stack is refused like any other invalid script, and the registration fails with it.
TEST(RegistryScriptDepth, DeepestAcceptedNestingParsesAndDeeperIsRefused) {
  // 64 is the last depth accepted and 65 the first refused, so a change of the limit in either
  // direction fails here.
  const std::optional<RegistryScript> deepest = ParseRegistryScript(NestedScript(64), kModulePath);
  ASSERT_TRUE(deepest.has_value());
  ASSERT_EQ(deepest->blocks.size(), 1u);
  EXPECT_EQ(DepthOf(deepest->blocks[0].keys), 64);
  for (int depth : {65, 4000, 200000}) {
    EXPECT_FALSE(ParseRegistryScript(NestedScript(depth), kModulePath).has_value()) << depth;
  }
}

}  // namespace
}  // namespace torvadex
