/*
 * Applies registration scripts to a registry held in memory and compares whole snapshots of it, so
 * an entry too many fails a test just as a missing one does. A script's text is parsed with MODULE
 * set to a fixed path, then applied to register or to unregister. The first tests run the
 * component's own script: repeated, beside keys of other software, and with chosen changes
 * refused, where a failed registration must leave none of its keys behind. The last ones use short
 * scripts, each for one rule of removal.
 */
#include "server/registrar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "server/memory_registry.h"
#include "server/registry_script_parser.h"

namespace torvadex {
namespace {

using Contents = MemoryRegistry::Contents;

constexpr char kModule[] = "C:\\PROGRA~1\\TORVA~1\\TORVADEX.DLL";
constexpr char kClassKey[] = "CLSID\\{6B3E91D4-27A0-4C58-9E13-5D7A20C4F816}";
constexpr char kClassId[] = "{6B3E91D4-27A0-4C58-9E13-5D7A20C4F816}";
constexpr char kOtherClassKey[] = "CLSID\\{00000000-1111-2222-3333-444444444444}";

// Binary mode keeps the line ends as the file has them. A file that cannot be opened gives an
// empty string, with no error raised here.
std::string ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

RegistryScript Parse(const std::string& text) {
  const ScriptVariable variables[] = {{"MODULE", kModule}};
  std::optional<RegistryScript> script = ParseRegistryScript(text, variables);
  // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A script that does
  // not parse is reported with its text, and an empty script takes its place.
  EXPECT_TRUE(script.has_value()) << text;
  return script.value_or(RegistryScript{});
}

// What the component's script writes into an empty registry.
Contents Registered() {
  const std::string classKey = kClassKey;
  // An empty value name stands for a key's default value. CLSID is listed without values: it
  // exists as the parent of the class key.
  return {
      {"Torvadex.vadex.1", {{"", "vadex Class"}}},
      {"Torvadex.vadex.1\\CLSID", {{"", kClassId}}},
      {"Torvadex.vadex", {{"", "vadex Class"}}},
      {"Torvadex.vadex\\CLSID", {{"", kClassId}}},
      {"CLSID", {}},
      {classKey, {{"", "vadex Class"}}},
      {classKey + "\\ProgID", {{"", "Torvadex.vadex.1"}}},
      {classKey + "\\VersionIndependentProgID", {{"", "Torvadex.vadex"}}},
      {classKey + "\\InprocServer32", {{"", kModule}, {"ThreadingModel", "both"}}},
  };
}

// A registry that other software has written to as well: another class and an unrelated key.
void AddNeighbours(MemoryRegistry& registry) {
  // This also brings in CLSID, the parent that both classes share, so removing the component's
  // class must not take that key away.
  registry.CreateKey(kOtherClassKey);
  registry.SetString(kOtherClassKey, "", "Other Class");
  registry.CreateKey("Unrelated\\Child");
  registry.SetString("Unrelated", "Name", "data");
}

// The component's own registration script, as the module carries it.
class ComponentScript : public testing::Test {
 protected:
  // Read and parsed anew for each test, next to a registry that starts empty.
  RegistryScript script_ = Parse(ReadFile(TORVADEX_REGISTRATION_SCRIPT));
  MemoryRegistry registry_;
};

TEST_F(ComponentScript, RegistersExactlyTheEntriesOfTheClass) {
  ASSERT_TRUE(ApplyRegistryScript(script_, registry_, RegistrarMode::kRegister));
  EXPECT_EQ(registry_.Snapshot(), Registered());
}

TEST_F(ComponentScript, RegisteringAgainGivesTheSameEntriesAndDropsWhatAnEarlierOneLeft) {
  ASSERT_TRUE(ApplyRegistryScript(script_, registry_, RegistrarMode::kRegister));
  // Leftovers of three kinds: a subkey with a child, a named value and an outdated default value.
  // Writing the script's values over them would cure just the last, so the old class key has to be
  // cleared first.
  registry_.CreateKey(std::string(kClassKey) + "\\Stray\\Deeper");
  registry_.SetString(kClassKey, "Stale", "old");
  registry_.SetString(std::string(kClassKey) + "\\InprocServer32", "", "D:\\OLD\\TORVADEX.DLL");

  ASSERT_TRUE(ApplyRegistryScript(script_, registry_, RegistrarMode::kRegister));
  EXPECT_EQ(registry_.Snapshot(), Registered());
}

TEST_F(ComponentScript, RegistrationLeavesOtherKeysAlone) {
  AddNeighbours(registry_);
  const Contents before = registry_.Snapshot();
  ASSERT_TRUE(ApplyRegistryScript(script_, registry_, RegistrarMode::kRegister));

  Contents expected = Registered();
  // insert skips a path that is already there. CLSID is in both sets, without values in either, so
  // nothing is lost.
  expected.insert(before.begin(), before.end());
  EXPECT_EQ(registry_.Snapshot(), expected);
}

TEST_F(ComponentScript, RemovalTakesEveryKeyOfTheClassButKeepsTheSharedClassesKey) {
  AddNeighbours(registry_);
  const Contents before = registry_.Snapshot();
  ASSERT_TRUE(ApplyRegistryScript(script_, registry_, RegistrarMode::kRegister));
  // Keys the script does not name. They must go as well, so removal has to take whole trees and
  // not just undo the script's own lines.
  registry_.CreateKey("Torvadex.vadex.1\\Extra");
  registry_.CreateKey(std::string(kClassKey) + "\\Stray");

  EXPECT_TRUE(ApplyRegistryScript(script_, registry_, RegistrarMode::kUnregister));
  EXPECT_EQ(registry_.Snapshot(), before);
}

TEST_F(ComponentScript, RemovalFromAnEmptyRegistrySucceedsAndWritesNothing) {
  EXPECT_TRUE(ApplyRegistryScript(script_, registry_, RegistrarMode::kUnregister));
  EXPECT_EQ(registry_.Snapshot(), Contents{});
}

TEST_F(ComponentScript, RemovalGoesOnPastAKeyItMayNotDelete) {
  ASSERT_TRUE(ApplyRegistryScript(script_, registry_, RegistrarMode::kRegister));
  // The refusal covers this key and what lies below it. Torvadex.vadex.1 merely begins with the
  // same letters and is a sibling, so it can still be deleted.
  registry_.RefuseChangesBelow("Torvadex.vadex");

  EXPECT_FALSE(ApplyRegistryScript(script_, registry_, RegistrarMode::kUnregister));
  const Contents left = registry_.Snapshot();
  EXPECT_TRUE(left.contains("Torvadex.vadex"));
  EXPECT_FALSE(left.contains("Torvadex.vadex.1"));
  EXPECT_FALSE(left.contains(kClassKey));
}

TEST_F(ComponentScript, FailedRegistrationAlsoTakesAwayAnEarlierOne) {
  AddNeighbours(registry_);
  const Contents before = registry_.Snapshot();
  ASSERT_TRUE(ApplyRegistryScript(script_, registry_, RegistrarMode::kRegister));
  // Refused after a complete registration is in place. When the second run fails, the first is not
  // restored: the snapshot must equal the one taken before both.
  registry_.RefuseValue(std::string(kClassKey) + "\\InprocServer32", "ThreadingModel");

  EXPECT_FALSE(ApplyRegistryScript(script_, registry_, RegistrarMode::kRegister));
  EXPECT_EQ(registry_.Snapshot(), before);
}

// A registry change refused in the middle of registration.
struct RefusalCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  const char* key;
  const char* value;  // null: every change at or below the key is refused
};

// GoogleTest finds this by argument-dependent lookup and shows the name in its messages; without
// it the struct would appear as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds just the parameter. TestWithParam would bring in testing::Test a second
// time, since ComponentScript already derives from it.
class RegistrationRollsBack : public ComponentScript, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RegistrationRollsBack, LeavingNoneOfTheScriptsKeys) {
  AddNeighbours(registry_);
  const Contents before = registry_.Snapshot();
  const RefusalCase& c = GetParam();
  // Null and empty differ here: "" names the default value and so goes to RefuseValue, as in the
  // FirstDefaultValue case.
  if (c.value == nullptr) {
    registry_.RefuseChangesBelow(c.key);
  } else {
    registry_.RefuseValue(c.key, c.value);
  }

