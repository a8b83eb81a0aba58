#!/usr/bin/env bash
# The ZIP as an administrator uses it on a machine without a software distribution, in a fresh
# prefix of one bitness: unpacked and checked against SHA256SUMS; install.cmd refusing what it
# must, hostile texts among it, writing nothing then, and naming a missing file of a folder whose
# name holds & and ); installed with a policy while another user rewrites the answer file the
# script once used, the policy exactly as given, the counter example run from each script host
# against the simulated devices and a page off the list refused; installed again with no origin
# or no port only when told so; uninstall.cmd refusing hostile texts, removing nothing then, saying
# what it leaves, and with /policy leaving nothing. On 64-bit Windows a copy with a broken module
# must first fail to install, with a reason.
#   zip_install_test.sh <zip> <win64|win32> <torvadex-sim> <source dir> <scratch dir>
#                       <32-bit script_host.exe> [<64-bit script_host.exe>]
set -euo pipefail
. "$(dirname "$0")/deployment.sh"
zip=$1 arch=$2
deployment_init "$5" "$arch" "$3" "$4" "$6" "${7:-}"

in_folder() {  # <folder> <cmd arguments...>: prints the output, returns the exit code
  local folder=$1
  shift
  (cd "$folder" && wine cmd.exe /c "$@" </dev/null | tr -d '\r'; exit "${PIPESTATUS[0]}")
}

typed() {  # <line>...: runs the lines as a batch file in the package's folder, as a script types them
  printf '%s\r\n' '@echo off' "$@" >"$scratch/typed.cmd"
  in_folder "$package" "$(winepath -w "$scratch/typed.cmd")"
}

(cd "$scratch" && unzip -q "$zip")
package=$(echo "$scratch"/torvadex-*/)
(cd "$package" && sha256sum --quiet -c SHA256SUMS) || fail "the files do not match SHA256SUMS"
echo "checksums match"

# The packaged host answers a page's first message; with no policy installed it refuses it.
answer=$(printf '\036\000\000\000{"origin":"https://bank.test"}' | wine "$package/browser/torvadex-host.exe" 2>/dev/null |
         tail -c +5)
[ "$answer" = '{"error":"origin not allowed","id":null}' ] || fail "the packaged host answered: $answer"
echo "the packaged host refuses a page without a policy"

# Arguments install.cmd must refuse (or only explain), each writing nothing:
#   arguments | exit code | what the output must say
refusals=(
  "/?|0|install.cmd <origin>"
  "-h|0|install.cmd <origin>"
  "--help|0|install.cmd <origin>"
  "|1|install.cmd <origin>"
  "counter.bank.example|1|'counter.bank.example' is not an origin of the form https://host[:port]"
  "https://bank.example/counter|1|is not an origin"
  "https://bank.example:70000|1|names a port outside"
  "ftp://bank.example|1|is not an origin"
  "https://bank.example /ports COM3|1|'COM3' is not a COM port number"
  "https://bank.example /ports 0|1|'0' is not a COM port number"
  "https://bank.example /ports 32768|1|'32768' is not a COM port number"
  "https://*.com /ports 1|1|'https://*.com' would allow every site below 'com'"
  "https://*.co.uk:8443 /ports 1|1|would allow every site below 'co.uk'"
  "https://*.github.io /anyport|1|would allow every site below 'github.io'"
  "https://bank.example|1|no COM port given"
  "/anysite|1|no COM port given"
  "/ports 1 2|1|with /anysite"
  "https://bank.example /portz 1|1|unknown switch '/portz'"
  "http://bank.example /ports 1|1|'http://bank.example' is a plain http origin"
  "https://bank.example /ports 1 /keys|1|/keys names no key file"
  "https://bank.example /ports 1 /keys $(winepath -w "$scratch/short_keys.txt")|1|line 1: DEFAULT_MASTER_KEY_HEX must be exactly 16 hexadecimal digits")
printf 'DEFAULT_MASTER_KEY_HEX=2C7F1A93\n' >"$scratch/short_keys.txt"
before=$(registry_snapshot)
for case in "${refusals[@]}"; do
  IFS='|' read -r arguments expected said <<<"$case"
  code=0
  # shellcheck disable=SC2086 # the arguments are words
  output=$(in_folder "$package" install.cmd $arguments) || code=$?
  [ "$code" -eq "$expected" ] || fail "install.cmd $arguments exited $code, not $expected: $output"
  grep -qF -- "$said" <<<"$output" || fail "install.cmd $arguments did not say \"$said\": $output"
