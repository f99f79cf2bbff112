#!/usr/bin/env bash
# Builds the Vocalynx VST3 plug-in, installs it into ~/.vst3, and renders the
# demo take with the "Hard Tune" preset into the build tree.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$repo_root/scripts/setup-deps.sh"
configure
cmake --build "$build_dir" --target Vocalynx_VST3 vocalynx-render -j "$jobs"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vocalynx.vst3"
cmake --install "$build_dir" --component plugin --prefix "$HOME/.vst3"
echo "Installed $HOME/.vst3/Vocalynx.vst3"

demo_dir="$build_dir/demo"
mkdir -p "$demo_dir"
"$build_dir/tools/vocalynx-render" --demo "$demo_dir/demo-output.wav" --preset "Hard Tune" --report "$demo_dir/demo-report"
