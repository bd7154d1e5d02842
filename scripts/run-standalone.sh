#!/usr/bin/env bash
# Builds the standalone Kavro Synthesizer and starts it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

kavro_install_missing_packages
kavro_configure -DKAVRO_BUILD_TESTS=OFF
cmake --build "$KAVRO_BUILD_DIR" --target KavroSynthesizer_Standalone -j "$(kavro_jobs)"
exec "$KAVRO_BUILD_DIR/KavroSynthesizer_artefacts/Release/Standalone/Kavro Synthesizer" "$@"
