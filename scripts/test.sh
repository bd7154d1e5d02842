#!/usr/bin/env bash
# Builds the synthesizer, the VST3 module and every test, then runs all tests.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

kavro_install_missing_packages
kavro_configure -DKAVRO_BUILD_TESTS=ON
cmake --build "$KAVRO_BUILD_DIR" -j "$(kavro_jobs)"
cd "$KAVRO_BUILD_DIR"
ctest --output-on-failure -j "$(kavro_jobs)" --timeout 600
