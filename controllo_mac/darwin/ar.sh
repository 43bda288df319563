#!/bin/sh
# LLVM's ar, as Zig bundles it: archives in Darwin's own format for Mach-O objects.
root=$(cd "$(dirname "$0")/../.." && pwd)
exec "${ZIG:-$root/.dipendenze/zig/package/zig}" ar "$@"
