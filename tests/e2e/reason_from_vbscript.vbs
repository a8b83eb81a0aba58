' What a page's VBScript sees of iReason: 0 before any call, the reason of a refused reset, a
' write refused with a script error and the value kept, and 0 again after a success.
' Arguments: <COM port number> of a PIN pad that refuses its first command. Exit code: the
' number of failed checks.
Option Explicit
Const DEVICE_FAILURE = 4
Dim failures, pad, raised
failures = 0

Sub Check(what, actual, expected)
  If actual <> expected Then
    WScript.Echo "FAIL " & what & ": got " & actual & ", expected " & expected
    failures = failures + 1
  End If
End Sub

Set pad = CreateObject("Torvadex.vadex")
Check "before any call", pad.iReason, 0
pad.iComPort = CInt(WScript.Arguments(0))
pad.iTimeOut = 2
pad.ResetPinPad
Check "status of the refused reset", pad.iStatus, 22
Check "reason of the refused reset", pad.iReason, DEVICE_FAILURE
On Error Resume Next
pad.iReason = 0
raised = Err.Number <> 0
If raised Then WScript.Echo "write refused: " & Err.Description
On Error GoTo 0
Check "a write raised an error", raised, True
Check "after the write", pad.iReason, DEVICE_FAILURE
pad.ResetPinPad
Check "status of the next reset", pad.iStatus, 0
Check "reason of the next reset", pad.iReason, 0
WScript.Quit failures
