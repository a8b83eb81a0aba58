/*
 * Keeps the numbers and texts behind one mutex and hands a call to its method. Each get or put
 * locks for a single element, so two gets in a row may straddle another thread's change, whereas
 * MethodFrame copies all numbers under one lock. Inputs must therefore be put before Call, and
 * results read after it.
 */
#include "core/pad_object.h"

#include <new>
#include <utility>

namespace torvadex::core {

PadObject::PadObject(SerialDeviceFactory makeDevice, const KeyStore& keys, PortPolicy portAllowed, TextCodec codec)
    : makeDevice_(std::move(makeDevice)), keys_(keys), portAllowed_(std::move(portAllowed)), codec_(std::move(codec)) {
  // Needs no lock, since no other thread can hold the object yet.
  for (size_t i = 0; i < kNumberCount; ++i) numbers_[i] = Numbers()[i].initial;
}

int16_t PadObject::Get(Number number) const {
  const std::lock_guard<std::mutex> held(lock_);
  return numbers_[static_cast<size_t>(number)];
}

void PadObject::Put(Number number, int16_t value) {
  const std::lock_guard<std::mutex> held(lock_);
  numbers_[static_cast<size_t>(number)] = value;
}

ReasonValue PadObject::LastReason() const {
  const std::lock_guard<std::mutex> held(lock_);
  return reason_;
}

SecretText PadObject::Get(Text text) const {
  SecretText copy;
  try {
    // Scoped to the try block, so the lock is already released when the handler clears a partial
    // copy.
    const std::lock_guard<std::mutex> held(lock_);
    copy = texts_[static_cast<size_t>(text)];
  } catch (const std::bad_alloc&) {
    copy.Clear();
  }
  return copy;
}

void PadObject::Put(Text text, std::string_view value) {
  // The copy is made before the lock: a put that runs out of memory leaves the property empty.
  SecretText stored;
  try {
    stored.Assign(value);
  } catch (const std::bad_alloc&) {
    stored.Clear();
  }
  const std::lock_guard<std::mutex> held(lock_);
  // The old text leaves in stored, which is declared before the guard and so destroyed after the
  // unlock.
  texts_[static_cast<size_t>(text)].Swap(stored);
}

void PadObject::Put(Text text, SecretText value) {
  const std::lock_guard<std::mutex> held(lock_);
  texts_[static_cast<size_t>(text)].Swap(value);
}

// Must not hold lock_ here: MethodFrame locks it again, and a std::mutex is not recursive.
MethodOutcome PadObject::Call(Method method, const std::stop_token& stop) {
  switch (method) {
    case Method::ReadwebPin: return ReadwebPin(stop);
    case Method::SelBpPort: return SelBpPort(stop);
    case Method::ReadWebMsr: return ReadWebMsr(stop);
    case Method::WriteWebMsr: return WriteWebMsr(stop);
    case Method::SendComData: return SendComData(stop);
    case Method::DownMKey: return DownMKey(stop);
    case Method::Ansi98webGetDesKey: return Ansi98webGetDesKey(stop);
    case Method::ResetPinPad: return ResetPinPad(stop);
  }
  return MethodOutcome::kNotPrepared;  // no such method: unreachable through the enumeration
}

}  // namespace torvadex::core
