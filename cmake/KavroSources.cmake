# The synthesizer's own code: every source under these folders compiles once
# into the shared-code target that the standalone, the VST3 module and the
# tests link. src/standalone holds the standalone program's own application,
# compiled into that program only.
set(KAVRO_SOURCE_FOLDERS processor engine voice programs editor presets vst3)
set(KAVRO_SYNTH_SOURCES "")
foreach(folder IN LISTS KAVRO_SOURCE_FOLDERS)
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/src/${folder}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/src/${folder}/*.h)
    list(APPEND KAVRO_SYNTH_SOURCES ${folder_sources})
endforeach()
