@echo off
rem Installs the Torvadex control and its browser host on a machine without a software
rem distribution (the MSI packages are for those with one). See usage below; run as administrator.
setlocal EnableExtensions DisableDelayedExpansion
set "here=%~dp0"

rem Every argument is checked before anything is written, first by a plain call, where a quoted
rem argument stays an argument whatever it holds (delayed expansion is off, so a ! in one is a
rem character the checker refuses) and an unclosed quote takes the end marker into the last
rem argument, which the checker refuses. Only a command line it accepted goes into for /f, which
rem parses it once more, to read the checked lists from the checker's output: no file, which
rem another user could make first where this runs (the temporary folder of SYSTEM).
cscript //nologo "%here%policy_check.vbs" check %* --end
if errorlevel 3 goto usage_missing
if errorlevel 2 goto usage
if errorlevel 1 exit /b 1
set "sites=" & set "ports=" & set "anysite=" & set "anyport=" & set "keys="
for /f "tokens=1,* delims==" %%a in ('cscript //nologo "%here%policy_check.vbs" answer %* --end') do (
  for %%n in (sites ports anysite anyport keys) do if "%%a"=="%%n" set "%%a=%%b"
)
if not defined anyport (
  echo install.cmd: the policy check gave no answer; nothing was installed.
  exit /b 1
)
set "manifests=%here%browser\install\windows"
set "missing="
for %%f in ("%here%x86\torvadex.dll" "%here%x64\torvadex.dll" "%here%torvadex-probe.exe" "%here%browser\torvadex-host.exe" "%manifests%\com.torvadex.host.json" "%manifests%\firefox\com.torvadex.host.json") do (
  if not exist %%f set "missing=%%~f"
)
rem The package's folder is the caller's choice and may hold & or ): its paths are echoed in quotes.
if defined missing (
  echo install.cmd: "%missing%" is missing: unpack the whole package and check it against SHA256SUMS; nothing was installed.
  exit /b 1
)

rem The keys first, by the package's probe: a key file it refuses stops the install before
rem anything is written (the probe installs nothing from a file with a problem).
if not defined keys goto keys_done
call :import_keys
if errorlevel 1 (
  echo install.cmd: the key file was refused ^(the probe said why above^); nothing was installed.
  exit /b 1
)
:keys_done

rem A 32-bit cmd on 64-bit Windows sees the 64-bit system folder as Sysnative.
set "bits=32"
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set "bits=64"
if defined PROCESSOR_ARCHITEW6432 set "bits=64"
set "native=%SystemRoot%\System32"
if defined PROCESSOR_ARCHITEW6432 set "native=%SystemRoot%\Sysnative"
set "programs=%ProgramFiles%"
if defined ProgramW6432 set "programs=%ProgramW6432%"
rem The policy and the browsers' host keys live in the 64-bit view on 64-bit Windows.
set "view="
if "%bits%"=="64" set "view=/reg:64"

if "%bits%"=="32" goto install32
call :install "%here%x86\torvadex.dll" "%ProgramFiles(x86)%\Torvadex" "%SystemRoot%\SysWOW64\regsvr32.exe"
if errorlevel 1 exit /b 1
call :install "%here%x64\torvadex.dll" "%programs%\Torvadex" "%native%\regsvr32.exe"
if errorlevel 1 exit /b 1
goto host
:install32
call :install "%here%x86\torvadex.dll" "%programs%\Torvadex" "%native%\regsvr32.exe"
if errorlevel 1 exit /b 1

:host
for %%f in ("%here%browser\torvadex-host.exe" "%manifests%\com.torvadex.host.json") do (
  copy /y %%f "%programs%\Torvadex\" >nul
  if errorlevel 1 goto host_failed
)
copy /y "%manifests%\firefox\com.torvadex.host.json" "%programs%\Torvadex\com.torvadex.host.firefox.json" >nul
if errorlevel 1 goto host_failed
for %%k in (Google\Chrome Microsoft\Edge Chromium) do (
  reg add "HKLM\SOFTWARE\%%k\NativeMessagingHosts\com.torvadex.host" /ve /d "%programs%\Torvadex\com.torvadex.host.json" /f %view% >nul
  if errorlevel 1 goto host_failed
)
reg add "HKLM\SOFTWARE\Mozilla\NativeMessagingHosts\com.torvadex.host" /ve /d "%programs%\Torvadex\com.torvadex.host.firefox.json" /f %view% >nul
if errorlevel 1 goto host_failed

