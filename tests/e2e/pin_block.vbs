' A PIN block request from VBScript: the control made with CreateObject, its properties set, and
' Ansi98webGetDesKey against the PIN pad on the COM port. The block is printed as
' "pinblock <hex>" for the driver's check.
' Arguments: <COM port> <iDesType> <iMkeyId> <iWkeyId> <iDesPinLength> <iPadTimes> <cWorkKey>
'            <cAccount> <iTimeOut>
' Exit code: the number of failed checks, or 100 when the script stopped on an error.
Option Explicit

Const SCRIPT_ERROR = 100
Const EARLIER_BLOCK = "earlier PIN block"
Dim failures
failures = 0

Sub Check(what, actual, expected)
  If VarType(actual) <> VarType(expected) Then
    WScript.Echo "FAIL " & what & ": got " & actual & " (" & TypeName(actual) & "), expected " & expected
    failures = failures + 1
  ElseIf actual <> expected Then
    WScript.Echo "FAIL " & what & ": got " & actual & ", expected " & expected
    failures = failures + 1
  End If
End Sub

Function IsHexBlock(text)
  Dim pattern
  Set pattern = New RegExp
  pattern.Pattern = "^[0-9A-F]{16}$"
  IsHexBlock = pattern.Test(text)
End Function

Function Main(args)
  Dim pad
  Set pad = CreateObject("Torvadex.vadex")
  pad.iComPort = CInt(args(0))
  pad.iDesType = CInt(args(1))
  pad.iMkeyId = CInt(args(2))
  pad.iWkeyId = CInt(args(3))
  pad.iDesPinLength = CInt(args(4))
  pad.iPadTimes = CInt(args(5))
  pad.cWorkKey = args(6)
  pad.cAccount = args(7)
  pad.iTimeOut = CInt(args(8))
  pad.cEncryPtedPin = EARLIER_BLOCK

  pad.Ansi98webGetDesKey
  Check "iStatus", pad.iStatus, CInt(0)
  Check "cWorkKey afterwards", pad.cWorkKey, ""
  Check "cAccount afterwards", pad.cAccount, ""
  If Not IsHexBlock(pad.cEncryPtedPin) Then Check "cEncryPtedPin as 16 hex digits", pad.cEncryPtedPin, "8 bytes in hex"
  WScript.Echo "pinblock " & pad.cEncryPtedPin
  Main = failures
End Function

' The script host ends an uncaught error with exit code 0, so errors are turned into one here.
Dim exitCode, args(8), i
On Error Resume Next
For i = 0 To 8
  args(i) = WScript.Arguments.Item(i)
Next
exitCode = Main(args)
If Err.Number <> 0 Then
  WScript.Echo "ERROR " & Hex(Err.Number) & " " & Err.Description
  exitCode = SCRIPT_ERROR
End If
On Error Goto 0
WScript.Quit exitCode
