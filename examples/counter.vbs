' The counter flow of counter.html for the script host, in VBScript: reads the customer's card,
' takes the account number from track 2 and asks the PIN pad for the encrypted PIN block.
'   cscript //nologo counter.vbs [<card reader port> <PIN pad port>]
' Exit code: 0 done, 1 card not read, 2 no account on the card, 3 no PIN.
Option Explicit

Const STATUS_OK = 0
Const DONE = 0, CARD_NOT_READ = 1, NO_ACCOUNT = 2, NO_PIN = 3
Const CUSTOMER_SECONDS = 20 ' to swipe the card, and between two keys on the PIN pad
' The working key comes from the bank's host system, encrypted under the PIN pad's master key.
' This one is the device simulator's test key.
Const WORKING_KEY = "4E9A4E20935D5DE7"

Dim readerPort, padPort
readerPort = 1
padPort = 2
If WScript.Arguments.Count > 1 Then
  readerPort = CInt(WScript.Arguments(0))
  padPort = CInt(WScript.Arguments(1))
End If

' iReason, when a call failed: why, in the teller's words for each device.
Const NOT_PERMITTED = 1, NO_PORT = 2, NO_ANSWER = 3, DEVICE_FAILURE = 4, CANCELLED = 5, BAD_ANSWER = 6
Const INPUT_REFUSED = 7, LINE_FAILURE = 8, NOTHING_ENTERED = 10

Function ReaderTrouble(reason)
  Select Case reason
    Case NOT_PERMITTED: ReaderTrouble = "This page may not use the card reader on COM" & readerPort & ". Call support."
    Case NO_PORT: ReaderTrouble = "The card reader is not connected to COM" & readerPort & "."
    Case NO_ANSWER: ReaderTrouble = "The card reader did not answer: check its cable and power."
    Case NOTHING_ENTERED: ReaderTrouble = "No card was swiped in time. Ask the customer to swipe the card again; if they did, check the card reader's cable."
    Case DEVICE_FAILURE: ReaderTrouble = "The card could not be read. Ask the customer to swipe it again, stripe towards the reader."
    Case BAD_ANSWER: ReaderTrouble = "The device on COM" & readerPort & " does not answer as a card reader: check the cable and the port."
    Case LINE_FAILURE: ReaderTrouble = "The line to the card reader failed: check its cable."
    Case Else: ReaderTrouble = "The card reader failed. Try again; call support if it keeps failing."
  End Select
End Function

Function PadTrouble(reason)
  Select Case reason
    Case NOT_PERMITTED: PadTrouble = "This page may not use the PIN pad on COM" & padPort & ". Call support."
    Case NO_PORT: PadTrouble = "The PIN pad is not connected to COM" & padPort & "."
    Case NO_ANSWER: PadTrouble = "The PIN pad did not answer: check its cable and power."
    Case NOTHING_ENTERED: PadTrouble = "No PIN was entered in time. Ask the customer whether to try again."
    Case DEVICE_FAILURE: PadTrouble = "The PIN pad refused: it may not hold the bank's keys. Call support."
    Case CANCELLED: PadTrouble = "The customer cancelled."
    Case BAD_ANSWER: PadTrouble = "The device on COM" & padPort & " does not answer as a PIN pad: check the cable and the port."
    Case INPUT_REFUSED: PadTrouble = "The PIN pad could not take the bank's working key. Call support."
    Case LINE_FAILURE: PadTrouble = "The line to the PIN pad failed: check its cable."
    Case Else: PadTrouble = "The PIN pad failed. Try again; call support if it keeps failing."
  End Select
End Function

' Track 2 begins with the account number (13 to 19 digits), followed by "=".
Function AccountFromTrack2(track2)
  Dim account, digits
  account = track2
  If InStr(track2, "=") > 0 Then account = Left(track2, InStr(track2, "=") - 1)
  Set digits = New RegExp
  digits.Pattern = "^[0-9]{13,19}$"
  If digits.Test(account) Then AccountFromTrack2 = account Else AccountFromTrack2 = ""
End Function

Function ServeCustomer(pad)
  Dim account
  pad.iTimeOut = CUSTOMER_SECONDS

  WScript.Echo "Ask the customer to swipe the card."
  pad.iComPort = readerPort
  pad.iTracknum = 2
  pad.iIbmCharacter = 0
  pad.ReadWebMsr
  If pad.iStatus <> STATUS_OK Then
    WScript.Echo ReaderTrouble(pad.iReason)
    ServeCustomer = CARD_NOT_READ
    Exit Function
  End If
  account = AccountFromTrack2(pad.cTrack2Data)
  pad.cTrack2Data = ""
  If account = "" Then
    WScript.Echo "This card has no account number on its stripe. Ask the customer for another card."
    ServeCustomer = NO_ACCOUNT
    Exit Function
  End If

  WScript.Echo "Ask the customer to type the PIN on the PIN pad and press Enter."
  pad.iComPort = padPort
  pad.iDesType = 1       ' single DES
  pad.iMkeyId = 1        ' the master key slot that holds the bank's key
  pad.iWkeyId = 2
  pad.iDesPinLength = 0  ' the customer ends the PIN with Enter
  pad.iPadTimes = 1
  pad.cWorkKey = WORKING_KEY
  pad.cAccount = account
  pad.Ansi98webGetDesKey
  If pad.iStatus <> STATUS_OK Then
    WScript.Echo PadTrouble(pad.iReason)
    ServeCustomer = NO_PIN
    Exit Function
  End If
  ' The block is encrypted under the working key: this is what goes to the bank's host system.
  WScript.Echo "pinblock " & pad.cEncryPtedPin
  pad.cEncryPtedPin = ""
  ServeCustomer = DONE
End Function

WScript.Quit ServeCustomer(CreateObject("Torvadex.vadex"))
