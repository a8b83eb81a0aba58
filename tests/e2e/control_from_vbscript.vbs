' What a page's VBScript sees of the control: created with CreateObject, initial values,
' property round trips, the 16-bit limit of the integer properties, and two device methods on a
' port where the simulated card reader listens.
' Arguments: <ProgID> <COM port number>. Exit code: the number of failed checks, or 100 when the
' script stopped on an error.
Option Explicit

Const SCRIPT_ERROR = 100
Dim failures
failures = 0

Sub Fail(what, actual, expected)
  WScript.Echo "FAIL " & what & ": got " & actual & " (" & TypeName(actual) & "), expected " & expected
  failures = failures + 1
End Sub

Sub CheckTyped(what, actual, expected, kind)
  If VarType(actual) <> kind Then
    Fail what, actual, expected
  ElseIf actual <> expected Then
    Fail what, actual, expected
  End If
End Sub

Sub CheckNumber(what, actual, expected)
  CheckTyped what, actual, expected, vbInteger
End Sub

Sub CheckText(what, actual, expected)
  CheckTyped what, actual, expected, vbString
End Sub

Function Main(progId, comPort)
  Dim pad, refusal
  Set pad = CreateObject(progId)

  CheckNumber "initial iBaudRate", pad.iBaudRate, 9600
  CheckNumber "initial iBpPort", pad.iBpPort, 1
  CheckNumber "initial iEncryptType", pad.iEncryptType, 0
  CheckNumber "initial iPwdDataLen", pad.iPwdDataLen, 0
  CheckNumber "initial iPadTimes", pad.iPadTimes, 1
  CheckNumber "initial iComPort", pad.iComPort, 1
  CheckNumber "initial iTracknum", pad.iTracknum, 0
  CheckNumber "initial iIbmCharacter", pad.iIbmCharacter, 0
  CheckNumber "initial iStatus", pad.iStatus, 0
  CheckNumber "initial iDesPinLength", pad.iDesPinLength, 6
  CheckNumber "initial iBp_K_1200", pad.iBp_K_1200, 0
  CheckNumber "initial iTimeOut", pad.iTimeOut, 5
  CheckNumber "initial iDesType", pad.iDesType, 1
  CheckNumber "initial iMkeyId", pad.iMkeyId, 0
  CheckNumber "initial iWkeyId", pad.iWkeyId, 0
  CheckText "initial cPwdData", pad.cPwdData, ""
  CheckText "initial cComPort", pad.cComPort, ""
  CheckText "initial cTrack2Data", pad.cTrack2Data, ""
  CheckText "initial cTrack3Data", pad.cTrack3Data, ""
  CheckText "initial cInput2Data", pad.cInput2Data, ""
  CheckText "initial cInput3Data", pad.cInput3Data, ""
  CheckText "initial cComData", pad.cComData, ""
  CheckText "initial cMkey", pad.cMkey, ""
  CheckText "initial cWorkKey", pad.cWorkKey, ""
  CheckText "initial cAccount", pad.cAccount, ""
  CheckText "initial cEncryPtedPin", pad.cEncryPtedPin, ""

  pad.iDesPinLength = 12
  CheckNumber "written iDesPinLength", pad.iDesPinLength, 12
  pad.iMkeyId = -1
  CheckNumber "written iMkeyId", pad.iMkeyId, -1
  pad.iTimeOut = 32767
  CheckNumber "highest 16-bit value", pad.iTimeOut, 32767
  pad.cAccount = "4321987654321098"
  CheckText "written cAccount", pad.cAccount, "4321987654321098"
  pad.cTrack2Data = "it's " & Chr(233)
  CheckText "written cTrack2Data", pad.cTrack2Data, "it's " & Chr(233)

  ' A baud rate above 32767 doesn't fit the property and is refused by the dispatch service,
  ' which the script engine reports as its own overflow error.
  On Error Resume Next
  pad.iBaudRate = 38400
  refusal = Err.Number
  Err.Clear
  On Error Goto 0
  If refusal <> 6 Then Fail "error for 38400", refusal, 6
  CheckNumber "baud rate after 38400", pad.iBaudRate, 9600

  pad.cComPort = "COM3"
  pad.iComPort = comPort
  pad.iTimeOut = 5
  pad.iBpPort = 2
  pad.SelBpPort
  CheckNumber "status after SelBpPort", pad.iStatus, 0

  pad.cComData = "Hello"
  pad.SendComData
  CheckNumber "status after SendComData", pad.iStatus, 0
  CheckText "cComData after SendComData", pad.cComData, ""
  pad.SendComData
  CheckNumber "status after an empty SendComData", pad.iStatus, 22
  CheckText "cComPort kept", pad.cComPort, "COM3"

  Main = failures
End Function

' The script host ends an uncaught error with exit code 0, so errors are turned into one here.
Dim exitCode
On Error Resume Next
exitCode = Main(WScript.Arguments.Item(0), CInt(WScript.Arguments.Item(1)))
If Err.Number <> 0 Then
  WScript.Echo "ERROR " & Hex(Err.Number) & " " & Err.Description
  exitCode = SCRIPT_ERROR
End If
On Error Goto 0
WScript.Quit exitCode
