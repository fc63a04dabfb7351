#!/usr/bin/env bash
# Builds everything in the developer configuration (AddressSanitizer and UBSan) and runs every test.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# A clean clone in another folder still reuses earlier compilations.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake --preset dev
cmake --build --preset dev

# The fuzz targets have their own configuration (clang, libFuzzer, nothing else built); each runs
# for a few seconds from its corpus.
fuzzers_link() {
  local probe
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
  clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
  local linked=$?
  rm -rf "$probe"
  return "$linked"
}
if command -v clang++ >/dev/null && fuzzers_link; then
  cmake --preset fuzz
  cmake --build --preset fuzz
  ctest --preset fuzz --timeout 120
else
  echo "clang++ with libFuzzer is not installed; the fuzz targets are neither built nor run." >&2
fi

# The storage tests also run on PostgreSQL when a throwaway server can be started here.
pg_stop=""
if [ -z "${QUILLMARK_TEST_PG:-}" ] && [ -x scripts/start-test-postgres.sh ]; then
  if url=$(scripts/start-test-postgres.sh start); then
    export QUILLMARK_TEST_PG="$url"
    pg_stop="scripts/start-test-postgres.sh stop"
  else
    echo "PostgreSQL could not be started; its tests are skipped." >&2
  fi
fi
trap '${pg_stop:-true}' EXIT

export QT_QPA_PLATFORM=offscreen
ctest --preset dev --timeout 600
