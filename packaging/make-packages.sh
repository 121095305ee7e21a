#!/usr/bin/env bash
# Makes the release packages from this checkout. On Debian or Ubuntu x86-64:
#   quillmar_<version>_amd64.deb, _arm64.deb and _armhf.deb
#   quillmar-<version>-windows-x86_64.zip
# on Debian arm64 or armhf (a Raspberry Pi) that system's own .deb.
#
#   packaging/make-packages.sh [--out DIR] [--plan] [amd64] [arm64] [armhf] [windows]
#
# All that the system can make when none is named, into dist/ unless --out
# says otherwise; --plan only prints, a line each, the package and how it
# would be built (native, or cross with a CMake toolchain file). The package
# of the system's own architecture is built natively, the others, from
# x86-64 only, with Debian's cross compilers. The version is the project's,
# from CMakeLists.txt. The Linux programs are linked statically, so that the
# packages install on older releases too (Debian 11, Raspberry Pi OS
# bullseye); the Windows one needs no DLL. Missing compilers are installed
# with apt-get when run as root. The zip unpacks into a folder QUILLMAR, so
# that unpacked into C:\ it is C:\QUILLMAR whatever the version.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

out=dist
plan=false
targets=()
usage="usage: packaging/make-packages.sh [--out DIR] [--plan] [amd64] [arm64] [armhf] [windows]"
while [ $# -gt 0 ]; do
  case "$1" in
    --out)
      out=$2
      shift 2
      ;;
    --plan)
      plan=true
      shift
      ;;
    amd64 | arm64 | armhf | windows)
      targets+=("$1")
      shift
      ;;
    *)
      echo "$usage" >&2
      exit 2
      ;;
  esac
done

host=$(dpkg --print-architecture 2>/dev/null || true)
case "$host" in
  amd64) makes=(amd64 arm64 armhf windows) ;;
  arm64 | armhf) makes=("$host") ;;
  *)
    echo "make-packages.sh builds on Debian or Ubuntu for amd64, arm64 or armhf" \
      "(dpkg --print-architecture: ${host:-none})" >&2
    exit 2
    ;;
esac
[ ${#targets[@]} -gt 0 ] || targets=("${makes[@]}")
for target in "${targets[@]}"; do
  case " ${makes[*]} " in
    *" $target "*) ;;
    *)
      echo "on $host make-packages.sh makes the $host package only; $target needs Debian amd64" >&2
      exit 2
      ;;
  esac
done

toolchain() {
  case "$1" in
    arm64) echo cmake/aarch64-linux-gnu.cmake ;;
    armhf) echo cmake/arm-linux-gnueabihf.cmake ;;
    windows) echo cmake/x86_64-w64-mingw32.cmake ;;
  esac
}

# How `target` is built here: "native", or the toolchain file of a cross build.
how() { # target
  if [ "$1" = "$host" ]; then echo native; else toolchain "$1"; fi
}

if $plan; then
  for target in "${targets[@]}"; do echo "$target $(how "$target")"; done
  exit 0
fi

compilers=()
for target in "${targets[@]}"; do
  case "$target" in
    windows) compilers+=(g++-mingw-w64-x86-64-posix zip) ;;
    "$host") ;;
    arm64) compilers+=(g++-aarch64-linux-gnu) ;;
    armhf) compilers+=(g++-arm-linux-gnueabihf) ;;
  esac
done
. tests/prereqs.sh --build "${compilers[@]}"

version=$(sed -n 's/^project(quillmar VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
  echo "no version in CMakeLists.txt's project()" >&2
  exit 1
fi
# The packages' dates are the last commit's, so that the same sources give
# the same packages.
: "${SOURCE_DATE_EPOCH:=$(git log -1 --format=%ct 2>/dev/null || date +%s)}"
export SOURCE_DATE_EPOCH
maintainer="QUILLMAR maintainers <maintainers@users.noreply.c-seed-a0518411.example>"

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d /tmp/quillmar-packages.XXXXXX)
trap 'rm -rf "$work"' EXIT

