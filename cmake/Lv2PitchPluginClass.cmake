# Run as a script after the LV2 bundle's data is written:
#   cmake -DBUNDLE=<bundle folder> -P Lv2PitchPluginClass.cmake
#
# The framework's LV2 wrapper describes every effect as a plain lv2:Plugin, so
# hosts that sort plug-ins by class do not list Vocalynx among the pitch
# plug-ins. This adds lv2:PitchPlugin to the class in both files that name it;
# a file that already has it is left as it is.
foreach(name IN ITEMS manifest.ttl dsp.ttl)
    set(ttl "${BUNDLE}/${name}")
    file(READ "${ttl}" text)
    if(NOT text MATCHES "lv2:PitchPlugin")
        string(REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin , lv2:PitchPlugin ;" text "${text}")
        file(WRITE "${ttl}" "${text}")
    endif()
endforeach()
