# A console app that hosts the built VST3 bundle: JUCE's VST3 hosting compiled in,
# the bundle's path as KAVRO_VST3_BUNDLE, and the bundle built first.
function(kavro_vst3_host_app target)
    target_compile_definitions(${target} PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        KAVRO_VST3_BUNDLE="${CMAKE_BINARY_DIR}/KavroSynthesizer_artefacts/$<CONFIG>/VST3/Kavro Synthesizer.vst3")
    target_link_libraries(${target} PRIVATE
        juce::juce_audio_processors
        juce::juce_recommended_config_flags)
    add_dependencies(${target} KavroSynthesizer_VST3)
endfunction()