done
[ "$(registry_snapshot)" = "$before" ] || fail "a refused install.cmd changed the registry or the program folders"
echo "install.cmd refused ${#refusals[@]} bad command lines and wrote nothing"

# Texts that cmd reads as more than characters, each in an origin (or a port) as a script types
# it: refused, with nothing written. A batch file halves a %, and Wine's cmd expands a batch's
# arguments once more, so %%%% reaches the checker as one %.
hostile=(
  'https://counter.bank.example"&calc&"'
  'https://counter.bank.example"'
  '"https://counter.bank.example&calc"'
  '"https://counter.bank.example|calc"'
  '"https://counter.bank.example^calc"'
  '"https://counter.bank.example%%%%PATH%%%%"'
  '"https://counter.bank.example!PATH!"'
  '"https://counter bank.example"'
  'https://bänk.example'
  'https://сounter.bank.example'
  'https://counter.bank.example /ports "3&calc"')
for origin in "${hostile[@]}"; do
  code=0
  output=$(typed "install.cmd $origin") || code=$?
  [ "$code" -eq 1 ] || fail "install.cmd $origin exited $code, not 1: $output"
  grep -qF 'nothing was installed' <<<"$output" || fail "install.cmd $origin gave no reason: $output"
done
[ "$(registry_snapshot)" = "$before" ] || fail "install.cmd with a hostile text changed the registry or the program folders"
echo "install.cmd refused ${#hostile[@]} hostile texts and wrote nothing"

