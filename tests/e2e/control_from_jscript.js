// What a page's JScript sees of the control: created by its ProgID, initial values, property
// round trips, the 16-bit limit of the integer properties, and two device methods on a port
// where the simulated card reader listens.
// Arguments: <ProgID> <COM port number>. Exit code: the number of failed checks, or 100 when the
// script stopped on an error.
var progId = WScript.Arguments.Item(0);
var comPort = parseInt(WScript.Arguments.Item(1), 10);
var failures = 0;
var SCRIPT_ERROR = 100;

function check(what, actual, expected) {
  if (actual !== expected) {
    WScript.Echo("FAIL " + what + ": got " + actual + " (" + typeof actual + "), expected " + expected);
    failures++;
  }
}

function main() {
  var pad = new ActiveXObject(progId);

  var initialNumbers = {
    iBaudRate: 9600, iBpPort: 1, iEncryptType: 0, iPwdDataLen: 0, iPadTimes: 1, iComPort: 1,
    iTracknum: 0, iIbmCharacter: 0, iStatus: 0, iDesPinLength: 6, iBp_K_1200: 0, iTimeOut: 5,
    iDesType: 1, iMkeyId: 0, iWkeyId: 0
  };
  var texts = ["cPwdData", "cComPort", "cTrack2Data", "cTrack3Data", "cInput2Data", "cInput3Data",
               "cComData", "cMkey", "cWorkKey", "cAccount", "cEncryPtedPin"];

  for (var name in initialNumbers) check("initial " + name, pad[name], initialNumbers[name]);
  for (var i = 0; i < texts.length; i++) check("initial " + texts[i], pad[texts[i]], "");

  // Every property keeps what was written, each its own value.
  var value = 100;
  for (var name in initialNumbers) {
    pad[name] = value;
    check("written " + name, pad[name], value);
    value += 7;
  }
  pad.iTimeOut = -32768;
  check("lowest 16-bit value", pad.iTimeOut, -32768);
  pad.iTimeOut = 32767;
  check("highest 16-bit value", pad.iTimeOut, 32767);
  for (var i = 0; i < texts.length; i++) {
    var text = texts[i] + " it's \u00e9";
    pad[texts[i]] = text;
    check("written " + texts[i], pad[texts[i]], text);
  }

  // A baud rate above 32767 doesn't fit the property and is refused by the dispatch service.
  pad.iBaudRate = 9600;
  var refusal = 0;
  try {
    pad.iBaudRate = 38400;
  } catch (e) {
    refusal = e.number >>> 0;
  }
  check("error for 38400", refusal.toString(16), "8002000a");
  check("baud rate after 38400", pad.iBaudRate, 9600);

  // The port name text is only stored: the methods use iComPort.
  pad.cComPort = "COM3";
  pad.iComPort = comPort;
  pad.iTimeOut = 5;

  pad.iBpPort = 2;
  pad.iStatus = 99;
  pad.SelBpPort();
  check("status after SelBpPort", pad.iStatus, 0);

  pad.cComData = "Hello";
  pad.SendComData();
  check("status after SendComData", pad.iStatus, 0);
  check("cComData after SendComData", pad.cComData, "");

  // Consumed: a second send has nothing to send and fails, sending nothing.
  pad.SendComData();
  check("status after an empty SendComData", pad.iStatus, 22);
  check("cComPort kept", pad.cComPort, "COM3");
  return failures;
}

// The script host ends an uncaught error with exit code 0, so errors are turned into one here.
var exitCode = SCRIPT_ERROR;
try {
  exitCode = main();
} catch (e) {
  WScript.Echo("ERROR " + (e.number >>> 0).toString(16) + " " + e.description);
}
WScript.Quit(exitCode);
