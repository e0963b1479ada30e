# Sourced by the scripts that run Windows programs: one Wine prefix for this build
# folder, quiet, and without the Mono and Gecko installers that would ask questions.
_ostrel_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-${OSTREL_BUILD_DIR:-$_ostrel_root/build}/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
case ",${WINEDLLOVERRIDES:-}," in
  *mscoree*) ;;
  *) export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}" ;;
esac
unset _ostrel_root
