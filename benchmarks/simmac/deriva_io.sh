#!/bin/sh
# IO thread drift of the shared simulated Mac over a real run (default 60 s),
# against the wall clock measured in the same run, and the delay of the
# default-output listener for changes made by another process.
#   benchmarks/simmac/deriva_io.sh [build folder] [seconds]   (default build-bench)
# Not part of ctest: it takes a minute.
set -eu
build=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build-bench}
seconds=${2:-60}
bin="$build/bin/simmac_deriva_io"
if [ ! -x "$bin" ]; then
  echo "manca $bin: cmake --build $build --target simmac_deriva_io" >&2
  exit 1
fi
exec "$bin" "$seconds" 20
