# Sourced by scripts/test, scripts/test-windows and scripts/package: the builds they share,
# configured the same way by each, so that one script takes what another has built and tested.
# Compiled through ccache when the machine has it, with its objects kept in the user's cache
# (CCACHE_DIR overrides). Needs scripts/lib/debian.sh and $here, the checkout.

# Paths are taken relative to the checkout and the working folder is left out of the hash, so a
# clean clone in another folder still finds the objects (their debug information then names
# the folder of the build that made them).
export CCACHE_DIR="${CCACHE_DIR:-$orvel_cache/ccache}" CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1

launcher=()
command -v ccache >/dev/null 2>&1 &&
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# configure NAME CC CXX [CMAKE ARGS...]: the native build build/NAME (RelWithDebInfo, warnings
# as errors).
configure() {
  local name=$1 cc=$2 cxx=$3
  shift 3
  cmake -S "$here" -B "$here/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVEL_WERROR=ON -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" \
    "$@" >/dev/null
}

# configure_gcc: build/gcc as scripts/test builds and tests it (the benchmarks too); left as it
# is when it is there already.
configure_gcc() {
  [[ -f "$here/build/gcc/CMakeCache.txt" ]] || configure gcc gcc g++ -DORVEL_BENCH=ON
}

# configure_static ARCH: the fully static build of one architecture in build/linux-<arch>
# (x86_64 or aarch64). Release at -O2, as Debian builds (GCC 12's -O3 warns falsely in
# libstdc++'s string copies).
configure_static() {
  local arch=$1 deps
  deps="$("$here/scripts/static-deps" "$arch")"
  local args
  mapfile -t args <<<"$deps"
  cmake -S "$here" -B "$here/build/linux-$arch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DORVEL_WERROR=ON -DORVEL_BENCH=OFF "${launcher[@]}" "${args[@]}" >/dev/null
}

# configure_windows: the Windows build in build/windows, cross-compiled with mingw-w64, with the
# libraries scripts/windows-deps builds.
configure_windows() {
  local deps
  deps="$("$here/scripts/windows-deps")"
  cmake -S "$here" -B "$here/build/windows" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVEL_WERROR=ON -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DORVEL_WINDOWS_DEPS="$deps" "${launcher[@]}" >/dev/null
}
