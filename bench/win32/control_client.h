#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "win/com_ptr.h"

namespace torvadex::bench {

// The registered control as a script has it: created by its ProgID and driven by name through
// IDispatch, a name lookup and an Invoke for every access.
class ControlClient {
 public:
  ControlClient();  // exits the program when the control is not registered
  void Put(const wchar_t* name, short value);
  void PutText(const wchar_t* name, const wchar_t* value);
  short Get(const wchar_t* name);
  std::wstring GetText(const wchar_t* name);
  void Call(const wchar_t* name);
  IDispatch* Dispatch() const { return dispatch_.get(); }

 private:
  DISPID IdOf(const wchar_t* name);
  void PutVariant(const wchar_t* name, VARIANT& value);
  void GetVariant(const wchar_t* name, VARIANT& result);

  ComPtr<IDispatch> dispatch_;
};

// One single-threaded apartment for the program's life.
class ComApartment {
 public:
  ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComApartment() { CoUninitialize(); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
};

}  // namespace torvadex::bench
