#!/usr/bin/env bash
# Builds torvadex-host's Debian package from a release build of the host and the probe.
#
# usage: make_deb.sh <torvadex-host> <torvadex-probe> <source dir> <version> <architecture> <output .deb>
set -euo pipefail
host=$1 probe=$2 source=$3 version=$4 architecture=$5 output=$6
here=$(cd "$(dirname "$0")" && pwd)
install_files=$source/browser/install/linux
stage=$(mktemp -d "${output%.deb}.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
chmod 0755 "$stage"  # the root of the tree, which mktemp made private

# The host, stripped of its symbols.
install -D -m 0755 -s "$host" "$stage/usr/lib/torvadex/torvadex-host"
# The probe, for support staff and for installing the keys (keys import, as root).
install -D -m 0755 -s "$probe" "$stage/usr/bin/torvadex-probe"

# Each browser finds the host through its own system folder.
for folder in etc/chromium/native-messaging-hosts etc/opt/chrome/native-messaging-hosts \
              etc/opt/edge/native-messaging-hosts; do
  install -D -m 0644 "$install_files/com.torvadex.host.json" "$stage/$folder/com.torvadex.host.json"
done
install -D -m 0644 "$install_files/firefox/com.torvadex.host.json" \
  "$stage/usr/lib/mozilla/native-messaging-hosts/com.torvadex.host.json"

# The policy is the deployer's: a conffile, root's and writable by nobody else, as the host requires.
install -D -m 0644 "$install_files/policy.json" "$stage/etc/torvadex/policy.json"

docs=$stage/usr/share/doc/torvadex-host
install -D -m 0644 "$here/README.Debian" "$docs/README.Debian"
install -D -m 0644 "$source/pinpad/KEYS.md" "$docs/KEYS.md"
install -D -m 0644 "$here/copyright" "$docs/copyright"

mkdir -p "$stage/DEBIAN"
# The libraries the host needs, as Debian's own tool finds them.
shlibs=$(cd "$stage" && mkdir -p debian && printf 'Source: torvadex-host\n\nPackage: torvadex-host\nArchitecture: any\n' >debian/control &&
         dpkg-shlibdeps -O -e usr/lib/torvadex/torvadex-host 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
rm -rf "$stage/debian"
sed -e "s/@VERSION@/$version/" -e "s/@ARCHITECTURE@/$architecture/" -e "s/@DEPENDS@/$shlibs/" \
    -e "s/@SIZE@/$(du -sk --exclude=DEBIAN "$stage" | cut -f1)/" "$here/control.in" >"$stage/DEBIAN/control"
install -m 0644 "$here/conffiles" "$stage/DEBIAN/conffiles"
install -m 0755 "$here/postinst" "$here/postrm" "$stage/DEBIAN/"
dpkg-deb --root-owner-group --build "$stage" "$output" >/dev/null
