' The site lock's policy as an installer is given it, checked before anything is written, by the
' rules the control and the host apply: every origin scheme://host[:port] or scheme://*.domain[:port]
' (http or https, an ASCII host name: internationalised names in their xn-- form), a wildcard's
' domain one that can be registered, a plain http origin only when the deployment says so (the PIN
' travels in the page), every COM port a number from 1 to 32767, and no origin or no port only when
' the deployment says so. One file for both installers: install.cmd runs it with
' cscript (and uninstall.cmd, for its own command line), the MSI packages run
' ClearPackageProperties and CheckPackagePolicy as custom actions (where Session exists and
' WScript does not).
Const kMaxEntries = 16  ' the MSI packages' slots; install.cmd keeps the same limit
Const kEndOfArguments = "--end"  ' what the install scripts put after their caller's arguments
Dim program  ' the install script whose command line is checked

' Why origin does not have the rule form, or "" when it has; a plain http one only with allowHttp,
' which allowHttpSwitch names.
Function OriginProblem(origin, allowHttp, allowHttpSwitch)
  Dim form, colon, port
  Set form = New RegExp
  form.IgnoreCase = True
  form.Pattern = "^https?://(\*\.)?[a-z0-9_-]+(\.[a-z0-9_-]+)*(:[0-9]{1,5})?/?$"
  OriginProblem = ""
  If Not form.Test(origin) Then
    OriginProblem = "'" & origin & "' is not an origin of the form https://host[:port] or https://*.domain[:port] (http or https, no path)"
    Exit Function
  End If
  If LCase(Left(origin, 5)) = "http:" And Not allowHttp Then
    OriginProblem = "'" & origin & "' is a plain http origin: the PIN would travel unencrypted in the page; use https, " & _
                    "or say so explicitly with " & allowHttpSwitch
    Exit Function
  End If
  colon = InStrRev(origin, ":")
  If colon > Len("https:") Then
    port = Replace(Mid(origin, colon + 1), "/", "")
    If CLng(port) < 1 Or CLng(port) > 65535 Then OriginProblem = "'" & origin & "' names a port outside 1-65535" : Exit Function
  End If
  If InStr(origin, "*.") > 0 Then OriginProblem = WildcardProblem(origin)
End Function

' Why a wildcard origin would let in sites that anyone may register, or "" when it leaves a
' registrable domain below it: its domain must not be a public suffix, which is a rule of the
' list, a name one level below a "*." rule that no "!" rule excepts, or a top-level name (the
' list's default rule).
Function WildcardProblem(origin)
  Dim domain, dot, rules, isSuffix
  domain = LCase(Mid(origin, InStr(origin, "*.") + 2))
  If InStr(domain, ":") > 0 Then domain = Left(domain, InStr(domain, ":") - 1)
  domain = Replace(domain, "/", "")
  dot = InStr(domain, ".")
  rules = PublicSuffixRules()
  If dot = 0 Then
    isSuffix = True
  Else
    isSuffix = InStr(rules, "|" & domain & "|") > 0 Or (InStr(rules, "|*." & Mid(domain, dot + 1) & "|") > 0 And _
                                                     InStr(rules, "|!" & domain & "|") = 0)
  End If
  WildcardProblem = ""
  If isSuffix Then
    WildcardProblem = "'" & origin & "' would allow every site below '" & domain & "', where anyone may register one: " & _
                      "a wildcard must name a domain of the bank's, as https://*.bank." & domain
  End If
End Function

' The public suffix list's rules, each between two "|" (names in their xn-- form), written in when
' the packages are built from the list that Debian's publicsuffix package installs.
Dim publicSuffixes
Function PublicSuffixRules()
  Dim rules
  If IsEmpty(publicSuffixes) Then
    rules = "|"
    ' @PUBLIC_SUFFIX_RULES@
    publicSuffixes = rules
  End If
  PublicSuffixRules = publicSuffixes
End Function

' Why port is not a COM port number of the policy, or "" when it is.
Function PortProblem(port)
  Dim form
  Set form = New RegExp
  form.Pattern = "^[0-9]{1,5}$"
  PortProblem = ""
  If Not form.Test(port) Then
    PortProblem = "'" & port & "' is not a COM port number (1-32767, the number alone: 3, not COM3)"
  ElseIf CLng(port) < 1 Or CLng(port) > 32767 Then
    PortProblem = "'" & port & "' is not a COM port number (1-32767)"
  End If
