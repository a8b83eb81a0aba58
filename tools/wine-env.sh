# The Wine environment of everything the project runs under Wine, sourced by each (bash) script
# that starts Wine: no debug channels, and no prompt to install Mono or Gecko (nothing here uses
# .NET or the HTML engine). Values already set are kept, for a developer chasing a fault.
#   . tools/wine-env.sh [<build tree>]   with a build tree, its private prefix <tree>/wine too
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ -n "${1:-}" ]; then
  WINEPREFIX="$(cd "$1" && pwd)/wine" || return 1
  export WINEPREFIX
fi
