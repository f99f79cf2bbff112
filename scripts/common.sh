# Shared settings of the build and test scripts.
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VOCALYNX_BUILD_DIR:-$repo_root/build}"
jobs="${VOCALYNX_JOBS:-$(nproc)}"

export CCACHE_BASEDIR="$repo_root"

configure() {
    cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@"
}
