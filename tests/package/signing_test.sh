#!/usr/bin/env bash
# The release's signatures and its refusal of public keys, through the build's own make_release.py:
# with a throwaway CA, a code signing certificate and a timestamping certificate of it, every
# module, program and MSI package comes out signed with SHA-256 and timestamped, and verifies
# against the CA; one changed byte fails the verification. Each script of the ZIP is signed when
# osslsigncode can sign its type (checked here on the script's source), and named as left to
# SHA256SUMS when it can't; the browsers' files stay as they are. Packages of other names are gone
# from the folder afterwards. Signing with no timestamp is refused unless asked for. With an
# osslsigncode that can't stamp with a local certificate (Debian 12's 2.5), the release refuses
# that certificate, saying why, and the files are signed without a timestamp, as asked. A PKCS#12
# file with a password signs too. A package that holds a public key is refused unless it is named
# as a test package, and an unsigned one is named so.
#   signing_test.sh <release.json of the build> <make_release.py> <scratch dir>
set -euo pipefail
release=$1 make_release=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
fail() { echo "FAILED: $*" >&2; exit 1; }

certificate() {  # <name> <extended key usage>: a key and certificate issued by the test CA
  openssl req -new -newkey rsa:2048 -nodes -keyout "$1.key" -subj "/CN=Torvadex test $1" -out "$1.csr" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,%s\n' "$2" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -sha256 -extfile "$1.ext" \
    -out "$1.pem" 2>/dev/null
}
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj "/CN=Torvadex test CA" -days 2 -sha256 \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -out ca.pem 2>/dev/null
certificate signer codeSigning
certificate tsa timeStamping

# release.json with its packages in this folder, a name and the keys' state given.
described() {  # <out> <name> <signed: true|false> <public keys as JSON>
  python3 - "$release" "$@" <<'PY'
import json, sys
release = json.load(open(sys.argv[1]))
out, name, signed, public = sys.argv[2:6]
folder = out.rsplit("/", 1)[0] if "/" in out else "."
release.update(name=name, signed=signed == "true", public_keys=json.loads(public), stage=f"{folder}/{name}.stage",
               zip=f"{folder}/{name}.zip", msi_x86=f"{folder}/{name}-x86.msi", msi_x64=f"{folder}/{name}-x64.msi")
json.dump(release, open(out, "w"))
PY
}

verify() {  # <file>: verified against the test CA, timestamp included
  osslsigncode verify -CAfile ca.pem -TSA-CAfile ca.pem -in "$1" >verify.log 2>&1
}

signed_files() {  # <name>: what must carry a signature
  find "$1.stage/$1" -name '*.dll' -o -name '*.exe' | sort
  echo "$1-x86.msi"
  echo "$1-x64.msi"
}

mkdir -p pem
described pem/release.json torvadex-signed-testkeys true '["DEFAULT_MASTER_KEY"]'
signer=(TORVADEX_SIGN_CERT=signer.pem TORVADEX_SIGN_KEY=signer.key)
if output=$(env "${signer[@]}" python3 "$make_release" pem/release.json 2>&1); then
  fail "the release was signed without a timestamp, unasked"
fi
grep -qF "TORVADEX_SIGN_NO_TIMESTAMP=1" <<<"$output" && grep -qF "certificate expires" <<<"$output" ||
  fail "the refusal to sign without a timestamp does not say why: $output"
[ -z "$(ls pem | grep -v release.json)" ] || fail "the refused release left files: $(ls pem)"
echo "signing without a timestamp is refused unless asked for, saying why"

# Packages an earlier configuration named otherwise, which the release removes, and a file it keeps.
touch pem/torvadex-1.0.0.0-testkeys-unsigned.zip pem/torvadex-1.0.0.0-testkeys-unsigned-x86.msi \
      pem/torvadex-1.0.0.0-testkeys-unsigned-x64.msi pem/notes.txt
stamping=(TORVADEX_SIGN_TSA_CERT=tsa.pem TORVADEX_SIGN_TSA_KEY=tsa.key) stamped="and timestamped" timestamps=yes
if ! osslsigncode --help 2>&1 | grep -q -- -TSA-certs; then
  tool=$(osslsigncode --version | head -1 | cut -d, -f1)
  echo "$tool has no -TSA-certs (2.6 and later have): the signatures are checked without a timestamp"
  if output=$(env "${signer[@]}" "${stamping[@]}" python3 "$make_release" pem/release.json 2>&1); then
    fail "$tool signed with a local timestamping certificate"
  fi
  grep -qF "needs osslsigncode 2.6 or later" <<<"$output" || fail "the refusal does not say why: $output"
  echo "the release refuses the local timestamping certificate, saying why"
  stamping=(TORVADEX_SIGN_NO_TIMESTAMP=1) stamped="(no timestamp, as asked)" timestamps=no
fi
output=$(env "${signer[@]}" "${stamping[@]}" python3 "$make_release" pem/release.json) ||
  fail "the signed test package was not built: $output"
[ "$(cd pem && ls -- *.zip *.msi)" = "$(printf '%s\n' torvadex-signed-testkeys-x64.msi torvadex-signed-testkeys-x86.msi \
                                                torvadex-signed-testkeys.zip)" ] && [ -f pem/notes.txt ] ||
  fail "the folder holds $(ls pem) after the release"
