#!/usr/bin/env bash
# Builds the Vocalynx VST3 and LV2 plug-ins and the stand-alone program,
# installs them into ~/.vst3, ~/.lv2 and ~/.local/bin, and renders the demo
# take with the "Hard Tune" preset into the build tree.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$repo_root/scripts/setup-deps.sh"
configure
cmake --build "$build_dir" --target Vocalynx_VST3 Vocalynx_LV2 Vocalynx_Standalone vocalynx-render -j "$jobs"

# Installs one install component into a folder, replacing what an earlier
# install left there.
install_into() {
    local component="$1" folder="$2" installed="$3"
    mkdir -p "$folder"
    rm -rf "${folder:?}/$installed"
    cmake --install "$build_dir" --component "$component" --prefix "$folder"
    echo "Installed $folder/$installed"
}

install_into plugin "$HOME/.vst3" Vocalynx.vst3
install_into lv2 "$HOME/.lv2" Vocalynx.lv2
install_into standalone "$HOME/.local/bin" Vocalynx

demo_dir="$build_dir/demo"
mkdir -p "$demo_dir"
"$build_dir/tools/vocalynx-render" --demo "$demo_dir/demo-output.wav" --preset "Hard Tune" --report "$demo_dir/demo-report"
