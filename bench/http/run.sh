#!/bin/sh
# Download throughput of the HTTP file handler against curl: one file of SIZE_MB (default
# 200) MB from Python's http.server on 127.0.0.1, fetched in turn by bench_http_download and
# by `curl -o`, timed side by side with farm-bench (RUNS pairs, default 5). Prints farm-bench's
# report; the ratio line is handler time / curl time (below 1.25 means at least 0.8x curl's
# throughput). Build first with -DMARROW_BUILD_BENCH=ON (target bench_http_download).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=${BENCH_HTTP_TOOL:-$root/build/bench/http/bench_http_download}
size=${SIZE_MB:-200}
runs=${RUNS:-5}
[ -x "$tool" ] || { echo "missing $tool: cmake -DMARROW_BUILD_BENCH=ON, build bench_http_download" >&2; exit 2; }

work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
mkdir "$work/served"
head -c "$((size * 1024 * 1024))" /dev/urandom > "$work/served/big.bin"

python3 -u -m http.server --bind 127.0.0.1 --directory "$work/served" 0 > "$work/server.log" 2>/dev/null &
server=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$work/server.log")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "http.server did not start" >&2; exit 1; }

# Check once that both get the whole file.
"$tool" 127.0.0.1 "$port" /big.bin "$work/marrow.bin"
curl -s -o "$work/curl.bin" "http://127.0.0.1:$port/big.bin"
cmp "$work/served/big.bin" "$work/marrow.bin"
cmp "$work/served/big.bin" "$work/curl.bin"
echo "both downloads complete and identical ($size MB)"

farm-bench -n "$runs" --timeout 900 --vs "curl -s -o $work/curl.bin http://127.0.0.1:$port/big.bin" \
    -- "$tool" 127.0.0.1 "$port" /big.bin "$work/marrow.bin"