# A release build of the program alone, in build-release/<target>.
build() {
  local target=$1 args=(-DCMAKE_BUILD_TYPE=Release -DQUILLMAR_TESTS=OFF)
  if [ "$(how "$target")" = native ]; then
    args+=(-DQUILLMAR_STATIC=ON)
  else
    args+=(-DCMAKE_TOOLCHAIN_FILE="$(how "$target")")
  fi
  cmake -S . -B "build-release/$target" "${args[@]}" >/dev/null
  cmake --build "build-release/$target" -j"$(nproc)"
}

# Every file and folder under `dir` dated SOURCE_DATE_EPOCH.
stamp() { # dir
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

deb() { # target
  local arch=$1 root=$work/deb-$1
  DESTDIR=$root cmake --install "build-release/$arch" --prefix /usr --strip >/dev/null
  # As Debian's own packages are stripped: no compiler notes either.
  local strip
  strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "build-release/$arch/CMakeCache.txt")
  "$strip" --remove-section=.comment --remove-section=.note "$root/usr/bin/quillmar"
  local doc=$root/usr/share/doc/quillmar
  gzip -9n "$root/usr/share/man/man1/quillmar.1"
  # The licence is in the copyright file, as Debian has it, with those of the
  # libraries linked in.
  rm "$doc/LICENSE"
  cp packaging/copyright "$doc/copyright"
  {
    echo "quillmar ($version) unstable; urgency=medium"
    echo
    echo "  * Release $version, built from the QUILLMAR sources."
    echo
    echo " -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
  } | gzip -9n >"$doc/changelog.gz"
  mkdir -p "$root/usr/share/lintian/overrides"
  cp packaging/lintian-overrides "$root/usr/share/lintian/overrides/quillmar"
  chmod -R u+rwX,go+rX,go-w "$root"

  mkdir -p "$root/DEBIAN"
  (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
  local size
  size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
  sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
    -e "s/@MAINTAINER@/$maintainer/" packaging/control >"$root/DEBIAN/control"
  chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  stamp "$root"
  dpkg-deb --root-owner-group -Zxz --build "$root" "$out/quillmar_${version}_$arch.deb" >/dev/null
  echo "$out/quillmar_${version}_$arch.deb"
}

zip_windows() {
  local name=quillmar-$version-windows-x86_64 top=QUILLMAR
  local stage=$work/zip-stage dir=$work/zip/$top
  cmake --install build-release/windows --prefix "$stage" --strip >/dev/null
  mkdir -p "$dir"
  cp "$stage/bin/quillmar.exe" "$dir/"
  # Notepad and the console want CR LF.
  sed 's/\r$//; s/$/\r/' README.md >"$dir/README.txt"
  # The licence, and those of the runtime libraries linked in.
  { cat "$stage/share/doc/quillmar/LICENSE" && echo && cat packaging/windows-runtime.txt; } |
    sed 's/\r$//; s/$/\r/' >"$dir/LICENSE.txt"
  cp -r "$stage/share/doc/quillmar/examples" "$stage/share/doc/quillmar/docs" "$dir/"
  rm -f "$out/$name.zip"
  stamp "$work/zip"
  (cd "$work/zip" && find "$top" | LC_ALL=C sort | zip -q -X -@ "$out/$name.zip")
  echo "$out/$name.zip"
}

# The builds run side by side, each into a log shown when it fails.
pids=()
for target in "${targets[@]}"; do
  build "$target" >"$work/build-$target.log" 2>&1 &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  if ! wait "${pids[$i]}"; then
    cat "$work/build-${targets[$i]}.log"
    echo "build failed: ${targets[$i]}" >&2
    exit 1
  fi
done

for target in "${targets[@]}"; do
  case "$target" in
    windows) zip_windows ;;
    *) deb "$target" ;;
  esac
done
