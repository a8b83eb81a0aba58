' The MSI packages' EXTENSIONID: a deferred custom action, once the files are installed, writes
' the extensions that policy_check.vbs's CheckExtensionIds let through into the browser host's
' manifests in the install folder. Its CustomActionData is
' "<Chromium manifest>|<Firefox manifest>|<Chromium IDs>|<Firefox IDs>", each list ";"-joined ("|"
' is in no path and no ID). Only the list's line changes, so the project's own IDs give back the
' staged file byte for byte.
Const kSucceeded = 1, kFailed = 3

Function WriteExtensionIds()
  Dim parts
  WriteExtensionIds = kFailed
  parts = Split(Session.Property("CustomActionData"), "|")
  If UBound(parts) <> 3 Then Exit Function  ' the installer's log names the action that failed
  If Not Rewritten(parts(0), "allowed_origins", "chrome-extension://", "/", parts(2)) Then Exit Function
  If Not Rewritten(parts(1), "allowed_extensions", "", "", parts(3)) Then Exit Function
  WriteExtensionIds = kSucceeded
End Function

' Whether the manifest's field now lists each ID of ids (";"-joined), between prefix and suffix.
Function Rewritten(manifest, field, prefix, suffix, ids)
  Dim files, text, form, entries, id
  Rewritten = False
  Set files = CreateObject("Scripting.FileSystemObject")
  With files.OpenTextFile(manifest)
    text = .ReadAll
    .Close
  End With
  Set form = New RegExp
  form.Pattern = """" & field & """: \[[^\]]*\]"
  If Not form.Test(text) Then Exit Function
  entries = ""
  For Each id In Split(ids, ";")
    If entries <> "" Then entries = entries & ", "
    entries = entries & """" & prefix & id & suffix & """"
  Next
  With files.CreateTextFile(manifest, True)
    .Write form.Replace(text, """" & field & """: [" & entries & "]")
    .Close
  End With
  Rewritten = True
End Function
