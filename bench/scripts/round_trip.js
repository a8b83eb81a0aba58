// A method's round trip as a page's script makes it: ResetPinPad against a pad that answers at
// once, count times after one warm-up call.
//   cscript //nologo round_trip.js <COM port number> <count>
// Prints method_reset_us=<microseconds per call>.
var port = parseInt(WScript.Arguments(0), 10);
var count = parseInt(WScript.Arguments(1), 10);
var pad = new ActiveXObject("Torvadex.vadex");
pad.iComPort = port;
pad.iTimeOut = 5;
pad.ResetPinPad();
var start = new Date().getTime();
for (var i = 0; i < count; i++) {
  pad.ResetPinPad();
  if (pad.iStatus != 0) {
    WScript.Echo("ResetPinPad failed");
    WScript.Quit(1);
  }
}
WScript.Echo("method_reset_us=" + ((new Date().getTime() - start) * 1000 / count).toFixed(1));
