# Shared settings of the build and test scripts.
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VOCALYNX_BUILD_DIR:-$repo_root/build}"
jobs="${VOCALYNX_JOBS:-$(nproc)}"

# The JUCE 8 source tree that the test command also builds against, and the
# build directory for it.
juce8_source="$(cd "$repo_root/.." && pwd)/shared/juce8"
juce8_build_dir="$build_dir-juce8"

export CCACHE_BASEDIR="$repo_root"

configure() {
    cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@"
}
