// Two customers, one after the other, with a pause between them longer than the simulator's
// usual quiet time: the device must still be there for the second.
var control = new ActiveXObject("Torvadex.vadex");
control.iComPort = parseInt(WScript.Arguments(0), 10);
control.iTimeOut = 2;
for (var customer = 1; customer <= 2; ++customer) {
  control.ResetPinPad();
  WScript.Echo("customer " + customer + ": iStatus " + control.iStatus);
  if (control.iStatus != 0) WScript.Quit(control.iStatus);
  // Wine's host has no WScript.Sleep.
  for (var until = new Date().getTime() + 1500; new Date().getTime() < until;) {}
}