  EXPECT_FALSE(ApplyRegistryScript(script_, registry_, RegistrarMode::kRegister));
  EXPECT_EQ(registry_.Snapshot(), before);
}

// The refusals strike at different depths, from the very first change to a value of the server
// key. However much was written by then, the same snapshot must remain.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RegistrationRollsBack,
    testing::Values(RefusalCase{"WholeRegistry", "", nullptr},
                    RefusalCase{"FirstDefaultValue", "Torvadex.vadex.1", ""},
                    RefusalCase{"SecondProgIdSubkey", "Torvadex.vadex\\CLSID", nullptr},
                    RefusalCase{"ClassKey", kClassKey, nullptr},
                    RefusalCase{"ServerKey", "CLSID\\{6B3E91D4-27A0-4C58-9E13-5D7A20C4F816}\\InprocServer32", nullptr},
                    RefusalCase{"ThreadingModel", "CLSID\\{6B3E91D4-27A0-4C58-9E13-5D7A20C4F816}\\InprocServer32",
                                "ThreadingModel"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The removal rules on scripts of their own.
struct RemovalCase {
  const char* name;
  const char* script;
  Contents before;
  Contents after;
};

void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.name; }

class Removal : public testing::TestWithParam<RemovalCase> {};

TEST_P(Removal, KeepsWhatTheRulesKeep) {
  const RemovalCase& c = GetParam();
  MemoryRegistry registry;
  for (const auto& [path, values] : c.before) {
    // The key is created before its values are looked at, because an entry without values, such as
    // Z, must exist too.
    registry.CreateKey(path);
    for (const auto& [name, data] : values) registry.SetString(path, name, data);
  }
  // True is expected in all these cases: a key that a rule keeps, or one that is not there, is no
  // failure.
  EXPECT_TRUE(ApplyRegistryScript(Parse(c.script), registry, RegistrarMode::kUnregister));
  EXPECT_EQ(registry.Snapshot(), c.after);
}

// A key marked NoRemove stays, but the values and subkeys the script names in it go: V is deleted
// while W, which the script does not mention, is kept. A key called CLSID is treated as if it were
// marked, in any letter case: clsid keeps its default value and loses just Child. In
// MissingKeysArePassedOver, the absent A does not stop D from being removed.
INSTANTIATE_TEST_SUITE_P(
    Rules, Removal,
    testing::Values(
        RemovalCase{"KeyGoesWithEverythingBelow",
                    "HKCR { A = s 'a' }",
                    {{"A", {{"", "a"}, {"Other", "o"}}}, {"A\\B", {}}, {"A\\B\\C", {}}, {"Z", {}}},
                    {{"Z", {}}}},
        RemovalCase{"NoRemoveKeyStaysButItsSubkeysGo",
                    "HKCR { NoRemove A { B } }",
                    {{"A", {}}, {"A\\B", {}}, {"A\\Kept", {}}},
                    {{"A", {}}, {"A\\Kept", {}}}},
        RemovalCase{"NamedValuesOfAKeptKeyGo",
                    "HKCR { NoRemove A { val V = s 'v' } }",
                    {{"A", {{"V", "v"}, {"W", "w"}}}},
                    {{"A", {{"W", "w"}}}}},
        RemovalCase{"KeyNamedClsidNeverGoesWhole",
                    "HKCR { NoRemove Parent { clsid = s 'x' { Child } } }",
                    {{"Parent", {}}, {"Parent\\CLSID", {{"", "x"}}}, {"Parent\\CLSID\\Child", {}}},
                    {{"Parent", {}}, {"Parent\\CLSID", {{"", "x"}}}}},
        RemovalCase{"MissingKeysArePassedOver",
                    "HKCR { A { B { C } } D }",
                    {{"D", {}}},
                    {}},
        RemovalCase{"NamesCompareWithoutCase",
                    "HKCR { torvadex.VADEX { val threadingmodel = s 'x' } }",
                    {{"Torvadex.vadex", {}}},
                    {}}),
    [](const testing::TestParamInfo<RemovalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace torvadex
