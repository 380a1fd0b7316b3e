#!/usr/bin/env bash
# Builds the Windows program from a score sheet, on this Debian machine:
#
#   tools/windows.sh [-B BUILD_FOLDER] -DCANDIDATE_DATA=/path/to/sheet.csv [-DSEAL_RECORDS=ON] ...
#
# with the same CMake settings as the Linux build, and writes into the build folder (build-windows,
# or build-windows-sealed for a sealed build, unless -B names one)
# score-query-<version>-windows-x64.zip and score-query-<version>-setup.exe. A refused sheet makes
# neither, and removes those that an earlier sheet left there.
#
# The first run on a machine builds Qt for Windows (and libsodium for a sealed build) from
# Debian's sources, which takes a while (see tools/windows/cross-libraries.sh); later runs reuse it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build=
settings=()
sealed=OFF
while [ $# -gt 0 ]; do
  case $1 in
    -B) build=${2:?-B needs a folder}; shift 2 ;;
    -D*) settings+=("$1")
         [[ $1 =~ ^-DSEAL_RECORDS(:BOOL)?=(ON|on|1|TRUE|true|YES|yes)$ ]] && sealed=ON
         shift ;;
    *) echo "tools/windows.sh: unknown argument \"$1\"; give -B FOLDER and -DNAME=VALUE settings" >&2
       exit 2 ;;
  esac
done
if [ -z "$build" ]; then
  build=build-windows
  [ "$sealed" = ON ] && build=build-windows-sealed
fi
mkdir -p "$build"
build=$(cd "$build" && pwd)

"$root/tools/setup.sh"

qt=$("$root/tools/windows/cross-libraries.sh" qt)
roots=$qt
# pkg-config of the Windows build finds the Windows libraries, never the host's.
pkg_config_dirs=
if [ "$sealed" = ON ]; then
  sodium=$("$root/tools/windows/cross-libraries.sh" sodium)
  roots="$qt;$sodium"
  pkg_config_dirs=$sodium/lib/pkgconfig
fi

# The programs that run while the Windows program is built, built for this machine.
host=$build/host-tools
cmake -S "$root" -B "$host" -G Ninja -DBUILD_TESTING=OFF -DSEAL_RECORDS="$sealed" >/dev/null
tools=(tablegen writeicon)
[ "$sealed" = ON ] && tools+=(sealgen)
cmake --build "$host" --target "${tools[@]}"

PKG_CONFIG_LIBDIR=$pkg_config_dirs cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" -DCMAKE_FIND_ROOT_PATH="$roots" \
  -DHOST_TOOLS_DIR="$host/tools" "${settings[@]}"
PKG_CONFIG_LIBDIR=$pkg_config_dirs cmake --build "$build" --target package
ls -l "$build"/score-query-*-windows-x64.zip "$build"/score-query-*-setup.exe
