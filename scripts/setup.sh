#!/bin/bash
# Installs everything the build and the tests need on Debian 12.
# Idempotent: on a prepared machine it only checks, needs no root and returns
# in well under a second; root is asked for only when something must be
# installed, and the message says what.
#
# Debian packages come from the archive; jsoncpp, libcurl, NSPR and
# GoogleTest have no mingw build there, so their Debian source packages are
# fetched with `apt-get source` and built as static mingw libraries into a
# versioned prefix outside the checkout.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEPS_PREFIX="${QV_DEPS_PREFIX:-/opt/quillavera-deps/v1}"
TRIPLE=x86_64-w64-mingw32
JOBS="$(nproc)"

log() { echo "[setup] $*"; }

# Named one by one: packages come without their recommends, so gcc alone
# brings no C library headers (NSPR's host tools need them), and Python's
# and Wine's time zones need the zone database.
packages=(
  cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-tools wine64
  libz-mingw-w64-dev googletest python3 dpkg-dev gcc libc6-dev make tzdata
  unzip p7zip-full zip openssl
)

missing_packages() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" \
      || echo "$p"
  done
}

# The dependencies not built into the prefix yet.
missing_builds() {
  local d
  for d in jsoncpp googletest nspr curl; do
    [ -f "$DEPS_PREFIX/.built-$d" ] || echo "$d"
  done
}

