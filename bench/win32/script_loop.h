#pragma once

#include <windows.h>
#include <activscp.h>

#include <memory>
#include <string>

#include "win/com_ptr.h"

namespace torvadex::bench {

// JScript run in this process, as a page's script engine runs it, with one object as its named
// item "pad": so that a script's loop and its bare floor alternate in one process, with no
// script host's start or end inside either. Exits the program when the engine can't be set up
// or the script fails.
class ScriptLoop {
 public:
  ScriptLoop(IUnknown* pad, const wchar_t* script);
  ~ScriptLoop();
  ScriptLoop(const ScriptLoop&) = delete;
  ScriptLoop& operator=(const ScriptLoop&) = delete;

  // Evaluates the expression, a call of one of the script's functions; true when it gives true.
  bool Run(const std::wstring& expression);

 private:
  class Site;

  std::unique_ptr<Site> site_;  // outlives the engine, which is released first
  ComPtr<IActiveScript> engine_;
  ComPtr<IActiveScriptParse> parser_;
};

}  // namespace torvadex::bench
