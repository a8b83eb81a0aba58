// The native host as both the background script and the diagnostics page reach it.

export const HOST = "com.torvadex.host";

// Why the host's port closed, in the page's words. Chromium says it in runtime.lastError
// ("Specified native messaging host not found.", "Access to the specified native messaging host
// is forbidden."), Firefox on the port's own error ("No such native application NAME"). A host
// that answered once and then went has ended, whatever the browser says.
export function closedReason(port, answered) {
  const error = port.error || chrome.runtime.lastError;
  const why = error ? error.message : "";
  return !answered && /not found|forbidden|no such native application/i.test(why) ? "host not installed" : "host ended";
}
