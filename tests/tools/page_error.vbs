' A page script whose helper raises an error that nothing catches.
Sub CheckStatus(control)
  If control.iStatus <> 0 Then
    Err.Raise vbObjectError + 22, "page", "the pad did not answer, iStatus " & control.iStatus
  End If
End Sub

Dim control
Set control = CreateObject("Torvadex.vadex")
WScript.Echo "before the error"
CheckStatus control
control.iStatus = 22
CheckStatus control
WScript.Echo "after the error"
