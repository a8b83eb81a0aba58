// The demo page's script, run by the script host: it drives the card reader/writer on one COM
// port and the PIN pad on another, as a counter application's page would.
//   cscript //nologo demo.js <card reader port> <PIN pad port>
var readerPort = parseInt(WScript.Arguments(0), 10);
var padPort = parseInt(WScript.Arguments(1), 10);
var control = new ActiveXObject("Torvadex.vadex");

function report(what) {
  WScript.Echo((control.iStatus == 0 ? "ok    " : "FAILED") + "  " + what);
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

WScript.Quit(control.iStatus);
