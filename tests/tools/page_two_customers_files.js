// Two customers against one run of each simulated device, as the scenario files in sim/scenarios
// describe them: the first customer's swipe fails and is tried again, and their first PIN entry
// is cancelled and typed again; the second customer goes through at once.
//   page_two_customers_files.js <card reader port> <PIN pad port>
var readerPort = parseInt(WScript.Arguments(0), 10);
var padPort = parseInt(WScript.Arguments(1), 10);
var control = new ActiveXObject("Torvadex.vadex");
control.iTimeOut = 10;
var kTries = 3;

// A pseudo-terminal's purge at the next open could take the closing command of a plain entry
// before the pad has read it; the script host has no sleep, so the pause watches the clock.
function letTheLineSettle() {
  for (var until = new Date().getTime() + 100; new Date().getTime() < until;) {}
}

for (var customer = 1; customer <= 2; ++customer) {
  control.iComPort = readerPort;
  control.iTracknum = 2;
  for (var tries = 0; tries < kTries; ++tries) {
    control.ReadWebMsr();
    WScript.Echo("customer " + customer + " card: iStatus " + control.iStatus +
                 (control.iStatus == 0 ? ", track 2 " + control.cTrack2Data : ""));
    if (control.iStatus == 0) break;
  }
  control.iComPort = padPort;
  control.iEncryptType = 0;
  for (tries = 0; tries < kTries; ++tries) {
    control.ReadwebPin();
    letTheLineSettle();
    WScript.Echo("customer " + customer + " PIN: iStatus " + control.iStatus +
                 (control.iStatus == 0 ? ", " + control.cPwdData : ""));
    if (control.iStatus == 0) break;
  }
}