End Function

' The entries of a list property: separated by semicolons, commas or spaces.
Function ListEntries(text)
  Dim spaced
  spaced = Trim(Replace(Replace(Replace(text, ";", " "), ",", " "), vbTab, " "))
  Do While InStr(spaced, "  ") > 0
    spaced = Replace(spaced, "  ", " ")
  Loop
  If spaced = "" Then
    ListEntries = Array()
  Else
    ListEntries = Split(spaced, " ")
  End If
End Function

' Why the whole policy is refused, or "" when it may be written; anySite and anyPort say that no
' origin or no port is meant, allowHttp that plain http origins are, and the switches name how the
' installer is told so.
Function PolicyProblem(sites, ports, anySite, anyPort, allowHttp, anySiteSwitch, anyPortSwitch, allowHttpSwitch)
  Dim entry, problem
  PolicyProblem = ""
  If UBound(sites) + 1 > kMaxEntries Then PolicyProblem = "more than " & kMaxEntries & " origins" : Exit Function
  If UBound(ports) + 1 > kMaxEntries Then PolicyProblem = "more than " & kMaxEntries & " COM ports" : Exit Function
  For Each entry In sites
    problem = OriginProblem(entry, allowHttp, allowHttpSwitch)
    If problem <> "" Then PolicyProblem = problem : Exit Function
  Next
  For Each entry In ports
    problem = PortProblem(entry)
    If problem <> "" Then PolicyProblem = problem : Exit Function
  Next
  If UBound(sites) < 0 And Not anySite Then
    PolicyProblem = "no origin given: every page a browser lets load the control could use the devices; name the origins, or say so explicitly with " & anySiteSwitch
  ElseIf UBound(ports) < 0 And Not anyPort Then
    PolicyProblem = "no COM port given: the control and the browser host could open every port; name the ports, or say so explicitly with " & anyPortSwitch
  End If
End Function

' The MSI packages' own properties, with a lower-case letter so that they are private. msiexec's
' command line may still set a private property (Windows's installer takes one there; Wine's makes
' every name given there upper case), so the first custom action clears them all, before the
' installed version's lists are searched for: the policy then holds only what ALLOWEDSITES and
' ALLOWEDCOMPORTS gave, or what the installed version remembered, and CheckPackagePolicy checked.
Function ClearPackageProperties()
  Dim name, i
  For Each name In Array("TorvadexSites", "TorvadexPorts", "TorvadexSavedSites", "TorvadexSavedPorts", _
                         "TorvadexSavedAnySite", "TorvadexSavedAnyPort", "TorvadexSavedAllowHttp", _
                         "TorvadexSiteCount", "TorvadexPortCount", "TorvadexWritePolicy", "TorvadexPolicyProblem", _
                         "TorvadexExtensionIds", "TorvadexSavedExtensionIds", "TorvadexChromiumIds", "TorvadexFirefoxIds")
    Session.Property(name) = ""
  Next
  For i = 1 To kMaxEntries
    Session.Property("TorvadexSite" & i) = ""
    Session.Property("TorvadexPort" & i) = ""
  Next
  ClearPackageProperties = 1
End Function

