#!/bin/sh
# Builds VORNAPP with its tests and runs them all (unit, headless and the
# end-to-end runs in real terminal emulators); then, where clang is there,
# builds the fuzzers in fuzz/ and runs each for a short fixed time.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" g++ cmake make libgtest-dev libvterm-dev tmux libncurses-dev ncurses-term \
  libansilove-dev ansilove groff-base man-db clang libclang-rt-14-dev socat
# The web door: Boost.Beast's headers, and Chromium driven by Node for its
# browser tests (playwright-core, pinned in tests/web/package-lock.json).
"$top/scripts/deps.sh" libboost-dev chromium
command -v npm >/dev/null 2>&1 || "$top/scripts/deps.sh" nodejs npm
(cd "$top/tests/web" && { [ -d node_modules/playwright-core ] || npm ci --prefer-offline --no-audit --no-fund; })
cmake -S "$top" -B "$top/build" -DVORNAPP_TESTS=ON >/dev/null
cmake --build "$top/build" -j"$(nproc)"
# The browser tests fail, not skip, where Chromium or the driver is missing.
(cd "$top/build" && VORNAPP_BROWSER_REQUIRED=1 ctest --output-on-failure -j"$(nproc)")

if command -v clang++ >/dev/null 2>&1; then
  fuzzSeconds=${VORNAPP_FUZZ_SECONDS:-20}
  cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DVORNAPP_FUZZ=ON \
    -DVORNAPP_TESTS=OFF >/dev/null
  cmake --build "$top/build-fuzz" -j"$(nproc)" --target fuzzers
  for fuzzer in "$top"/build-fuzz/fuzz/*_fuzz; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    corpus="$top/build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    echo "Fuzzing $name for ${fuzzSeconds}s"
    # A crash, a leak or a time-out fails the script; the input that did it
    # is left in build-fuzz/ as crash-*, leak-* or timeout-*.
    (cd "$top/build-fuzz" && "$fuzzer" -max_total_time="$fuzzSeconds" -timeout=10 -print_final_stats=0 \
      "$corpus" >"$top/build-fuzz/$name.log" 2>&1) || {
      tail -n 40 "$top/build-fuzz/$name.log" >&2
      echo "$name failed: see build-fuzz/$name.log" >&2
      exit 1
    }
  done
else
  echo "clang++ is missing: the fuzzers were not run" >&2
fi
