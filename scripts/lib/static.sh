# Sourced by scripts/test and scripts/package: the fully static build of one architecture in
# build/linux-<arch> (x86_64 or aarch64), configured the same way by both, so that the package
# takes the programs scripts/test has built and tested. Release at -O2, as Debian builds
# (GCC 12's -O3 warns falsely in libstdc++'s string copies); compiled through ccache when the
# machine has it (scripts/test sets CCACHE_DIR).
configure_static() {
  local arch=$1 deps
  deps="$("$here/scripts/static-deps" "$arch")"
  local args launcher=()
  mapfile -t args <<<"$deps"
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$here" -B "$here/build/linux-$arch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DORVEL_WERROR=ON -DORVEL_BENCH=OFF "${launcher[@]}" "${args[@]}" >/dev/null
}
