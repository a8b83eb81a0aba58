// The counter flow of counter.html for the script host: reads the customer's card, takes the
// account number from track 2 and asks the PIN pad for the encrypted PIN block of that account.
//   cscript //nologo counter.js [<card reader port> <PIN pad port>]
// Exit code: 0 done, 1 card not read, 2 no account on the card, 3 no PIN.
var READER_PORT = WScript.Arguments.length > 0 ? parseInt(WScript.Arguments(0), 10) : 1;
var PAD_PORT = WScript.Arguments.length > 1 ? parseInt(WScript.Arguments(1), 10) : 2;
var CUSTOMER_SECONDS = 20; // to swipe the card, and between two keys on the PIN pad

var STATUS_OK = 0;
var DONE = 0, CARD_NOT_READ = 1, NO_ACCOUNT = 2, NO_PIN = 3;

// The working key comes from the bank's host system, encrypted under the PIN pad's master key.
// This one is the device simulator's test key.
var WORKING_KEY = "4E9A4E20935D5DE7";

// iReason, when a call failed: why, in the teller's words for each device.
var NOT_PERMITTED = 1, NO_PORT = 2, NO_ANSWER = 3, DEVICE_FAILURE = 4, CANCELLED = 5, BAD_ANSWER = 6,
    INPUT_REFUSED = 7, LINE_FAILURE = 8, NOTHING_ENTERED = 10;

function readerTrouble(reason) {
  switch (reason) {
    case NOT_PERMITTED: return "This page may not use the card reader on COM" + READER_PORT + ". Call support.";
    case NO_PORT: return "The card reader is not connected to COM" + READER_PORT + ".";
    case NO_ANSWER: return "The card reader did not answer: check its cable and power.";
    case NOTHING_ENTERED: return "No card was swiped in time. Ask the customer to swipe the card again; if they did, check the card reader's cable.";
    case DEVICE_FAILURE: return "The card could not be read. Ask the customer to swipe it again, stripe towards the reader.";
    case BAD_ANSWER: return "The device on COM" + READER_PORT + " does not answer as a card reader: check the cable and the port.";
    case LINE_FAILURE: return "The line to the card reader failed: check its cable.";
    default: return "The card reader failed. Try again; call support if it keeps failing.";
  }
}

function padTrouble(reason) {
  switch (reason) {
    case NOT_PERMITTED: return "This page may not use the PIN pad on COM" + PAD_PORT + ". Call support.";
    case NO_PORT: return "The PIN pad is not connected to COM" + PAD_PORT + ".";
    case NO_ANSWER: return "The PIN pad did not answer: check its cable and power.";
    case NOTHING_ENTERED: return "No PIN was entered in time. Ask the customer whether to try again.";
    case DEVICE_FAILURE: return "The PIN pad refused: it may not hold the bank's keys. Call support.";
    case CANCELLED: return "The customer cancelled.";
    case BAD_ANSWER: return "The device on COM" + PAD_PORT + " does not answer as a PIN pad: check the cable and the port.";
    case INPUT_REFUSED: return "The PIN pad could not take the bank's working key. Call support.";
    case LINE_FAILURE: return "The line to the PIN pad failed: check its cable.";
    default: return "The PIN pad failed. Try again; call support if it keeps failing.";
  }
}

// Track 2 begins with the account number (13 to 19 digits), followed by '='.
function accountFromTrack2(track2) {
  var end = track2.indexOf("=");
  var account = end < 0 ? track2 : track2.substring(0, end);
  return /^[0-9]{13,19}$/.test(account) ? account : "";
}

function serveCustomer(pad) {
  pad.iTimeOut = CUSTOMER_SECONDS;

  WScript.Echo("Ask the customer to swipe the card.");
  pad.iComPort = READER_PORT;
  pad.iTracknum = 2;
  pad.iIbmCharacter = 0;
  pad.ReadWebMsr();
  if (pad.iStatus != STATUS_OK) {
    WScript.Echo(readerTrouble(pad.iReason));
    return CARD_NOT_READ;
  }
  var account = accountFromTrack2(pad.cTrack2Data);
  pad.cTrack2Data = "";
  if (account == "") {
    WScript.Echo("This card has no account number on its stripe. Ask the customer for another card.");
    return NO_ACCOUNT;
  }

  WScript.Echo("Ask the customer to type the PIN on the PIN pad and press Enter.");
  pad.iComPort = PAD_PORT;
  pad.iDesType = 1;        // single DES
  pad.iMkeyId = 1;         // the master key slot that holds the bank's key
  pad.iWkeyId = 2;
  pad.iDesPinLength = 0;   // the customer ends the PIN with Enter
  pad.iPadTimes = 1;
  pad.cWorkKey = WORKING_KEY;
  pad.cAccount = account;
  pad.Ansi98webGetDesKey();
  if (pad.iStatus != STATUS_OK) {
    WScript.Echo(padTrouble(pad.iReason));
    return NO_PIN;
  }
  // The block is encrypted under the working key: this is what goes to the bank's host system.
  WScript.Echo("pinblock " + pad.cEncryPtedPin);
  pad.cEncryPtedPin = "";
  return DONE;
}

WScript.Quit(serveCustomer(new ActiveXObject("Torvadex.vadex")));
