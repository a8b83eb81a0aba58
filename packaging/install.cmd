@echo off
rem Installs the Torvadex control: copies each module to the program folder of its bitness,
rem registers it with the regsvr32 of that bitness and, when given, writes the site lock policy.
rem   install.cmd [<allowed site origin>...] [/ports <allowed COM port number>...]
rem for example
rem   install.cmd https://counter.bank.example https://*.bank.example /ports 1 2
rem Each value is an argument of its own (a semicolon or comma would split one anyway).
rem Run it as administrator. Exit code 0 installed, 1 a step failed (the message says which).
setlocal
set "here=%~dp0"

rem A 32-bit cmd on 64-bit Windows sees the 64-bit system folder as Sysnative.
set "bits=32"
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" set "bits=64"
if defined PROCESSOR_ARCHITEW6432 set "bits=64"
set "native=%SystemRoot%\System32"
if defined PROCESSOR_ARCHITEW6432 set "native=%SystemRoot%\Sysnative"
set "programs64=%ProgramFiles%"
if defined ProgramW6432 set "programs64=%ProgramW6432%"

if "%bits%"=="32" goto install32
call :install "%here%x86\torvadex.dll" "%ProgramFiles(x86)%\Torvadex" "%SystemRoot%\SysWOW64\regsvr32.exe"
if errorlevel 1 exit /b 1
call :install "%here%x64\torvadex.dll" "%programs64%\Torvadex" "%native%\regsvr32.exe"
if errorlevel 1 exit /b 1
goto policy
:install32
call :install "%here%x86\torvadex.dll" "%ProgramFiles%\Torvadex" "%native%\regsvr32.exe"
if errorlevel 1 exit /b 1

:policy
rem The policy lives in the 64-bit view on 64-bit Windows, where both modules read it.
set "view="
if "%bits%"=="64" set "view=/reg:64"
set "key=HKLM\SOFTWARE\Policies\Torvadex"
set "sites="
set "ports="
:next_site
if "%~1"=="" goto write_policy
if /i "%~1"=="/ports" goto first_port
if defined sites (set "sites=%sites%\0%~1") else (set "sites=%~1")
shift
goto next_site
:first_port
shift
:next_port
if "%~1"=="" goto write_policy
if defined ports (set "ports=%ports%\0%~1") else (set "ports=%~1")
shift
goto next_port
:write_policy
if not defined sites goto write_ports
reg add "%key%" /v AllowedSites /t REG_MULTI_SZ /d "%sites%" /f %view% >nul
if errorlevel 1 goto policy_failed
:write_ports
if not defined ports goto done
reg add "%key%" /v AllowedComPorts /t REG_MULTI_SZ /d "%ports%" /f %view% >nul
if errorlevel 1 goto policy_failed
:done
echo Torvadex installed.
exit /b 0

:policy_failed
echo The site lock policy could not be written to %key%: run install.cmd as administrator.
exit /b 1

rem Exit codes are tested on a line of their own: Wine's cmd runs "|| ..." after a redirected
rem command even when it succeeded.

rem :install <module> <folder> <regsvr32>
:install
if not exist "%~2\" mkdir "%~2"
copy /y "%~1" "%~2\torvadex.dll" >nul
if errorlevel 1 goto copy_failed
"%~3" /s "%~2\torvadex.dll"
set "code=%errorlevel%"
if "%code%"=="0" exit /b 0
echo Registering %~2\torvadex.dll failed (regsvr32 exit code %code%): check the files against SHA256SUMS, and run install.cmd as administrator.
exit /b 1
:copy_failed
echo %~1 could not be copied to %~2: run install.cmd as administrator.
exit /b 1
