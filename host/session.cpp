/*
 * Carries one page's conversation from its first message to its last answer. Accept dispatches on
 * state_: Open handles the first object and picks the state for the rest, after which Request
 * serves a page and Check serves the diagnostics page. Request validates a whole message before it
 * touches object_, then either answers or returns an AcceptedCall that the caller must hand to
 * Run. Run may block on the device while Accept goes on in another thread, which is why state_ and
 * portBusy_ are atomic.
 */
#include "host/session.h"

#include <utility>
#include <vector>

#include "host/latin1_text.h"
#include "host/message_limits.h"
#include "keys/system_key_store.h"

namespace torvadex::host {
namespace {

using core::Number;
using core::Text;

constexpr char kOrigin[] = "origin";
constexpr char kId[] = "id";
constexpr char kPut[] = "put";
constexpr char kCall[] = "call";
constexpr char kProperties[] = "properties";
constexpr char kError[] = "error";
constexpr char kOpened[] = "opened";
constexpr char kReason[] = "iReason";  // read-only: answered with the properties, never put
constexpr char kDiagnostics[] = "diagnostics";
constexpr char kCheck[] = "check";
constexpr char kSites[] = "sites";

// Gives an empty PortPolicy when the deployer lists no ports. Otherwise the returned function
// holds its own copy of the policy, so it does not depend on the lifetime of the argument.
core::PortPolicy PortPolicyOf(const std::optional<Policy>& policy) {
  if (!policy || !policy->allowedComPorts) return {};
  return [ports = *policy](int16_t comPort) -> core::Permission {
    if (ports.PermitsComPort(comPort)) return true;
    return core::Permission::Refused(ports.ComPortRefusal(comPort));
  };
}

// Says nothing about missing keys: an empty object passes, and callers look for the keys they need
// themselves.
bool OnlyKeys(const HostJson& message, std::initializer_list<const char*> allowed) {
  for (const auto& [key, value] : message.items()) {
    bool known = false;
    for (const char* name : allowed) known = known || key == name;
    if (!known) return false;
  }
  return true;
}

// A first message of one field that is true: the extension's questions about the machine.
bool Asks(const HostJson& message, const char* question) {
  const auto asked = message.find(question);
  // JSON equality compares types as well, so {"sites": 1} does not ask the question, nor does
  // {"sites": true, "id": 1} with its second field.
  return asked != message.end() && message.size() == 1 && *asked == true;
}

struct NumberPut {
  Number number;
  int16_t value;
};
struct TextPut {
  Text text;
  WipedString value;
};

// Either the puts to apply or the reason to apply none: Refused starts from a fresh value, so both
// lists are empty whenever refusal is set.
struct Puts {
  std::vector<NumberPut> numbers;
  std::vector<TextPut> texts;
  const char* refusal = nullptr;  // why none is applied

