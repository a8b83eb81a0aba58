#include "core/members.h"

#include <algorithm>
#include <array>

namespace torvadex::core {
namespace {

constexpr std::array<NumberInfo, kNumberCount> kNumbers = {{
    {"iBaudRate", 9600},
    {"iBpPort", 1},
    {"iEncryptType", 0},
    {"iPwdDataLen", 0},
    {"iPadTimes", 1},
    {"iComPort", 1},
    // 0 reads tracks 2 and 3 in one swipe (every value but 2 and 3 does): the read a counter
    // script most often wants, and the one that loses nothing when a script forgets to choose.
    {"iTracknum", 0},
    // 0 selects character mode M, as every value but 1 does: the reader's ordinary mode, so only
    // a script that wants mode O has to say so.
    {"iIbmCharacter", 0},
    {"iStatus", 0},
    {"iDesPinLength", 6},
    {"iBp_K_1200", 0},
    {"iTimeOut", 5},
    {"iDesType", 1},
    {"iMkeyId", 0},
    {"iWkeyId", 0},
}};

constexpr std::array<std::string_view, kTextCount> kTexts = {
    "cPwdData",    "cComPort",    "cTrack2Data", "cTrack3Data", "cInput2Data",  "cInput3Data",
    "cComData",    "cMkey",       "cWorkKey",    "cAccount",    "cEncryPtedPin",
};

constexpr std::array<std::string_view, kMethodCount> kMethods = {
    "ReadwebPin", "SelBpPort", "ReadWebMsr", "WriteWebMsr", "SendComData", "DownMKey", "Ansi98webGetDesKey",
    "ResetPinPad",
};

template <typename Enum, typename Table, typename NameOfEntry>
std::optional<Enum> Find(const Table& table, std::string_view name, NameOfEntry nameOf) {
  const auto found = std::find_if(table.begin(), table.end(), [&](const auto& entry) { return nameOf(entry) == name; });
  if (found == table.end()) return std::nullopt;
  return static_cast<Enum>(found - table.begin());
}

}  // namespace

std::span<const NumberInfo, kNumberCount> Numbers() { return kNumbers; }
std::span<const std::string_view, kTextCount> TextNames() { return kTexts; }
std::span<const std::string_view, kMethodCount> MethodNames() { return kMethods; }

std::optional<Number> FindNumber(std::string_view name) {
  return Find<Number>(kNumbers, name, [](const NumberInfo& info) { return info.name; });
}
std::optional<Text> FindText(std::string_view name) {
  return Find<Text>(kTexts, name, [](std::string_view entry) { return entry; });
}
std::optional<Method> FindMethod(std::string_view name) {
  return Find<Method>(kMethods, name, [](std::string_view entry) { return entry; });
}

}  // namespace torvadex::core