' The lists come from ALLOWEDSITES, ALLOWEDCOMPORTS, ANYSITE, ANYPORT and ALLOWHTTP, or when none is given
' from what the installed (or upgraded) version remembered. Checked, they fill TorvadexSite1..,
' TorvadexPort1.. and their counts for the policy's components, and TorvadexWritePolicy, which
' installs the component that clears both policy values first and remembers the lists: the policy
' becomes exactly these lists. Refused, TorvadexPolicyProblem stops the install at the launch
' condition, on an installed counter too, before anything is written. With no list anywhere, a
' policy that Group Policy already set lets the package install and leave it alone. A counter that
' has the package is reinstalled when given new lists: Windows's installer would otherwise keep
' every installed component as it is. At removal the slots say which entries the package takes
' away again (none with KEEPPOLICY=1); a removal is never refused.
Function CheckPackagePolicy()
  Dim given, remembered, sites, ports, anySite, anyPort, allowHttp, i, problem
  CheckPackagePolicy = 1  ' the launch condition stops the install, with the reason
  given = Session.Property("ALLOWEDSITES") & Session.Property("ALLOWEDCOMPORTS") & Session.Property("ANYSITE") & _
          Session.Property("ANYPORT") <> ""
  remembered = Session.Property("TorvadexSavedSites") & Session.Property("TorvadexSavedPorts") & _
               Session.Property("TorvadexSavedAnySite") & Session.Property("TorvadexSavedAnyPort") <> ""
  If Session.Property("REMOVE") = "ALL" Then
    If remembered Then Session.Property("TorvadexWritePolicy") = "1"  ' its component goes too
    If Session.Property("KEEPPOLICY") <> "1" Then
      FillSlots ListEntries(Session.Property("TorvadexSavedSites")), ListEntries(Session.Property("TorvadexSavedPorts"))
    End If
    Exit Function
  End If
  If Not given Then
    If Not remembered And (Session.Property("Installed") <> "" Or PolicyNamesSites()) Then
      Exit Function
    End If
    Session.Property("ALLOWEDSITES") = Session.Property("TorvadexSavedSites")
    Session.Property("ALLOWEDCOMPORTS") = Session.Property("TorvadexSavedPorts")
    Session.Property("ANYSITE") = Session.Property("TorvadexSavedAnySite")
    Session.Property("ANYPORT") = Session.Property("TorvadexSavedAnyPort")
    Session.Property("ALLOWHTTP") = Session.Property("TorvadexSavedAllowHttp")
  End If
  sites = ListEntries(Session.Property("ALLOWEDSITES"))
  ports = ListEntries(Session.Property("ALLOWEDCOMPORTS"))
  anySite = Session.Property("ANYSITE") = "1"
  anyPort = Session.Property("ANYPORT") = "1"
  allowHttp = Session.Property("ALLOWHTTP") = "1"
  problem = PolicyProblem(sites, ports, anySite, anyPort, allowHttp, "ANYSITE=1", "ANYPORT=1", "ALLOWHTTP=1")
  If problem <> "" Then
    Session.Property("TorvadexPolicyProblem") = Unformatted("Torvadex: " & problem & ".")
    Exit Function
  End If
  For i = 0 To UBound(ports)
    ports(i) = CStr(CLng(ports(i)))
  Next
  FillSlots sites, ports
  Session.Property("TorvadexSites") = Joined(sites, ";")
  Session.Property("TorvadexPorts") = Joined(ports, ";")
  Session.Property("ANYSITE") = Flag(anySite And UBound(sites) < 0)
  Session.Property("ANYPORT") = Flag(anyPort And UBound(ports) < 0)
  Session.Property("ALLOWHTTP") = Flag(allowHttp)
  Session.Property("TorvadexWritePolicy") = "1"
  If given And Session.Property("Installed") <> "" And Session.Property("REINSTALL") = "" Then
    Session.Property("REINSTALL") = "ALL"
  End If
End Function