install_packages() {
  [ $# -eq 0 ] && return 0
  log "installing: $*"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

# The first entry of this machine's own package sources that serves the
# release's main component: a machine limited to its own mirror or proxy
# reaches only what its sources name. Prints "deb822", its URI and its
# Signed-By file, or "one-line", its URI and its options ("[...]"), one
# tab between, an empty field for what the entry lacks.
# Arguments: the release's code name, then the source files.
find_debian_source() {
  local suite="$1"; shift
  awk -v suite="$suite" '
    function has(list, word,   n, i, parts) {
      n = split(list, parts, /[ \t]+/)
      for (i = 1; i <= n; i++) if (parts[i] == word) return 1
      return 0
    }
    function take_stanza(   first) {
      if (found == "" && has(types, "deb") && has(suites, suite) \
          && has(components, "main") && uris != "") {
        split(uris, first, /[ \t]+/)
        found = "deb822\t" first[1] "\t" (signed ~ /^\// ? signed : "")
      }
      types = uris = suites = components = signed = ""
    }
    FNR == 1 { take_stanza() }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[ \t]*$/) { take_stanza(); next }
      if ($0 ~ /^#/ || $0 ~ /^[ \t]/) next
      field = tolower($1); value = $0; sub(/^[^:]*:[ \t]*/, "", value)
      if (field == "types:") types = value
      else if (field == "uris:") uris = value
      else if (field == "suites:") suites = value
      else if (field == "components:") components = value
      else if (field == "signed-by:") signed = value
      next
    }
    $1 == "deb" && found == "" {
      line = $0; options = ""
      sub(/^[ \t]*deb[ \t]+/, "", line)
      if (line ~ /^\[/) {
        options = substr(line, 1, index(line, "]"))
        line = substr(line, index(line, "]") + 1)
      }
      sub(/^[ \t]+/, "", line)
      n = split(line, words, /[ \t]+/)
      rest = ""
      for (i = 3; i <= n; i++) rest = rest " " words[i]
      if (words[2] == suite && has(rest, "main"))
        found = "one-line\t" words[1] "\t" options
    }
    END { take_stanza(); if (found != "") print found }
  ' "$@" /dev/null
}

ensure_deb_src() {
  [ -n "$(apt-cache showsrc nspr 2>/dev/null)" ] && return 0
  local suite=bookworm sources=() source kind uri extra
  [ -r /etc/os-release ] \
    && suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  local file
  for file in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list \
              /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && sources+=("$file")
  done
  source="$(find_debian_source "$suite" "${sources[@]}")"
  if [ -z "$source" ]; then
    echo "[setup] none of this machine's package sources serves $suite main:" \
         "no deb-src entry can be added for apt-get source" >&2
    return 1
  fi
  IFS=$'\t' read -r kind uri extra <<<"$source"
  log "adding a deb-src entry for $suite main from $uri"
  local entry=/etc/apt/sources.list.d/quillavera-deb-src
  rm -f "$entry.sources" "$entry.list"
  if [ "$kind" = deb822 ]; then
    {
      echo "Types: deb-src"
      echo "URIs: $uri"
      echo "Suites: $suite"
      echo "Components: main"
      [ -z "$extra" ] || echo "Signed-By: $extra"
    } >"$entry.sources"
  else
    echo "deb-src ${extra:+$extra }$uri $suite main" >"$entry.list"
  fi
  apt-get update -qq
}

# Fetches a Debian source package into a fresh work folder and prints the
# unpacked source tree's path.
fetch_source() {
  local pkg="$1" work="$2"
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get source -qq "$pkg" >/dev/null 2>&1) \
    || { echo "apt-get source $pkg failed" >&2; return 1; }
  find "$work" -mindepth 1 -maxdepth 1 -type d | head -1
}

toolchain="$ROOT/cmake/mingw-toolchain.cmake"

cmake_dep() {
  local src="$1" build="$2"; shift 2
  cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS_PREFIX" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$build.log" 2>&1 \
    && cmake --build "$build" -j "$JOBS" >>"$build.log" 2>&1 \
    && cmake --install "$build" >>"$build.log" 2>&1 \
    || { echo "build failed, see $build.log" >&2; tail -30 "$build.log" >&2; return 1; }
}

build_jsoncpp() {
  local work="$DEPS_PREFIX/src/jsoncpp" src
  src="$(fetch_source libjsoncpp "$work")"
  cmake_dep "$src" "$work/build" -DJSONCPP_WITH_TESTS=OFF \
    -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
    -DJSONCPP_WITH_CMAKE_PACKAGE=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF
}

build_googletest() {
  local work="$DEPS_PREFIX/src/googletest"
  rm -rf "$work" && mkdir -p "$work"
  cmake_dep /usr/src/googletest "$work/build" -DINSTALL_GTEST=ON \
    -Dgtest_disable_pthreads=OFF
}

build_curl() {
  local work="$DEPS_PREFIX/src/curl" src
  src="$(fetch_source curl "$work")"
  cmake_dep "$src" "$work/build" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON \
    -DZLIB_LIBRARY=/usr/$TRIPLE/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$TRIPLE/include \
    -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
    -DHTTP_ONLY=ON -DENABLE_UNIX_SOCKETS=OFF -DCURL_STATICLIB=ON
}

build_nspr() {
  local work="$DEPS_PREFIX/src/nspr" src
  src="$(fetch_source nspr "$work")"
  local nsprsrc="$src/nspr"
  [ -x "$nsprsrc/configure" ] || nsprsrc="$src"
  mkdir -p "$work/build"
  (cd "$work/build" && HOST_CC=gcc HOST_CFLAGS=-O1 \
     CC=$TRIPLE-gcc-posix CXX=$TRIPLE-g++-posix AR=$TRIPLE-ar RANLIB=$TRIPLE-ranlib \
     RC=$TRIPLE-windres WINDRES=$TRIPLE-windres \
     "$nsprsrc/configure" --target=$TRIPLE --host=$TRIPLE --build=x86_64-linux-gnu \
       --enable-64bit --enable-win32-target=WIN95 --disable-debug --enable-optimize \
       --prefix="$DEPS_PREFIX" >"$work/build.log" 2>&1 \
   && PATH="$work/build/config:$PATH" make -j "$JOBS" RC=$TRIPLE-windres >>"$work/build.log" 2>&1) \
    || { echo "nspr build failed, see $work/build.log" >&2; tail -30 "$work/build.log" >&2; return 1; }
  # Only the static library and the public headers are needed.
  mkdir -p "$DEPS_PREFIX/lib" "$DEPS_PREFIX/include/nspr"
  cp "$work/build/pr/src/libnspr4_s.a" "$DEPS_PREFIX/lib/libnspr4_s.a"
  cp -rL "$work/build/dist/include/nspr/." "$DEPS_PREFIX/include/nspr/"
}

build_once() {
  local name="$1" stamp="$DEPS_PREFIX/.built-$1"
  [ -f "$stamp" ] && return 0
  log "building $name for mingw"
  local t0=$SECONDS
  "build_$name"
  touch "$stamp"
  log "$name built in $((SECONDS - t0)) s"
}

main() {
  local packages_missing builds_missing
  mapfile -t packages_missing < <(missing_packages)
  mapfile -t builds_missing < <(missing_builds)
  [ ${#packages_missing[@]} -eq 0 ] && [ ${#builds_missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "[setup] root is needed to install what is missing:" >&2
    [ ${#packages_missing[@]} -eq 0 ] \
      || echo "[setup]   Debian packages: ${packages_missing[*]}" >&2
    [ ${#builds_missing[@]} -eq 0 ] \
      || echo "[setup]   mingw builds into $DEPS_PREFIX: ${builds_missing[*]}" >&2
    echo "[setup] run it as root once: bash scripts/setup.sh" >&2
    exit 1
  fi
  install_packages "${packages_missing[@]}"
  mkdir -p "$DEPS_PREFIX"
  # Of the builds, only GoogleTest's source comes with a package.
  case " ${builds_missing[*]} " in
    *" jsoncpp "*|*" curl "*|*" nspr "*) ensure_deb_src ;;
  esac
  # The four builds are independent; run them side by side.
  local pids=() names=(jsoncpp googletest nspr curl) failed=0
  for d in "${names[@]}"; do build_once "$d" & pids+=($!); done
  for p in "${pids[@]}"; do wait "$p" || failed=1; done
  [ $failed = 0 ] || { echo "[setup] a dependency failed to build" >&2; exit 1; }
}

# Sourced (to check a function), it only defines.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then main "$@"; fi
