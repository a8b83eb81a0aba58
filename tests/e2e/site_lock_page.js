// A page's script under the site lock, run by the e2e script host with the control as "pad".
// A page that the lock allows switches the auxiliary port to C and sends "OK"; a page that it
// refuses finds every method failing at once as not permitted, with no result property touched.
// main's result: 0 allowed and done, 20 refused by every method, anything else a fault.
var REFUSED = 20;
var NOT_PERMITTED = 1;  // iReason of a call the site lock or the port list refused

function main(comPort) {
  pad.iComPort = comPort;
  pad.iBpPort = 3;
  pad.iTimeOut = 2;
  pad.SelBpPort();
  if (pad.iStatus === 0) {
    pad.cComData = "OK";
    pad.SendComData();
    return pad.iStatus === 0 && pad.cComData === "" ? 0 : 12;
  }
  if (pad.iStatus !== 22) return 11;
  return refusedEverywhere();
}

// Every method again, each with its inputs given and the results set beforehand.
function refusedEverywhere() {
  var results = { cTrack2Data: "track 2", cTrack3Data: "track 3", cEncryPtedPin: "block", cPwdData: "pwd" };
  for (var name in results) pad[name] = results[name];
  pad.iPwdDataLen = 3;
  var methods = ["SelBpPort", "ReadWebMsr", "WriteWebMsr", "SendComData", "DownMKey", "Ansi98webGetDesKey",
                 "ResetPinPad"];
  for (var i = 0; i < methods.length; i++) {
    pad.cInput2Data = "6200112233445566=2612101";
    pad.cComData = "OK";
    pad.cMkey = "5E4D3C2B1A098F7E";
    pad.cWorkKey = "4E9A4E20935D5DE7";
    pad.cAccount = "6217001234567890128";
    pad.iStatus = 0;
    pad[methods[i]]();
    if (pad.iStatus !== 22) return 30 + i;
    if (pad.iReason !== NOT_PERMITTED) return 50 + i;
    for (var result in results) {
      if (pad[result] !== results[result]) return 40 + i;
    }
    if (pad.iPwdDataLen !== 3) return 40 + i;
  }
  return REFUSED;
}
