// What a page's JScript sees of iReason: 0 before any call, the reason of a refused reset, a
// write refused with a script error and the value kept, and 0 again after a success.
// Arguments: <COM port number> of a PIN pad that refuses its first command. Exit code: the
// number of failed checks.
var comPort = parseInt(WScript.Arguments.Item(0), 10);
var DEVICE_FAILURE = 4;
var failures = 0;

function check(what, actual, expected) {
  if (actual !== expected) {
    WScript.Echo("FAIL " + what + ": got " + actual + ", expected " + expected);
    failures++;
  }
}

var pad = new ActiveXObject("Torvadex.vadex");
check("before any call", pad.iReason, 0);
pad.iComPort = comPort;
pad.iTimeOut = 2;
pad.ResetPinPad();
check("status of the refused reset", pad.iStatus, 22);
check("reason of the refused reset", pad.iReason, DEVICE_FAILURE);
var raised = false;
try {
  pad.iReason = 0;
} catch (error) {
  raised = true;
  WScript.Echo("write refused: " + error.message);
}
check("a write raised an error", raised, true);
check("after the write", pad.iReason, DEVICE_FAILURE);
pad.ResetPinPad();
check("status of the next reset", pad.iStatus, 0);
check("reason of the next reset", pad.iReason, 0);
WScript.Quit(failures);
