// A page script that resets the PIN pad on the COM port it is given and ends with iStatus.
var control = new ActiveXObject("Torvadex.vadex");
control.iComPort = parseInt(WScript.Arguments(0), 10);
control.iTimeOut = 1;
control.ResetPinPad();
WScript.Echo("ResetPinPad on COM" + control.iComPort + ": iStatus " + control.iStatus);
WScript.Quit(control.iStatus);
