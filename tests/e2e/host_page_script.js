// The script of a page, run by the e2e script host with the control as the named item "pad":
// it reads the control, is refused a text with a NUL in it, switches the auxiliary port and
// sends a text.
// main's result is the host's exit code: 0 when everything went as a page expects.
var E_INVALIDARG = -2147024809;

function main(comPort) {
  if (pad.iBaudRate !== 9600 || pad.cComData !== "") return 10;
  // A text with a NUL in it is refused, not cut there: the put raises its error, the text stays.
  var refusedWith = 0;
  try {
    pad.cComData = "a\u0000b";
  } catch (e) {
    refusedWith = e.number;
  }
  if (refusedWith !== E_INVALIDARG || pad.cComData !== "") return 13;
  pad.iComPort = comPort;
  pad.iBpPort = 3;
  pad.SelBpPort();
  if (pad.iStatus !== 0) return 11;
  pad.cComData = "OK";
  pad.SendComData();
  if (pad.iStatus !== 0 || pad.cComData !== "") return 12;
  return 0;
}
