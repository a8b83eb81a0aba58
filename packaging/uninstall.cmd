@echo off
rem Removes the Torvadex control: unregisters each module with the regsvr32 of its bitness and
rem deletes it. With /policy it also deletes the site lock policy, which is kept otherwise so
rem that a reinstall stays locked down.
rem   uninstall.cmd [/policy]
rem Run it as administrator.
setlocal
set "bits=32"
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set "bits=64"
if defined PROCESSOR_ARCHITEW6432 set "bits=64"
set "native=%SystemRoot%\System32"
if defined PROCESSOR_ARCHITEW6432 set "native=%SystemRoot%\Sysnative"
set "programs64=%ProgramFiles%"
if defined ProgramW6432 set "programs64=%ProgramW6432%"

if "%bits%"=="32" goto remove32
call :remove "%ProgramFiles(x86)%\Torvadex" "%SystemRoot%\SysWOW64\regsvr32.exe"
call :remove "%programs64%\Torvadex" "%native%\regsvr32.exe"
goto policy
:remove32
call :remove "%ProgramFiles%\Torvadex" "%native%\regsvr32.exe"

:policy
if /i not "%~1"=="/policy" goto done
set "view="
if "%bits%"=="64" set "view=/reg:64"
reg query "HKLM\SOFTWARE\Policies\Torvadex" %view% >nul 2>&1
if errorlevel 1 goto done
reg delete "HKLM\SOFTWARE\Policies\Torvadex" /f %view% >nul
if errorlevel 1 goto policy_failed
:done
echo Torvadex removed.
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
