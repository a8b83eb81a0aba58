@echo off
rem Removes what install.cmd installed: unregisters and deletes each module with the regsvr32 of
rem its bitness, deletes the browser host, its manifests and the browsers' keys for it. With
rem /policy it also deletes the site lock policy, which is kept otherwise so that a reinstall stays
rem locked down. It says what it leaves. Run it as administrator.
rem   uninstall.cmd [/policy]
setlocal EnableExtensions DisableDelayedExpansion
set "here=%~dp0"

rem The argument is checked by install.cmd's checker, in a plain call where a quoted argument stays
rem an argument whatever it holds and an unclosed quote takes the end marker in: the caller's text
rem is never expanded in a line of this script.
if not exist "%here%policy_check.vbs" (
  echo uninstall.cmd: policy_check.vbs is missing beside it: run it from the unpacked package; nothing was removed.
  exit /b 1
)
cscript //nologo "%here%policy_check.vbs" uninstall %* --end
if errorlevel 3 goto remove_policy
if errorlevel 2 goto usage
if errorlevel 1 exit /b 1
set "remove_policy="
goto arguments_checked
:remove_policy
set "remove_policy=1"
:arguments_checked

set "bits=32"
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set "bits=64"
if defined PROCESSOR_ARCHITEW6432 set "bits=64"
set "native=%SystemRoot%\System32"
if defined PROCESSOR_ARCHITEW6432 set "native=%SystemRoot%\Sysnative"
set "programs=%ProgramFiles%"
if defined ProgramW6432 set "programs=%ProgramW6432%"
set "view="
if "%bits%"=="64" set "view=/reg:64"
set "key=HKLM\SOFTWARE\Policies\Torvadex"

if "%bits%"=="32" goto remove32
call :remove "%ProgramFiles(x86)%\Torvadex" "%SystemRoot%\SysWOW64\regsvr32.exe"
call :remove "%programs%\Torvadex" "%native%\regsvr32.exe"
goto host
:remove32
call :remove "%programs%\Torvadex" "%native%\regsvr32.exe"

:host
for %%k in (Google\Chrome Microsoft\Edge Chromium Mozilla) do (
  reg delete "HKLM\SOFTWARE\%%k\NativeMessagingHosts\com.torvadex.host" /f %view% >nul 2>&1
)
for %%f in (torvadex-host.exe com.torvadex.host.json com.torvadex.host.firefox.json) do (
  if exist "%programs%\Torvadex\%%f" del /f "%programs%\Torvadex\%%f"
)
if exist "%programs%\Torvadex\" rmdir "%programs%\Torvadex" 2>nul

rem The trace file is the administrator's: named, never deleted.
set "trace="
for /f "tokens=1,2,*" %%a in ('reg query "%key%" /v TraceFile %view% 2^>nul') do if /i "%%a"=="TraceFile" set "trace=%%c"

if not defined remove_policy goto report
reg query "%key%" %view% >nul 2>&1
if errorlevel 1 goto report
reg delete "%key%" /f %view% >nul
if errorlevel 1 goto policy_failed

:report
echo Torvadex removed.
if not defined remove_policy (
  reg query "%key%" %view% >nul 2>&1
  if not errorlevel 1 echo Left: the site lock policy in %key% ^(uninstall.cmd /policy removes it^).
)
if defined trace echo Left: the support trace file %trace% and %trace%.old, if they exist.
rem The PIN pad keys are the bank's, kept for a reinstall: named, never deleted.
reg query "HKLM\SOFTWARE\Torvadex\Keys" %view% >nul 2>&1
if not errorlevel 1 echo Left: the PIN pad keys in HKLM\SOFTWARE\Torvadex\Keys ^(reg delete it when the counter is retired^).
exit /b 0

rem Test the exit code on a line of its own: Wine's cmd runs "|| ..." after a redirected
rem command even when it succeeded.
:policy_failed
echo The site lock policy could not be deleted: run uninstall.cmd as administrator.
exit /b 1

rem :remove <folder> <regsvr32>
:remove
if not exist "%~1\torvadex.dll" exit /b 0
"%~2" /u /s "%~1\torvadex.dll"
del /f "%~1\torvadex.dll"
rmdir "%~1" 2>nul
exit /b 0

:usage
echo Removes the Torvadex control and its browser host. Run as administrator.
echo   uninstall.cmd           keeps the site lock policy (HKLM\SOFTWARE\Policies\Torvadex)
echo   uninstall.cmd /policy   removes the policy too
echo The support trace file, if the policy names one, and the PIN pad keys are left in place.
exit /b 0
