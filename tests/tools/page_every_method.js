// Every method once with the simulator's test secrets, for the support trace's test, then a
// reset on a pad that refuses it and one on a port with nothing on it. Prints the delivered PIN
// block for the checker.
//   page_every_method.js <card reader port> <PIN pad port> <refusing pad port> <port with no device>
var readerPort = parseInt(WScript.Arguments(0), 10);
var padPort = parseInt(WScript.Arguments(1), 10);
var refusingPort = parseInt(WScript.Arguments(2), 10);
var missingPort = parseInt(WScript.Arguments(3), 10);
var control = new ActiveXObject("Torvadex.vadex");
control.iTimeOut = 5;

function letTheLineSettle() {
  for (var until = new Date().getTime() + 100; new Date().getTime() < until;) {}
}
function call(name) {
  control[name]();
  letTheLineSettle();
  WScript.Echo(name + ": iStatus " + control.iStatus);
}

control.iComPort = readerPort;
control.iBpPort = 1;
call("SelBpPort");
control.iTracknum = 0;
call("ReadWebMsr");
control.cInput2Data = "6200998877665544=2612101";
control.cInput3Data = "996200998877665544=1111111111111";
call("WriteWebMsr");
control.cComData = "RAWTEXT4711";
call("SendComData");

control.iComPort = padPort;
call("ResetPinPad");
control.iEncryptType = 0;
call("ReadwebPin");
control.iEncryptType = 1;
control.iDesPinLength = 8;
call("ReadwebPin");
control.iDesType = 1;
control.iMkeyId = 1;
control.cMkey = "0123456789ABCDEF";
call("DownMKey");
control.iWkeyId = 2;
control.cWorkKey = "3ED6D3FACA75FB65";
control.cAccount = "43219876543210987";
control.iDesPinLength = 8;
call("Ansi98webGetDesKey");
WScript.Echo("pinblock " + control.cEncryPtedPin);

control.iComPort = refusingPort;
call("ResetPinPad");
control.iComPort = missingPort;
call("ResetPinPad");
