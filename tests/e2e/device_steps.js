// Drives the card reader/writer and PIN pad methods of the control, one step after the other
// against the device that listens on the COM port, and checks what each step leaves in the
// control's properties.
//   cscript //nologo device_steps.js <COM port> <step> <values...> [<step> <values...>]...
// The step "port <n>" sets iComPort for the steps after it. Every other step takes the values
// named in STEPS below, in that order: i... and c... values are put into those properties
// before the call, the others are what the call must leave. "-" is the empty text. Every such
// step ends with
//   status  the iStatus the call must set
//   wait    "-", or the seconds that a failing call waits for the device (checked with a generous
//           margin, since the machine may be loaded), or "<" and the seconds within which the
//           call must end
// A PIN block that the pad delivered is printed as "pinblock <hex>" for the driver's check.
// Exit code: the number of failed checks, 100 when the script stopped on an error, 101 for bad
// arguments.
var SCRIPT_ERROR = 100;
var BAD_ARGUMENTS = 101;
var EARLY_S = 0.5;  // the control counts whole one-second tries, so it may end a little early
var LATE_S = 10;

// What the properties hold before each call, so that a call that must keep them can be told
// from one that replaced them.
var EARLIER = {
  cTrack2Data: "earlier track 2", cTrack3Data: "earlier track 3", cEncryPtedPin: "earlier PIN block",
  cPwdData: "earlier PIN", iPwdDataLen: 11
};
// On a pseudo-terminal the next call's purge at open throws away what the device has not read
// yet, such as the closing command of a plain entry, which nothing answers; a real line has sent
// its bytes when the write returns. So the device gets a moment between two calls (spent
// looking at the clock: Wine's script host has no WScript.Sleep).
var SETTLE_MS = 100;

function settle() {
  var until = new Date().getTime() + SETTLE_MS;
  while (new Date().getTime() < until) {}
}

var STEPS = {
  pin: {
    method: "ReadwebPin",
    values: ["iEncryptType", "iBp_K_1200", "iPadTimes", "iDesPinLength", "iTimeOut", "pin"],
    keeps: ["cPwdData", "iPwdDataLen"],
    after: function (expect) {
      check("cPwdData", pad.cPwdData, expect.pin);
      check("iPwdDataLen", pad.iPwdDataLen, expect.pin.length);
    }
  },
  read: {
    method: "ReadWebMsr",
    values: ["iTracknum", "iIbmCharacter", "iTimeOut", "track2", "track3"],
    keeps: ["cTrack2Data", "cTrack3Data"],
    after: function (expect) {
      check("cTrack2Data", pad.cTrack2Data, expect.track2);
      check("cTrack3Data", pad.cTrack3Data, expect.track3);
    }
  },
  write: {
    method: "WriteWebMsr",
    values: ["iIbmCharacter", "cInput2Data", "cInput3Data", "iTimeOut"],
    keeps: [],
    always: function () {
      check("cInput2Data afterwards", pad.cInput2Data, "");
      check("cInput3Data afterwards", pad.cInput3Data, "");
    }
  },
  send: {
    method: "SendComData",
    values: ["iBaudRate", "cComData"],
    keeps: [],
    always: function () {
      check("cComData afterwards", pad.cComData, "");
    }
  },
  reset: {
    method: "ResetPinPad",
    values: ["iTimeOut"],
    keeps: []
  },
  downmkey: {
    method: "DownMKey",
    values: ["iDesType", "iMkeyId", "cMkey", "iTimeOut"],
    keeps: [],
    always: function () {
      check("cMkey afterwards", pad.cMkey, "");
    }
  },
  pinblock: {
    method: "Ansi98webGetDesKey",
    values: ["iDesType", "iMkeyId", "iWkeyId", "iDesPinLength", "iPadTimes", "cWorkKey", "cAccount", "iTimeOut"],
    keeps: ["cEncryPtedPin"],
    always: function () {
      check("cWorkKey afterwards", pad.cWorkKey, "");
      check("cAccount afterwards", pad.cAccount, "");
    },
    after: function () {
      var block = pad.cEncryPtedPin;
      if (!/^[0-9A-F]{16}$/.test(block)) check("cEncryPtedPin as 16 hex digits", block, "8 bytes in hex");
      WScript.Echo("pinblock " + block);
    }
  }
};

var pad;
var failures = 0;
var where = "";

function check(what, actual, expected) {
  if (actual !== expected) {
    WScript.Echo("FAIL " + where + " " + what + ": got " + actual + " (" + typeof actual + "), expected " + expected);
    failures++;
  }
}

function Usage(text) {
  this.text = text;
}

function runStep(step, values) {
  var expect = {};
  for (var i = 0; i < step.values.length; i++) {
    var name = step.values[i];
    var value = values[i] === "-" ? "" : values[i];
    if (name.charAt(0) === "i") {
      pad[name] = parseInt(value, 10);
    } else if (name.charAt(0) === "c") {
      pad[name] = value;
    } else {
      expect[name] = value;
    }
  }
  var status = parseInt(values[step.values.length], 10);
  var wait = values[step.values.length + 1];
  for (var i = 0; i < step.keeps.length; i++) pad[step.keeps[i]] = EARLIER[step.keeps[i]];

  var started = new Date().getTime();
  pad[step.method]();
  var seconds = (new Date().getTime() - started) / 1000;

  check("iStatus", pad.iStatus, status);
  if (wait.charAt(0) === "<") {
    var bound = parseFloat(wait.substring(1));
    if (seconds > bound) check("seconds waited", seconds, "at most " + bound);
  } else if (wait !== "-") {
    var limit = parseFloat(wait);
    if (seconds < limit - EARLY_S || seconds > limit + LATE_S) check("seconds waited", seconds, "about " + limit);
  }
  if (step.always) step.always();
  if (status === 0) {
    if (step.after) step.after(expect);
  } else {
    for (var i = 0; i < step.keeps.length; i++) check(step.keeps[i] + " kept", pad[step.keeps[i]], EARLIER[step.keeps[i]]);
  }
}

function main(args) {
  if (args.length < 1) throw new Usage("<COM port> <step> <values...>...");
  pad = new ActiveXObject("Torvadex.vadex");
  pad.iComPort = parseInt(args[0], 10);
  var at = 1;
  for (var number = 1; at < args.length; number++) {
    if (args[at] === "port" && at + 1 < args.length) {
      pad.iComPort = parseInt(args[at + 1], 10);
      at += 2;
      continue;
    }
    var step = STEPS[args[at]];
    if (!step) throw new Usage("unknown step " + args[at]);
    var count = step.values.length + 2;
    if (at + 1 + count > args.length) throw new Usage(args[at] + " takes " + step.values.join(" ") + " status wait");
    where = "step " + number + " (" + args[at] + ")";
    runStep(step, args.slice(at + 1, at + 1 + count));
    at += 1 + count;
    if (at < args.length) settle();
  }
  return failures;
}

// The script host ends an uncaught error with exit code 0, so errors are turned into one here.
var exitCode = SCRIPT_ERROR;
try {
  var args = [];
  for (var i = 0; i < WScript.Arguments.length; i++) args.push(WScript.Arguments.Item(i));
  exitCode = main(args);
} catch (e) {
  if (e instanceof Usage) {
    WScript.Echo("usage: " + e.text);
    exitCode = BAD_ARGUMENTS;
  } else {
    WScript.Echo("ERROR " + (e.number >>> 0).toString(16) + " " + e.description);
  }
}
WScript.Quit(exitCode);