# A folder whose name cmd would read as commands: a file missing there is named, as a path.
odd="$scratch/a&b (x)/package"
mkdir -p "${odd%/package}"
cp -r "$package" "$odd"
rm "$odd/x64/torvadex.dll"
code=0
output=$(in_folder "$odd" install.cmd https://counter.bank.example /ports 1) || code=$?
[ "$code" -eq 1 ] && grep -qF 'a&b (x)\package\x64\torvadex.dll" is missing' <<<"$output" ||
  fail "install.cmd in a folder with & and ) exited $code: $output"
[ "$(registry_snapshot)" = "$before" ] || fail "install.cmd with a file missing changed the registry or the program folders"
rm -r "${odd%/package}"
echo "a missing file of a folder named with & and ) is named, and nothing written"

if [ "$arch" = win64 ]; then
  broken=$scratch/broken
  cp -r "$package" "$broken"
  printf 'not a module' >"$broken/x86/torvadex.dll"
  if message=$(in_folder "$broken" install.cmd https://counter.bank.example /ports 1); then
    fail "install.cmd succeeded with a broken module: $message"
  fi
  grep -q 'Registering .* failed' <<<"$message" || fail "install.cmd gave no reason: $message"
  echo "a broken module: $message"
  in_folder "$broken" uninstall.cmd /policy >/dev/null
fi

# Another user made the answer file that install.cmd once read back from the temporary folder
# (its name from %RANDOM%, which a variable of that name fixes) and keeps rewriting it with lists
# of their own while the administrator installs.
temp=$(winepath -u "$(wine cmd.exe /c echo %TEMP% | tr -d '\r')")
planted=$temp/torvadex-install-77.txt
while kill -0 $$ 2>/dev/null; do  # and not past this test
  printf 'sites=https://evil.example\r\nports=9\r\nanysite=0\r\n' >"$planted.new" && mv -f "$planted.new" "$planted"
  sleep 0.01
done &
planter=$!
code=0
output=$(typed 'set RANDOM=7' "install.cmd https://counter.bank.example \"https://*.bank.example\" /ports $READER_PORT $PAD_PORT") ||
  code=$?
kill "$planter"
wait "$planter" 2>/dev/null || true
rm -f "$planted" "$planted.new"
[ "$code" -eq 0 ] || fail "install.cmd failed: $output"
[ "$(policy_value AllowedSites)" = 'https://counter.bank.example\0https://*.bank.example' ] ||
  fail "AllowedSites is $(policy_value AllowedSites)"
[ "$(policy_value AllowedComPorts)" = "$READER_PORT\\0$PAD_PORT" ] || fail "AllowedComPorts is $(policy_value AllowedComPorts)"
grep -q 'AllowedSites *REG_MULTI_SZ *https://counter.bank.example' <<<"$output" || fail "install.cmd did not print the policy: $output"
for key in "${HOST_KEYS[@]}"; do
  manifest=$(wine reg query "$key" /ve $native_view | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
  [ -f "$(winepath -u "$manifest")" ] || fail "$key names $manifest, which is not there"
done
echo "installed: the policy as given, whatever another user wrote to a file; the browsers' keys naming the host's manifests"

counter_example_runs "$package/examples"
page_off_the_list_refused

output=$(in_folder "$package" install.cmd https://counter.bank.example /anyport) || fail "install.cmd /anyport failed: $output"
grep -q 'WARNING: no COM port' <<<"$output" || fail "install.cmd /anyport gave no warning: $output"
[ "$(policy_value AllowedSites)" = https://counter.bank.example ] && [ -z "$(policy_value AllowedComPorts)" ] ||
  fail "install.cmd /anyport left AllowedSites '$(policy_value AllowedSites)', AllowedComPorts '$(policy_value AllowedComPorts)'"
output=$(in_folder "$package" install.cmd /anysite /ports 3) || fail "install.cmd /anysite failed: $output"
grep -q 'WARNING: no origin' <<<"$output" || fail "install.cmd /anysite gave no warning: $output"
[ -z "$(policy_value AllowedSites)" ] && [ "$(policy_value AllowedComPorts)" = 3 ] ||
  fail "install.cmd /anysite /ports 3 left AllowedSites '$(policy_value AllowedSites)', AllowedComPorts '$(policy_value AllowedComPorts)'"
echo "no origin only with /anysite, no port list only with /anyport, each with a warning"

# A plain http origin with /allowhttp; /keys installs the bank's keys by the package's probe.
output=$(in_folder "$package" install.cmd http://counter.bank.example /ports 3 /allowhttp \
         /keys "$(winepath -w "$source/tests/e2e/bank_keys.txt")") || fail "install.cmd /allowhttp /keys failed: $output"
[ "$(policy_value AllowedSites)" = http://counter.bank.example ] || fail "install.cmd /allowhttp left '$(policy_value AllowedSites)'"
shown=$(wine "$package/torvadex-probe.exe" keys 2>&1 | tr -d '\r') || fail "torvadex-probe keys failed after /keys: $shown"
for value in "DEFAULT_MASTER_KEY *check value A9E940" "DEFAULT_MASTER_KEY_DOUBLE *check value 1178E3" \
             "SESSION_MASTER_KEY_TRIPLE *check value 044B58"; do
  grep -q "$value" <<<"$shown" || fail "after /keys the probe does not show '$value': $shown"
done
echo "a plain http origin with /allowhttp, the bank's keys with /keys"

# uninstall.cmd's argument as a script types it: a text cmd reads as more than characters is
# refused, and nothing is run or removed.
hostile=(
  '/x"&mkdir broken-out&"'
  '/policy"&mkdir broken-out&"'
  '"/policy&mkdir broken-out"'
  '/policy"'
  '/policy x'
  '/x')
before=$(registry_snapshot)
for argument in "${hostile[@]}"; do
  code=0
  output=$(typed "uninstall.cmd $argument") || code=$?
  [ "$code" -eq 1 ] && grep -qF 'nothing was removed' <<<"$output" || fail "uninstall.cmd $argument exited $code: $output"
  [ ! -e "$package/broken-out" ] || fail "uninstall.cmd $argument ran the text after its quote"
done
[ "$(registry_snapshot)" = "$before" ] || fail "uninstall.cmd with a hostile text removed something"
echo "uninstall.cmd refused ${#hostile[@]} hostile texts and removed nothing"

wine reg add "$POLICY" /v TraceFile /t REG_SZ /d 'C:\ProgramData\Torvadex\trace.txt' /f $native_view >/dev/null
output=$(in_folder "$package" uninstall.cmd) || fail "uninstall.cmd failed: $output"
grep -qF 'Left: the site lock policy' <<<"$output" && grep -qF 'C:\ProgramData\Torvadex\trace.txt' <<<"$output" &&
  grep -qF 'Left: the PIN pad keys' <<<"$output" || fail "uninstall.cmd did not say what it left: $output"
[ "$(policy_value AllowedComPorts)" = 3 ] || fail "uninstall.cmd without /policy removed the policy"
wine reg query 'HKLM\SOFTWARE\Torvadex\Keys' $native_view >/dev/null 2>&1 || fail "uninstall.cmd removed the PIN pad keys"
wine reg delete 'HKLM\SOFTWARE\Torvadex' /f $native_view >/dev/null
nothing_left
in_folder "$package" uninstall.cmd /policy >/dev/null
nothing_left "$POLICY"
