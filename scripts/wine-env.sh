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
# On Debian 12 the setup builds a Wine whose display driver shows child windows
# (build/wine); it goes first in PATH. OSTREL_SYSTEM_WINE=1 runs the system's Wine
# instead, to compare.
_ostrel_wine=${OSTREL_BUILD_DIR:-$_ostrel_root/build}/wine
if [ -z "${OSTREL_SYSTEM_WINE:-}" ] && [ -x "$_ostrel_wine/bin/wine" ]; then
  case ":$PATH:" in
    *":$_ostrel_wine/bin:"*) ;;
    *) export PATH="$_ostrel_wine/bin:$PATH" ;;
  esac
fi
unset _ostrel_root _ostrel_wine