rem The policy becomes exactly what was checked: a list left out is removed, not kept from before.
set "key=HKLM\SOFTWARE\Policies\Torvadex"
call :set_list AllowedSites sites
if errorlevel 1 goto policy_failed
call :set_list AllowedComPorts ports
if errorlevel 1 goto policy_failed

echo Torvadex installed. The policy in %key% is now:
reg query "%key%" %view% 2>nul
if "%anysite%"=="1" echo WARNING: no origin is set: every page that a browser lets load the control can use the devices.
if "%anyport%"=="1" echo WARNING: no COM port is set: the control and the browser host may open every port.
exit /b 0

rem Exit codes are tested on a line of their own: Wine's cmd runs "|| ..." after a redirected
rem command even when it succeeded.

rem :set_list <value name> <variable holding its entries, separated by ;>
rem The entries reach reg.exe through delayed expansion, after the line is parsed: no text of
rem theirs can end the quotes around them.
:set_list
if not defined %2 goto remove_value
setlocal EnableDelayedExpansion
reg add "%key%" /v %1 /t REG_MULTI_SZ /s ; /d "!%2!" /f %view% >nul
exit /b %errorlevel%
:remove_value
reg query "%key%" /v %1 %view% >nul 2>&1
if errorlevel 1 exit /b 0
reg delete "%key%" /v %1 /f %view% >nul
exit /b %errorlevel%

rem The key file's path reaches the probe through delayed expansion, after the line is parsed;
rem its refusal goes where install.cmd's own messages go.
:import_keys
setlocal EnableDelayedExpansion
"!here!torvadex-probe.exe" keys import "!keys!" 2>&1
exit /b %errorlevel%

rem :install <module> <folder> <regsvr32>
:install
if not exist "%~2\" mkdir "%~2"
copy /y "%~1" "%~2\torvadex.dll" >nul
if errorlevel 1 goto copy_failed
"%~3" /s "%~2\torvadex.dll"
set "code=%errorlevel%"
if "%code%"=="0" exit /b 0
echo Registering "%~2\torvadex.dll" failed (regsvr32 exit code %code%): check the files against SHA256SUMS, and run install.cmd as administrator.
exit /b 1
:copy_failed
echo "%~1" could not be copied to "%~2": run install.cmd as administrator.
exit /b 1

:host_failed
echo The browser host could not be installed in %programs%\Torvadex: run install.cmd as administrator.
exit /b 1

:policy_failed
echo The site lock policy could not be written to %key%: run install.cmd as administrator.
exit /b 1

:usage_missing
call :usage
exit /b 1
:usage
echo Installs the Torvadex control (both bitnesses on 64-bit Windows) and its browser host, and
echo sets the site lock policy. Run as administrator.
echo.
echo   install.cmd ^<origin^>... /ports ^<number^>... [/allowhttp] [/keys ^<key file^>]
echo   install.cmd ^<origin^>... /anyport
echo   install.cmd /anysite /ports ^<number^>...
echo.
echo   ^<origin^>   a page origin allowed to use the devices: https://host[:port], or
echo              https://*.domain[:port] for the domain's subdomains (no path; a non-ASCII
echo              name in its xn-- form)
echo   /allowhttp also plain http:// origins, where the PIN travels unencrypted in the page
echo   /keys      the bank's key file of the counter's PIN pad keys, which the package's probe
echo              imports (torvadex-probe keys import): see pinpad\KEYS.md
echo   /ports     the only COM port numbers (1-32767) that the control and the host may open
echo   /anyport   no port list: the control and the host may open every COM port
echo   /anysite   no origin: every page that a browser lets load the control may use the devices
echo   A wildcard must name a domain that can be registered: https://*.bank.co.uk, not https://*.co.uk.
echo.
echo For example: install.cmd https://counter.bank.example /ports 3 4
echo Nothing is written when an argument is refused. Exit code 0 installed, 1 refused or failed.
exit /b 0
