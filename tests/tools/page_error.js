// A page script whose helper throws an error that nothing catches.
function checkStatus(control) {
  if (control.iStatus != 0) {
    throw new Error("the pad did not answer, iStatus " + control.iStatus);
  }
}
var control = new ActiveXObject("Torvadex.vadex");
WScript.Echo("before the error");
checkStatus(control);
control.iStatus = 22;
checkStatus(control);
WScript.Echo("after the error");
