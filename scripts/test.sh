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
