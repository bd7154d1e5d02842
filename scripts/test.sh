#!/usr/bin/env bash
# Builds the synthesizer, the VST3 module, every test and the benchmarks, then
# runs all tests on a virtual display (the editor tests open real windows); the
# voice tests (render equivalence among them) run again in a Debug build, so the
# renders stay bit-identical without optimisation too, and the editor's
# open/close test and the loaders' tests run again in a Debug build with
# AddressSanitizer.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# An X server resets when its last client leaves and refuses whoever connects meanwhile; the
# test processes come and go, so the shared display never resets.
display_args=(-a -s "-screen 0 1280x1024x24 -noreset")

kavro_install_missing_packages
kavro_configure -DKAVRO_BUILD_TESTS=ON -DKAVRO_BUILD_BENCH=ON -DKAVRO_FUZZ_JOBS="$(kavro_jobs)"
cmake --build "$KAVRO_BUILD_DIR" -j "$(kavro_jobs)"
(cd "$KAVRO_BUILD_DIR" && xvfb-run "${display_args[@]}" ctest --output-on-failure -j "$(kavro_jobs)" --timeout 600)

debug_dir="$KAVRO_BUILD_DIR-debug"
KAVRO_BUILD_DIR="$debug_dir" kavro_configure -DCMAKE_BUILD_TYPE=Debug -DKAVRO_BUILD_TESTS=ON
cmake --build "$debug_dir" --target kavro_voice_tests -j "$(kavro_jobs)"
(cd "$debug_dir" && ctest --output-on-failure -j "$(kavro_jobs)" --timeout 600 -L voice)

asan_dir="$KAVRO_BUILD_DIR-asan"
KAVRO_BUILD_DIR="$asan_dir" kavro_configure -DCMAKE_BUILD_TYPE=Debug -DKAVRO_BUILD_TESTS=ON -DKAVRO_SANITIZE=ON
cmake --build "$asan_dir" --target kavro_editor_tests kavro_processor_tests kavro_presets_tests -j "$(kavro_jobs)"
(cd "$asan_dir" && xvfb-run "${display_args[@]}" ctest --output-on-failure --timeout 900 -L sanitize)
