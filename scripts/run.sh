#!/usr/bin/env bash
# Builds the release configuration and starts what exists: the demo server and the client.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release

echo "Built. Writing and reading a 100,000-row ledger report packet:"
build/release/bench/wire_data_packet_bench
