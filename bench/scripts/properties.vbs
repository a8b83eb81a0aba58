' Property put and get through IDispatch from VBScript: the control's number iTimeOut, spelled as
' the type library has it and in lower case, and its text cAccount, against the same put and get
' of a value under a key of Scripting.Dictionary's Item (the property of another automation
' object that pages use to keep values) in the same script, rounds alternating.
'   cscript //nologo properties.vbs <count> <rounds>
' Prints vbscript_<exact|other|text>_ratio=<control time / Dictionary time>, medians of the
' rounds (at most 100). Timer ticks in 1/128 s under Wine: counts must make each loop last well
' over that.
Option Explicit
Dim count, rounds, pad, dictionary, account
count = CLng(WScript.Arguments(0))
rounds = CLng(WScript.Arguments(1))
Set pad = CreateObject("Torvadex.vadex")
Set dictionary = CreateObject("Scripting.Dictionary")
account = "6217001234567890128"
dictionary.Add "number", 0
dictionary.Add "text", ""

' Each loop is written out by hand, as a page would write the access: a loop that took the
' member by name would measure a late-bound call of its own on top (and Wine's VBScript does not
' run functions made with ExecuteGlobal).
Function Exact()
  Dim i, x, start
  start = Timer
  For i = 1 To count
    pad.iTimeOut = 1
    x = pad.iTimeOut
  Next
  Exact = Timer - start
End Function

Function Other()
  Dim i, x, start
  start = Timer
  For i = 1 To count
    pad.itimeout = 1
    x = pad.itimeout
  Next
  Other = Timer - start
End Function

Function Text()
  Dim i, x, start
  start = Timer
  For i = 1 To count
    pad.cAccount = account
    x = pad.cAccount
  Next
  Text = Timer - start
End Function

Function NumberFloor()
  Dim i, x, start
  start = Timer
  For i = 1 To count
    dictionary.Item("number") = 1
    x = dictionary.Item("number")
  Next
  NumberFloor = Timer - start
End Function

Function TextFloor()
  Dim i, x, start
  start = Timer
  For i = 1 To count
    dictionary.Item("text") = account
    x = dictionary.Item("text")
  Next
  TextFloor = Timer - start
End Function

' The first n values, sorted in place.
Function Median(values, n)
  Dim i, j, t
  For i = 0 To n - 1
    For j = i + 1 To n - 1
      If values(j) < values(i) Then
        t = values(i)
        values(i) = values(j)
        values(j) = t
      End If
    Next
  Next
  Median = values(n \ 2)
End Function

' Fixed arrays: Wine's VBScript faults on a dynamic array filled from function results.
Const MAX_ROUNDS = 100
Dim exactRatios(99), otherRatios(99), textRatios(99), r, f
If rounds > MAX_ROUNDS Then rounds = MAX_ROUNDS
pad.cAccount = account
If pad.cAccount <> account Then
  WScript.Echo "the text read back is not the text put"
  WScript.Quit 1
End If
For r = 0 To rounds - 1
  f = NumberFloor()
  exactRatios(r) = Exact() / f
  otherRatios(r) = Other() / NumberFloor()
  textRatios(r) = Text() / TextFloor()
Next
WScript.Echo "vbscript_exact_ratio=" & FormatNumber(Median(exactRatios, rounds), 3)
WScript.Echo "vbscript_other_ratio=" & FormatNumber(Median(otherRatios, rounds), 3)
WScript.Echo "vbscript_text_ratio=" & FormatNumber(Median(textRatios, rounds), 3)