  static Puts Refused(const char* why) {
    Puts none;
    none.refusal = why;
    return none;
  }
};

// All puts of a message checked before any is applied: refused as malformed when one names no
// property or carries a value of the wrong type or range, and for a text with a NUL character,
// which the devices' zero-terminated texts would cut short there.
Puts ReadPuts(const HostJson& puts) {
  Puts read;
  // The object is a std::map, so puts are read in key order and the first bad one decides the
  // refusal. With a NUL in cAccount and an unknown name "zzz", the answer is kTextWithNul, because
  // cAccount sorts first.
  for (const auto& [name, value] : puts.items()) {
    const std::string_view member(name.data(), name.size());
    if (const auto number = core::FindNumber(member)) {
      const std::optional<int16_t> given = ShortValue(value);
      if (!given) return Puts::Refused(kMalformedMessage);
      read.numbers.push_back({*number, *given});
    } else if (const auto text = core::FindText(member)) {
      if (!value.is_string()) return Puts::Refused(kMalformedMessage);
      const auto& utf8 = value.get_ref<const HostJson::string_t&>();
      if (utf8.find('\0') != HostJson::string_t::npos) return Puts::Refused(kTextWithNul);
      read.texts.push_back({*text, utf8});
    } else {
      return Puts::Refused(kMalformedMessage);
    }
  }
  return read;
}

}  // namespace

// The device factory given to object_ captures this and uses makeDevice_ and portBusy_. Both are
// declared before object_, so they are built before it and destroyed after it; keep that order in
// the class.
Session::Session(std::optional<Policy> policy, core::SerialDeviceFactory makeDevice, PortProbe heldElsewhere,
                 const KeyStore& keys)
    : policy_(std::move(policy)),
      makeDevice_(std::move(makeDevice)),
      object_(
          [this, heldElsewhere]() -> std::unique_ptr<SerialDevice> {
            // Each device is wrapped so that an open failing on a port held elsewhere shows in
            // portBusy_, which Run reads once the call returns.
            return std::make_unique<BusyWatchingDevice>(makeDevice_(), heldElsewhere, portBusy_);
          },
          keys, PortPolicyOf(policy_), Latin1Codec()) {}

// Carries no properties, unlike Answer, so the page cannot read the object's values from it. This
// is what a refused origin gets.
HostJson Session::Error(const HostJson& id, const char* what) {
  HostJson answer = HostJson::object();
  answer[kId] = id;
  answer[kError] = what;
  return answer;
}

std::variant<HostJson, AcceptedCall> Session::Accept(const HostJson& message) {
  const HostJson noId;
  // Leaves state_ alone: a first message that is not an object is refused, but the session still
  // waits for its origin.
  if (!message.is_object()) return Error(noId, kMalformedMessage);
  switch (state_.load()) {
    case State::kAwaitingOrigin: return Open(message);
    case State::kFinished: return Error(AnswerId(message), kOriginNotAllowed);
    case State::kOpen: return Request(message);
    case State::kDiagnostics: return Check(message);
  }
  return Error(noId, kMalformedMessage);
}

HostJson Session::Run(const AcceptedCall& call) {
  // Cleared before each call, or a busy port met by an earlier call would be reported again for
  // this one.
  portBusy_ = false;
  switch (object_.Call(call.method)) {
    // kExchanged alone does not mean the port opened: the flag set during the call turns the
    // answer into "port busy", still with the properties.
    case core::MethodOutcome::kExchanged: return Answer(call.id, portBusy_.load() ? kPortBusy : nullptr);
    case core::MethodOutcome::kPortRefused: return Answer(call.id, kPortNotAllowed);
    case core::MethodOutcome::kNotPrepared: return Answer(call.id, kOutOfMemory);
  }
  return Answer(call.id);
}

// Each path through here leaves kAwaitingOrigin, so a session gets one attempt at its opening
// message. The sites question finishes the session at once, and the diagnostics question leads to
// a state where puts and calls are not served.
HostJson Session::Open(const HostJson& message) {
  if (Asks(message, kSites)) {
    state_ = State::kFinished;
    HostJson answer = HostJson::object();
    answer[kSites] = AllowedSites(policy_);
    return answer;
  }
  if (Asks(message, kDiagnostics)) {
    state_ = State::kDiagnostics;
    HostJson answer = HostJson::object();
    answer[kDiagnostics] = DescribeHost(policy_, SystemKeyStore());
    return answer;
  }
  const auto origin = message.find(kOrigin);
  // A missing origin, one that is not a string, or any extra field counts as a refused origin and
  // ends the session, rather than as a malformed message that could be retried.
  if (origin == message.end() || !origin->is_string() || message.size() != 1) {
    state_ = State::kFinished;
    return Error(HostJson(), kOriginNotAllowed);
  }
  const auto& text = origin->get_ref<const HostJson::string_t&>();
  if (!PermitsOrigin(policy_, std::string_view(text.data(), text.size()))) {
    state_ = State::kFinished;
    return Error(HostJson(), kOriginNotAllowed);
  }
  state_ = State::kOpen;
  HostJson answer = HostJson::object();
  answer[kOpened] = true;
  answer[kProperties] = Properties();
  return answer;
}

// Handles one page message in three steps: check the id, the keys and the method name, check all
// puts, then apply them. {"put": {"iComPort": 2}, "call": "NoSuch"} returns at the method lookup,
// so iComPort keeps its old value. An empty object is valid and just reads the properties.
std::variant<HostJson, AcceptedCall> Session::Request(const HostJson& message) {
  if (!HasAcceptableId(message)) return Error(HostJson(), kMalformedMessage);
  const HostJson id = AnswerId(message);
  if (!OnlyKeys(message, {kId, kPut, kCall})) return Error(id, kMalformedMessage);
  std::optional<core::Method> method;
  if (const auto call = message.find(kCall); call != message.end()) {
    if (!call->is_string()) return Error(id, kMalformedMessage);
    const auto& name = call->get_ref<const HostJson::string_t&>();
    method = core::FindMethod(std::string_view(name.data(), name.size()));
    if (!method) return Error(id, kMalformedMessage);
  }
  if (const auto puts = message.find(kPut); puts != message.end()) {
    if (!puts->is_object()) return Error(id, kMalformedMessage);
    const Puts read = ReadPuts(*puts);
    // The page learns the values the object kept with the refusal of a value it may not take.
    if (read.refusal == kTextWithNul) return Answer(id, kTextWithNul);
    if (read.refusal != nullptr) return Error(id, read.refusal);
    // Nothing can be refused from here on. Numbers are applied before texts, whatever their order
    // in the message.
    for (const NumberPut& put : read.numbers) object_.Put(put.number, put.value);
    for (const TextPut& put : read.texts) object_.Put(put.text, put.value);
  }
  if (!method) return Answer(id);
  // The puts are already in the object; the method itself has not started until the caller passes
  // this to Run.
  return AcceptedCall{id, *method};
}

// Needs the check field with an integer; the id is optional and comes back as null when absent.
HostJson Session::Check(const HostJson& message) {
  if (!HasAcceptableId(message)) return Error(HostJson(), kMalformedMessage);
  const HostJson id = AnswerId(message);
  const auto port = message.find(kCheck);
  if (!OnlyKeys(message, {kId, kCheck}) || port == message.end() || !port->is_number_integer()) {
    return Error(id, kMalformedMessage);
  }
  const int64_t number = port->get<int64_t>();
  // An unsigned value beyond int64_t turns negative in the get above and fails the lower bound.
  // The upper bound comes before the cast to int: 70000 is refused because it exceeds 32767.
  if (!policy_ || number < 1 || number > std::numeric_limits<int16_t>::max() ||
      !policy_->PermitsComPort(static_cast<int>(number))) {
    return Error(id, kPortNotAllowed);
  }
  HostJson answer = HostJson::object();
  answer[kId] = id;
  // Uses a device of its own from the factory, not object_'s, and blocks Accept until the check is
  // done.
  answer[kCheck] = CheckComPort(*makeDevice_(), static_cast<int>(number));
  return answer;
}

// Reads the properties at the moment of answering, so puts accepted while a method ran show in
// that method's answer.
HostJson Session::Answer(const HostJson& id, const char* error) const {
  HostJson answer = HostJson::object();
  answer[kId] = id;
  answer[kProperties] = Properties();
  if (error != nullptr) answer[kError] = error;
  return answer;
}

HostJson Session::Properties() const {
  HostJson properties = HostJson::object();
  // Casting the index relies on the enumerators running from 0 to the count without gaps; the same
  // holds for the texts below.
  for (size_t i = 0; i < core::kNumberCount; ++i) {
    const auto number = static_cast<Number>(i);
    properties[HostJson::string_t(core::NameOf(number))] = object_.Get(number);
  }
  for (size_t i = 0; i < core::kTextCount; ++i) {
    const auto text = static_cast<Text>(i);
    // The local keeps the secret alive while View is copied into the JSON string, whose allocator
    // wipes its block on release.
    const SecretText value = object_.Get(text);
    properties[HostJson::string_t(core::NameOf(text))] = HostJson::string_t(value.View());
  }
  properties[kReason] = object_.LastReason();
  return properties;
}

}  // namespace torvadex::host
