#!/usr/bin/env bash
# Builds what the Windows program links and Debian has no MinGW build of, from Debian's own
# source packages, into a cache outside the checkout, and prints the folder it is in:
#
#   tools/windows/cross-libraries.sh qt       Qt's Core, Gui and Widgets, the version of the host's Qt
#   tools/windows/cross-libraries.sh sodium   libsodium, the version of the host's, static
#
# A folder is named after the source version and a digest of the options, the compiler, the
# toolchain file and the recipe below, so a build is made once per machine and reused while none of them changes. The cache is
# $SCORE_QUERY_CACHE, or score-query-windows in $XDG_CACHE_HOME (~/.cache); JOBS sets the
# parallel compile jobs (all cores unless given). apt reads the system's sources as deb-src
# through a sources list and state of its own there: nothing of the system's apt is changed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
what=${1:?usage: cross-libraries.sh qt|sodium}
cache=${SCORE_QUERY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/score-query-windows}
jobs=${JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
# Raise it when the steps below change what they make.
recipe=1

qt_options=(
  -release -shared -opensource -confirm-license -nomake tests -nomake examples
  -no-opengl -no-dbus -no-icu -no-glib -no-feature-network -no-feature-sql -no-feature-testlib
  -no-feature-xml -no-feature-concurrent -no-feature-printsupport -no-feature-vulkan
  -qt-zlib -qt-libpng -no-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion
  # Debian's tarball lacks the tablet header that the windows plugin needs for tablet events.
  -no-feature-tabletevent
)
sodium_options=(--disable-shared --enable-static --disable-dependency-tracking)

case $what in
  qt) source_package=qt6-base; host_package=qt6-base-dev; options=("${qt_options[@]}") ;;
  sodium) source_package=libsodium; host_package=libsodium-dev; options=("${sodium_options[@]}") ;;
  *) echo "cross-libraries.sh: no library \"$what\"; qt or sodium" >&2; exit 2 ;;
esac
version=$(dpkg-query -W -f='${Version}' "$host_package")
digest=$( (echo "$recipe"; printf '%s\n' "${options[@]}"; "$triple-g++-posix" --version | head -n 1
           cat "$here/mingw-w64.cmake") | sha256sum | cut -c1-12)
prefix=$cache/$source_package-${version//[:~]/_}-$digest

# One build of a folder at a time: a second run, from another checkout say, waits for the first
# and takes what it made, rather than removing the folder that the first is using.
mkdir -p "$cache"
exec 9>"$prefix.lock"
if ! flock -n 9; then
  echo "Waiting for another run's build of the Windows $source_package" >&2
  flock 9
fi
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d "$cache/build-$what.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$cache/$what-build.log
: >"$log"
echo "Building the Windows $source_package $version once for this machine (log: $log)" >&2

# The system's own sources, as deb-src entries in a list of their own.
apt_dir=$cache/apt
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
rm -f "$apt_dir/sources/"*
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] && sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources/${file##*/}"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" \
    >"$apt_dir/sources/$(basename "$file" .list)-src.list"
done
apt_options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources"
             -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
             -o APT::Sandbox::User="$(id -un)" -q)
apt-get "${apt_options[@]}" update >>"$log" 2>&1
(cd "$work" && apt-get "${apt_options[@]}" source --download-only "$source_package=$version") >>"$log" 2>&1
(cd "$work" && dpkg-source -x ./*.dsc source) >>"$log" 2>&1

stage=$work/stage
started=$SECONDS
rm -rf "$prefix"
if [ "$what" = qt ]; then
  # The toolchain file goes into the prefix: the Qt build records its path for the programs built
  # with it, and a checkout may move or go.
  mkdir -p "$prefix" "$work/build"
  cp "$here/mingw-w64.cmake" "$prefix/mingw-w64.cmake"
  (cd "$work/build" &&
     "$work/source/configure" -prefix "$prefix" -xplatform win32-g++ -qt-host-path /usr \
       "${options[@]}" -- -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64.cmake" \
       -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake &&
     cmake --build . --parallel "$jobs" &&
     DESTDIR=$stage cmake --install .) >>"$log" 2>&1
  cp "$prefix/mingw-w64.cmake" "$stage$prefix/"
else
  (cd "$work/source" && autoreconf -fi &&
     ./configure --host="$triple" --prefix="$prefix" CC="$triple-gcc-posix" "${options[@]}" &&
     make -j "$jobs" && make install DESTDIR="$stage") >>"$log" 2>&1
fi
echo "Built in $((SECONDS - started)) s" >&2

# Whole or not at all: an interrupted build leaves no folder that looks complete.
rm -rf "$prefix"
mv "$stage$prefix" "$prefix"
touch "$prefix/.complete"
echo "$prefix"