echo "the packages of other names are gone, the folder's other files kept"
count=0
while read -r file; do
  verify "pem/$file" || { cat verify.log >&2; fail "$file does not verify against the test CA"; }
  [ $timestamps = no ] || grep -q 'Timestamp Server Signature verification: ok' verify.log ||
    fail "$file carries no timestamp that verifies: $(cat verify.log)"
  count=$((count + 1))
done < <(cd pem && signed_files torvadex-signed-testkeys)
[ $count -ge 6 ] || fail "only $count signed files"
(cd pem/torvadex-signed-testkeys.stage/torvadex-signed-testkeys && sha256sum --quiet -c SHA256SUMS) ||
  fail "SHA256SUMS does not list the signed files"
echo "$count files signed with SHA-256 $stamped, each verifies against the test CA"

# The scripts: signed where the tool signs their type, as tried here on each script's source, or
# named as left to SHA256SUMS; the browsers' scripts unchanged.
zip_tree=pem/torvadex-signed-testkeys.stage/torvadex-signed-testkeys
scripts=$(python3 - "$release" <<'PY'
import json, sys
for path, source in json.load(open(sys.argv[1]))["zip_files"]:
    if path.endswith((".cmd", ".vbs", ".js")):
        print(f"{path}\t{source}")
PY
)
signed_scripts=0 left=0
while IFS=$'\t' read -r path source; do
  if [[ $path = browser/* ]]; then
    cmp -s "$source" "$zip_tree/$path" || fail "$path, the browsers' own, was changed"
    continue
  fi
  cp "$source" "probe.${path##*.}"
  rm -f "signed.${path##*.}"
  if osslsigncode sign -certs signer.pem -key signer.key -h sha256 -in "probe.${path##*.}" -out "signed.${path##*.}" \
       >/dev/null 2>&1; then
    verify "$zip_tree/$path" || fail "osslsigncode signs $path's type, but the release's $path does not verify"
    signed_scripts=$((signed_scripts + 1))
  else
    grep -F "can't sign" <<<"$output" | grep -qF "$path" || fail "the release does not name $path as unsigned: $output"
    grep -q "  $path\$" "$zip_tree/SHA256SUMS" || fail "SHA256SUMS does not list $path"
    left=$((left + 1))
  fi
done <<<"$scripts"
[ $((signed_scripts + left)) -ge 5 ] || fail "only $((signed_scripts + left)) install scripts and examples checked"
echo "$signed_scripts scripts signed, $left that osslsigncode can't sign named and listed in SHA256SUMS"

for file in torvadex-signed-testkeys.stage/torvadex-signed-testkeys/x64/torvadex.dll torvadex-signed-testkeys-x64.msi; do
  cp "pem/$file" changed
  size=$(stat -c %s changed)
  # One byte in the middle of the file, well before the signature at its end.
  printf '\x5a' | dd of=changed bs=1 seek=$((size / 3)) conv=notrunc status=none
  cmp -s changed "pem/$file" && printf '\xa5' | dd of=changed bs=1 seek=$((size / 3)) conv=notrunc status=none
  if verify changed; then fail "$file with one byte changed still verifies"; fi
  echo "${file##*/} with one byte changed is refused"
done

openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout pass:test-only-password \
  -out signer.p12 2>/dev/null
mkdir -p p12
described p12/release.json torvadex-p12-testkeys true '[]'
TORVADEX_SIGN_PKCS12=signer.p12 TORVADEX_SIGN_PASSWORD=test-only-password TORVADEX_SIGN_NO_TIMESTAMP=1 \
  python3 "$make_release" p12/release.json >/dev/null || fail "signing with a PKCS#12 file failed"
osslsigncode verify -CAfile ca.pem -in p12/torvadex-p12-testkeys-x86.msi >verify.log 2>&1 ||
  { cat verify.log >&2; fail "the package signed with the PKCS#12 file does not verify"; }
echo "a PKCS#12 file with its password from the environment signs too"

mkdir -p refused
described refused/release.json torvadex-1.0.0.0-unsigned false '["DEFAULT_MASTER_KEY", "SESSION_MASTER_KEY_TRIPLE"]'
if output=$(python3 "$make_release" refused/release.json 2>&1); then fail "a package with public keys was built"; fi
grep -q 'TORVADEX_DEFAULT_MASTER_KEY, TORVADEX_SESSION_MASTER_KEY_TRIPLE still hold the public default keys' <<<"$output" ||
  fail "the refusal does not name the keys: $output"
[ -z "$(ls refused | grep -v release.json)" ] || fail "the refused package left files: $(ls refused)"
echo "a package with public keys is refused unless named a test package"

python3 - "$release" <<'PY' || fail "the build names its packages wrongly"
import json, sys
release = json.load(open(sys.argv[1]))
assert release["name"].endswith("-unsigned") != release["signed"], release["name"]
assert ("-testkeys" in release["name"]) == bool(release["public_keys"]), release["name"]
PY
echo "the build's package name says whether it is signed and whether it holds public keys"
