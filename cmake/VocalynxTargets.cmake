# Helpers that let ordinary executables (tests, tools, benchmarks) use a static
# library that has JUCE modules compiled into it: the library's include paths
# and compile definitions are re-exported so every consumer sees the same
# module configuration.

set(VOCALYNX_JUCE_OPTIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

function(vocalynx_export_juce_usage target)
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE
        $<FILTER:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>,EXCLUDE,JUCE_SHARED_CODE|JucePlugin_Build_>)
endfunction()

function(vocalynx_warnings target)
    target_link_libraries(${target} PRIVATE juce::juce_recommended_warning_flags)
endfunction()

# Distribution builds of the framework may take libpng and libjpeg from the
# system; plug-in targets get them automatically, plain libraries must ask.
function(vocalynx_link_system_image_libraries target)
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(${target} PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
endfunction()