' The extensions the browser host's manifests let in: EXTENSIONID, or when not given what the
' installed (or upgraded) version remembered, or the project's own. Chromium's IDs fill
' TorvadexChromiumIds and Firefox's TorvadexFirefoxIds (each ";"-joined, for the deferred action
' that writes the manifests); a browser family none is given for keeps the project's own ID,
' which the staged manifests hold. A refused ID stops the install at the launch condition, before
' anything is written; a removal is never refused.
Const kOwnExtensionIds = "pjongbobbldjdeoaelgobklfogjhikbh torvadex@torvadex.example"
Function CheckExtensionIds()
  Dim ids, own, entry, chromium, firefox, problem
  CheckExtensionIds = 1
  problem = ""
  If Session.Property("REMOVE") = "ALL" Or Session.Property("TorvadexPolicyProblem") <> "" Then Exit Function
  ids = ListEntries(Session.Property("EXTENSIONID"))
  If UBound(ids) < 0 Then ids = ListEntries(Session.Property("TorvadexSavedExtensionIds"))
  own = ListEntries(kOwnExtensionIds)
  If UBound(ids) < 0 Then ids = own
  If UBound(ids) + 1 > kMaxEntries Then problem = "more than " & kMaxEntries & " extension IDs"
  chromium = Array() : firefox = Array()
  For Each entry In ids
    If problem = "" Then
      If IsChromiumId(entry) Then
        chromium = Appended(chromium, entry)
      ElseIf IsFirefoxId(entry) Then
        firefox = Appended(firefox, entry)
      Else
        problem = "'" & entry & "' is not an extension ID: Chromium's are 32 letters a-p, Firefox's name@domain " & _
                  "(letters, digits, '.', '-', '_') or a GUID in braces"
      End If
    End If
  Next
  If problem <> "" Then
    Session.Property("TorvadexPolicyProblem") = Unformatted("Torvadex: EXTENSIONID: " & problem & ".")
    Exit Function
  End If
  Session.Property("TorvadexExtensionIds") = Joined(ids, ";")
  If UBound(chromium) < 0 Then chromium = Array(own(0))
  If UBound(firefox) < 0 Then firefox = Array(own(1))
  Session.Property("TorvadexChromiumIds") = Joined(chromium, ";")
  Session.Property("TorvadexFirefoxIds") = Joined(firefox, ";")
  If Session.Property("EXTENSIONID") <> "" And Session.Property("Installed") <> "" And _
     Session.Property("REINSTALL") = "" Then
    Session.Property("REINSTALL") = "ALL"
  End If
End Function

Function IsChromiumId(id)
  IsChromiumId = Matches(id, "^[a-p]{32}$")
End Function

Function IsFirefoxId(id)
  IsFirefoxId = Matches(id, "^[A-Za-z0-9._-]+@[A-Za-z0-9._-]+$") Or _
                Matches(id, "^\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}$")
End Function

Function Matches(text, pattern)
  Dim form
  Set form = New RegExp
  form.Pattern = pattern
  Matches = form.Test(text)
End Function

' Whether the policy key already holds AllowedSites, as Group Policy's template writes it. Read
' here: the installer's own search can't read a multi-string value under Wine. Every process
' sees the one key, whatever its registry view.
Function PolicyNamesSites()
  On Error Resume Next
  CreateObject("WScript.Shell").RegRead "HKLM\SOFTWARE\Policies\Torvadex\AllowedSites"
  PolicyNamesSites = Err.Number = 0
End Function

Sub FillSlots(sites, ports)
  Dim i
  Session.Property("TorvadexSiteCount") = CStr(UBound(sites) + 1)
  Session.Property("TorvadexPortCount") = CStr(UBound(ports) + 1)
  For i = 0 To UBound(sites)
    Session.Property("TorvadexSite" & (i + 1)) = sites(i)
  Next
  For i = 0 To UBound(ports)
    Session.Property("TorvadexPort" & (i + 1)) = ports(i)
  Next
End Sub

' The text written so that the installer's formatting gives it back whole: the launch condition's
' message is formatted, which took "[:port]" out of the rule.
Function Unformatted(text)
  Unformatted = Replace(Replace(Replace(text, "[", Chr(1)), "]", "[\]]"), Chr(1), "[\[]")
End Function

Function Flag(value)
  If value Then Flag = "1" Else Flag = "0"
End Function

' Join, which Wine's VBScript lacks.
Function Joined(list, separator)
  Dim i
  Joined = ""
  For i = 0 To UBound(list)
    If i > 0 Then Joined = Joined & separator
    Joined = Joined & list(i)
  Next
End Function

Function Appended(list, item)
  ReDim Preserve list(UBound(list) + 1)
  list(UBound(list)) = item
  Appended = list
End Function

' The install scripts' command lines, after the mode: install.cmd's
'   check|answer [<origin>...] [/ports <number>...] [/anysite] [/anyport] [/allowhttp] [/keys <file>] --end
' and uninstall.cmd's
'   uninstall [/policy] --end
' Each script puts --end after its caller's arguments: an unclosed quote among them takes it into
' the last argument (an unquoted & or | ends the command before it), and such a line is refused.
' Every mode exits 1 when refused, printing the reason, and 2 when the usage is asked for.
' "check" prints only a refusal's reason, and exits 3 when nothing is given; "answer" prints the
' lines sites=, ports= (each list joined with ';', which no entry can hold), anysite=,
' anyport= (1 when no origin or no port is set, as asked) and keys= (the key file, or nothing). "uninstall" exits 0 for a removal
' that keeps the policy and 3 for one that removes it too.
Sub CheckCommandLine()
  Dim arguments, last, mode, argument
  Set arguments = WScript.Arguments
  last = arguments.Count - 1
  program = "install.cmd"
  If last < 1 Then Refuse "the install scripts run this checker"
  mode = arguments.Item(0)
  If mode = "uninstall" Then program = "uninstall.cmd"
  If mode <> "check" And mode <> "answer" And mode <> "uninstall" Then Refuse "the install scripts run this checker"
  If arguments.Item(last) <> kEndOfArguments Then
    Refuse "the command line ends early: an argument holds a quote that is not closed, or an unquoted &, |, < or >"
  End If
  If last > 1 Then
    argument = LCase(arguments.Item(1))
    If argument = "/?" Or argument = "-h" Or argument = "--help" Then WScript.Quit 2
  End If
  If mode = "uninstall" Then
    CheckUninstallLine arguments, last
  Else
    CheckInstallLine arguments, last, mode
  End If
End Sub

Sub CheckInstallLine(arguments, last, mode)
  Dim sites, ports, inPorts, anySite, anyPort, allowHttp, keyFile, argument, problem, i
  If last = 1 Then WScript.Quit 3
  sites = Array() : ports = Array() : inPorts = False : anySite = False : anyPort = False : allowHttp = False
  keyFile = ""
  i = 1
  Do While i < last  ' Wine's argument list can't be enumerated
    argument = arguments.Item(i)
    If LCase(argument) = "/keys" Then
      If keyFile <> "" Then Refuse "/keys given twice"
      If i + 1 = last Then Refuse "/keys names no key file"
      i = i + 1
      keyFile = arguments.Item(i)
      If keyFile = "" Or Left(keyFile, 1) = "/" Then Refuse "/keys names no key file"
    ElseIf LCase(argument) = "/ports" Then
      inPorts = True
    ElseIf LCase(argument) = "/anysite" Then
      anySite = True
    ElseIf LCase(argument) = "/anyport" Then
      anyPort = True
    ElseIf LCase(argument) = "/allowhttp" Then
      allowHttp = True
    ElseIf Left(argument, 1) = "/" Or Left(argument, 1) = "-" Then
      Refuse "unknown switch '" & argument & "' (install.cmd /? shows the usage)"
    ElseIf inPorts Then
      ports = Appended(ports, argument)
    Else
      sites = Appended(sites, argument)
    End If
    i = i + 1
  Loop
  problem = PolicyProblem(sites, ports, anySite, anyPort, allowHttp, "/anysite", "/anyport", "/allowhttp")
  If problem <> "" Then Refuse problem
  If mode = "check" Then Exit Sub
  For i = 0 To UBound(ports)
    ports(i) = CStr(CLng(ports(i)))
  Next
  WScript.Echo "sites=" & Joined(sites, ";")
  WScript.Echo "ports=" & Joined(ports, ";")
  WScript.Echo "anysite=" & Flag(anySite And UBound(sites) < 0)
  WScript.Echo "anyport=" & Flag(anyPort And UBound(ports) < 0)
  WScript.Echo "keys=" & keyFile
End Sub

Sub CheckUninstallLine(arguments, last)
  If last = 1 Then WScript.Quit 0
  If last = 2 And LCase(arguments.Item(1)) = "/policy" Then WScript.Quit 3
  If last = 2 Then Refuse "unknown argument '" & arguments.Item(1) & "' (uninstall.cmd /? shows the usage)"
  Refuse "one argument at most (uninstall.cmd /? shows the usage)"
End Sub

Sub Refuse(problem)
  If program = "uninstall.cmd" Then
    WScript.Echo program & ": " & problem & "; nothing was removed."
  Else
    WScript.Echo program & ": " & problem & "; nothing was installed."
  End If
  WScript.Quit 1
End Sub

If IsEmpty(Session) Then CheckCommandLine
