' The MSI packages' KEYFILE: a deferred custom action, in the system's context once the files are
' installed, runs the installed probe's "keys import" on the file the administrator named. The
' installer holds only the file's path (its CustomActionData is "<probe>|<key file>": "|" is in no
' path); the probe alone reads the file, and what it says (the check values, or the line and rule
' a refused file breaks, never a key byte) goes into the installer's log. A refused file fails the
' install, which rolls back; the probe installs nothing from a file with any problem.
Const kInfoMessage = &H04000000  ' msiMessageTypeInfo: a line of the log
Const kSucceeded = 1, kFailed = 3

Function ImportKeys()
  Dim data, separator, probe, keyFile, shell, files, answer, command, code, said
  ImportKeys = kFailed
  data = Session.Property("CustomActionData")
  separator = InStr(data, "|")
  If separator = 0 Then Logged "Torvadex: the key import was given no key file." : Exit Function
  probe = Left(data, separator - 1)
  keyFile = Mid(data, separator + 1)
  ' cmd.exe would take a quote as the end of the path and expand %...% inside it.
  If InStr(keyFile, """") > 0 Or InStr(keyFile, "%") > 0 Then
    Logged "Torvadex: KEYFILE must be a file's path, without "" or %: no key was installed."
    Exit Function
  End If
  Set shell = CreateObject("WScript.Shell")
  Set files = CreateObject("Scripting.FileSystemObject")
  ' The probe's words are taken from a file in the install folder, which only administrators may
  ' write: Wine's script host can't read a program's output, and a shared temporary folder could
  ' hold a file that another user made first.
  answer = files.GetParentFolderName(probe) & "\keys-import.txt"
  ' The system folder's cmd.exe: Wine's ExpandEnvironmentStrings gives a string that ends early.
  command = files.GetSpecialFolder(1) & "\cmd.exe /c """"" & probe & """ keys import """ & keyFile & _
            """ > """ & answer & """ 2>&1"""
  code = shell.Run(command, 0, True)
  said = ""
  If files.FileExists(answer) Then
    With files.OpenTextFile(answer)
      If Not .AtEndOfStream Then said = .ReadAll
      .Close
    End With
    files.DeleteFile answer, True
  End If
  If code <> 0 Then
    Logged "Torvadex: the key file was refused (torvadex-probe exit code " & code & "), no key was installed: " & said
    Exit Function
  End If
  Logged "Torvadex: installed the PIN pad keys of the key file: " & said
  ImportKeys = kSucceeded
End Function

Sub Logged(text)
  Dim line
  Set line = Session.Installer.CreateRecord(1)
  line.StringData(0) = "[1]"  ' the text itself is not formatted
  line.StringData(1) = text
  Session.Message kInfoMessage, line
End Sub
