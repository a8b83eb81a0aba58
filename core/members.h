#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace torvadex::core {

// The object's 26 properties and eight methods, named as clients spell them. The enumerators
// index the tables below, so each list keeps the order of its table.
enum class Number : uint8_t {
  iBaudRate,
  iBpPort,
  iEncryptType,
  iPwdDataLen,
  iPadTimes,
  iComPort,
  iTracknum,
  iIbmCharacter,
  iStatus,
  iDesPinLength,
  iBp_K_1200,
  iTimeOut,
  iDesType,
  iMkeyId,
  iWkeyId,
};
inline constexpr size_t kNumberCount = 15;

enum class Text : uint8_t {
  cPwdData,
  cComPort,
  cTrack2Data,
  cTrack3Data,
  cInput2Data,
  cInput3Data,
  cComData,
  cMkey,
  cWorkKey,
  cAccount,
  cEncryPtedPin,
};
inline constexpr size_t kTextCount = 11;

enum class Method : uint8_t {
  ReadwebPin,
  SelBpPort,
  ReadWebMsr,
  WriteWebMsr,
  SendComData,
  DownMKey,
  Ansi98webGetDesKey,
  ResetPinPad,
};
inline constexpr size_t kMethodCount = 8;

struct NumberInfo {
  std::string_view name;
  int16_t initial;
};

// In the order of the enumerations; every text starts empty.
std::span<const NumberInfo, kNumberCount> Numbers();
std::span<const std::string_view, kTextCount> TextNames();
std::span<const std::string_view, kMethodCount> MethodNames();

inline std::string_view NameOf(Number number) { return Numbers()[static_cast<size_t>(number)].name; }
inline std::string_view NameOf(Text text) { return TextNames()[static_cast<size_t>(text)]; }
inline std::string_view NameOf(Method method) { return MethodNames()[static_cast<size_t>(method)]; }

// Lookups by the exact spelling (case counts: these are the names scripts use).
std::optional<Number> FindNumber(std::string_view name);
std::optional<Text> FindText(std::string_view name);
std::optional<Method> FindMethod(std::string_view name);

}  // namespace torvadex::core
