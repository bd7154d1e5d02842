# The fuzz targets build with clang in their own tree (fuzz/), as part of the
# main build, and CTest runs each for a fixed count and seed.
include(ExternalProject)

find_program(KAVRO_FUZZ_CXX clang++-14 REQUIRED)
find_program(KAVRO_FUZZ_CC clang-14 REQUIRED)
set(KAVRO_FUZZ_BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz)
# The fuzz tree's own build does not share the outer build's job limit.
set(KAVRO_FUZZ_JOBS 4 CACHE STRING "Parallel compile jobs of the fuzz tree's build")

ExternalProject_Add(kavro_fuzz_build
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
    BINARY_DIR ${KAVRO_FUZZ_BINARY_DIR}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS
        -DCMAKE_CXX_COMPILER=${KAVRO_FUZZ_CXX}
        -DCMAKE_C_COMPILER=${KAVRO_FUZZ_CC}
        -DCMAKE_BUILD_TYPE=Release
        -DKAVRO_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${KAVRO_FUZZ_JOBS}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")

set(KAVRO_FUZZ_RUNS 5000)
foreach(target patch keys ratings library)
    add_test(NAME fuzz_${target}
        COMMAND ${CMAKE_SOURCE_DIR}/fuzz/run-fuzzer.sh ${KAVRO_FUZZ_BINARY_DIR}/kavro_fuzz ${target}
                ${CMAKE_SOURCE_DIR}/fuzz/seeds/${target} ${KAVRO_FUZZ_BINARY_DIR}/work-${target} ${KAVRO_FUZZ_RUNS})
    set_tests_properties(fuzz_${target} PROPERTIES LABELS fuzz TIMEOUT 600)
endforeach()

# The processor's loads render after every input, so they run fewer inputs:
# about a minute each here, enough for a read of freed memory on white space
# around a value to show from the older seeds too.
set(KAVRO_FUZZ_PROCESSOR_RUNS 600)
foreach(target state patchload)
    add_test(NAME fuzz_${target}
        COMMAND ${CMAKE_SOURCE_DIR}/fuzz/run-fuzzer.sh ${KAVRO_FUZZ_BINARY_DIR}/kavro_fuzz_processor ${target}
                ${CMAKE_SOURCE_DIR}/fuzz/seeds/${target} ${KAVRO_FUZZ_BINARY_DIR}/work-${target} ${KAVRO_FUZZ_PROCESSOR_RUNS})
    set_tests_properties(fuzz_${target} PROPERTIES LABELS fuzz TIMEOUT 900)
endforeach()
