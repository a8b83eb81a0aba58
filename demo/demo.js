// The demo page's script, run by the script host: it drives the card reader/writer on one COM
// port and the PIN pad on another, as a counter application's page would.
//   cscript //nologo demo.js <card reader port> <PIN pad port> <plain PIN> <second plain PIN>
//                            <session PIN>
// The three PINs are what the simulated pad's cardholder types: the script shows that each entry
// delivers exactly that PIN. Exit code: the number of steps that failed.
var readerPort = parseInt(WScript.Arguments(0), 10);
var padPort = parseInt(WScript.Arguments(1), 10);
var typedPlain = WScript.Arguments(2);
var typedPlainSecond = WScript.Arguments(3);
var typedSession = WScript.Arguments(4);
var control = new ActiveXObject("Torvadex.vadex");
var failures = 0;

function report(what) {
  if (control.iStatus != 0) failures++;
  WScript.Echo((control.iStatus == 0 ? "ok    " : "FAILED") + "  " + what);
}

// The simulated pad sits on a pseudo-terminal, where the next call's purge at open would throw
// away the closing command of a plain entry before the pad has read it; a real line has sent it
// when the write returns. The script host has no sleep, so the pause watches the clock.
function letTheLineSettle() {
  var until = new Date().getTime() + 100;
  while (new Date().getTime() < until) {}
}

// A PIN entry that must deliver the PIN the cardholder typed.
function readPin(mode, what, typed) {
  control.iEncryptType = mode;
  control.ReadwebPin();
  letTheLineSettle();
  var same = control.iStatus == 0 && control.cPwdData === typed && control.iPwdDataLen == typed.length;
  if (!same) failures++;
  WScript.Echo((same ? "ok    " : "FAILED") + "  ReadwebPin, " + what + ": cPwdData '" + control.cPwdData +
               "', iPwdDataLen " + control.iPwdDataLen + (same ? ", the PIN typed" : ", but " + typed + " was typed"));
}

control.iTimeOut = 10;  // the cardholder's time for each step

control.iComPort = readerPort;
control.iBpPort = 2;
control.SelBpPort();
report("SelBpPort: auxiliary port B selected on COM" + readerPort);

control.iTracknum = 0;
control.iIbmCharacter = 0;
WScript.Echo("        please swipe the card...");
control.ReadWebMsr();
report("ReadWebMsr: track 2 '" + control.cTrack2Data + "', track 3 '" + control.cTrack3Data + "'");

control.cInput2Data = "6200112233445566=2612101";
control.cInput3Data = "996200112233445566=1111111111111";
control.WriteWebMsr();
report("WriteWebMsr: new tracks written");
control.ReadWebMsr();
report("ReadWebMsr: read back track 2 '" + control.cTrack2Data + "', track 3 '" + control.cTrack3Data + "'");

control.iComPort = padPort;
control.ResetPinPad();
report("ResetPinPad on COM" + padPort);

// PIN entry before the master key download below, which replaces the master key that the
// single-DES session key travels under.
WScript.Echo("        the cardholder types a PIN, corrects it, and types it again...");
control.iBp_K_1200 = 0;
control.iPadTimes = 1;
readPin(0, "plain entry (mode 0)", typedPlain);
control.iBp_K_1200 = 1;
readPin(2, "plain entry (mode 2, ESC commands)", typedPlainSecond);
control.iDesPinLength = typedSession.length;
readPin(1, "under a fresh single-DES session key (mode 1)", typedSession);
readPin(3, "under a fresh triple-DES session key (mode 3)", typedSession);

// The simulator's test keys: master key 0123456789ABCDEF goes into master slot 1; the working
// key 5B3E9A1C7D2F4860 travels encrypted under it.
control.iDesType = 1;
control.iMkeyId = 1;
control.cMkey = "0123456789ABCDEF";
control.DownMKey();
report("DownMKey: master key 1 loaded (cMkey now reads '" + control.cMkey + "')");

control.iWkeyId = 2;
control.cWorkKey = "3ED6D3FACA75FB65";
control.cAccount = "43219876543210987";
control.iDesPinLength = 4;
control.iPadTimes = 1;
WScript.Echo("        the cardholder types the PIN on the pad...");
control.Ansi98webGetDesKey();
report("Ansi98webGetDesKey: PIN block " + control.cEncryPtedPin);
WScript.Echo("pinblock " + control.cEncryPtedPin);

WScript.Quit(failures);
