#!/usr/bin/env bash
# Builds the Vocalynx VST3 plug-in and installs it into ~/.vst3.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$repo_root/scripts/setup-deps.sh"
configure
cmake --build "$build_dir" --target Vocalynx_VST3 -j "$jobs"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vocalynx.vst3"
cmake --install "$build_dir" --component plugin --prefix "$HOME/.vst3"
echo "Installed $HOME/.vst3/Vocalynx.vst3"
