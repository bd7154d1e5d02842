#!/usr/bin/env bash
# Builds the synthesizer, the VST3 module, every test and the benchmarks, then
# runs all tests; the voice tests (render equivalence among them) run again in
# a Debug build, so the renders stay bit-identical without optimisation too.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

kavro_install_missing_packages
kavro_configure -DKAVRO_BUILD_TESTS=ON -DKAVRO_BUILD_BENCH=ON
cmake --build "$KAVRO_BUILD_DIR" -j "$(kavro_jobs)"
(cd "$KAVRO_BUILD_DIR" && ctest --output-on-failure -j "$(kavro_jobs)" --timeout 600)

debug_dir="$KAVRO_BUILD_DIR-debug"
KAVRO_BUILD_DIR="$debug_dir" kavro_configure -DCMAKE_BUILD_TYPE=Debug -DKAVRO_BUILD_TESTS=ON
cmake --build "$debug_dir" --target kavro_voice_tests -j "$(kavro_jobs)"
(cd "$debug_dir" && ctest --output-on-failure -j "$(kavro_jobs)" --timeout 600 -L voice)
