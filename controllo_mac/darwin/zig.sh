#!/usr/bin/env bash
# zig.sh <cc|c++> <zig target> <compiler arguments...>
# The Darwin toolchain's compiler: Zig's clang for a macOS target. ZIG names
# the zig binary; by default the one scripts/setup.sh installs.
root=$(cd "$(dirname "$0")/../.." && pwd)
zig=${ZIG:-$root/.dipendenze/zig/package/zig}
mode=$1 target=$2
shift 2
extra=()
for a in "$@"; do
  case "$a" in
    # Zig's libc++ is built without Apple's availability markup; a Mac's
    # has it, and refuses a library feature newer than the deployment
    # target. Undoing Zig's switch makes the same feature fail here.
    -c | -E) extra+=(-U_LIBCPP_HAS_NO_VENDOR_AVAILABILITY_ANNOTATIONS) ;;
    # Zig's driver adds -ObjC++ to what -x objective-c++ already says, and
    # clang calls the second unused.
    objective-c++) extra+=(-Wno-unused-command-line-argument) ;;
  esac
done
exec "$zig" "$mode" -target "$target" "${extra[@]}" "$@"
