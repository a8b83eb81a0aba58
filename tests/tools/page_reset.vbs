' A page script that resets the PIN pad on the COM port it is given and ends with iStatus.
Dim control
Set control = CreateObject("Torvadex.vadex")
control.iComPort = CInt(WScript.Arguments(0))
control.iTimeOut = 1
control.ResetPinPad
WScript.Echo "ResetPinPad on COM" & control.iComPort & ": iStatus " & control.iStatus
WScript.Quit control.iStatus
