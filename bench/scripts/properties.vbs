' Property put and get through IDispatch from VBScript: the control's iTimeOut, spelled as the
' type library has it and in lower case, against Scripting.Dictionary's CompareMode (a plain
' number property of another automation object) in the same script, rounds alternating.
'   cscript //nologo properties.vbs <count> <rounds>
' Prints vbscript_<exact|other>_ratio=<control time / Dictionary time>, medians of the rounds
' (at most 100). Timer ticks in 1/128 s under Wine: counts must make each loop last well over that.
Option Explicit
Dim count, rounds, pad, dictionary
count = CLng(WScript.Arguments(0))
rounds = CLng(WScript.Arguments(1))
Set pad = CreateObject("Torvadex.vadex")
Set dictionary = CreateObject("Scripting.Dictionary")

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

Function Floor()
  Dim i, x, start
  start = Timer
  For i = 1 To count
    dictionary.CompareMode = 1
    x = dictionary.CompareMode
  Next
  Floor = Timer - start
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
Dim exactRatios(99), otherRatios(99), r, f
If rounds > MAX_ROUNDS Then rounds = MAX_ROUNDS
For r = 0 To rounds - 1
  f = Floor()
  exactRatios(r) = Exact() / f
  otherRatios(r) = Other() / Floor()
Next
WScript.Echo "vbscript_exact_ratio=" & FormatNumber(Median(exactRatios, rounds), 3)
WScript.Echo "vbscript_other_ratio=" & FormatNumber(Median(otherRatios, rounds), 3)
