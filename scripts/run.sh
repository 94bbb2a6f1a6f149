#!/bin/sh
# Builds VORNAPP and runs it; arguments go to the program.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" g++ cmake make libncurses-dev libansilove-dev ansilove libboost-dev
cmake -S "$top" -B "$top/build" -DVORNAPP_TESTS=OFF >/dev/null
cmake --build "$top/build" --target vornapp -j"$(nproc)" >/dev/null
exec "$top/build/vornapp" "$@"
