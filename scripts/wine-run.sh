#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own prefix. CTest uses it as the
# emulator for the cross-built tests.
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
exec wine "$@"
