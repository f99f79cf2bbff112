# Run as a script after the LV2 bundle's data is written:
#   cmake -DTTL=<bundle>/dsp.ttl -P PlainLv2ScalePoints.cmake
#
# The framework's JUCE 7 LV2 wrapper describes a choice parameter with its
# plain range (for example 0 to 11) but gives its value list in normalised
# values (0 to 1), while it reads the values hosts send as plain ones: a host
# that offers the list would select the wrong entry. This rewrites each list
# in the parameter's plain values, which for a choice are its indices. Lists
# already in plain values (JUCE 8) are left as they are.
file(READ "${TTL}" ttl)
string(REPLACE ";" "<semicolon>" ttl "${ttl}")
string(REPLACE "\n\n" ";" blocks "${ttl}")

set(rewritten "")
foreach(block IN LISTS blocks)
    if(block MATCHES "a lv2:Parameter" AND block MATCHES "lv2:scalePoint"
       AND block MATCHES "lv2:minimum (-?[0-9]+)[ \t]" )
        set(minimum "${CMAKE_MATCH_1}")
        string(REGEX MATCH "lv2:maximum (-?[0-9]+)[ \t]" found "${block}")
        set(maximum "${CMAKE_MATCH_1}")
        string(REGEX MATCHALL "rdf:value [^ ]+ " values "${block}")
        list(LENGTH values count)
        list(GET values -1 last)
        math(EXPR span "${maximum} - ${minimum}")
        math(EXPR steps "${count} - 1")
        if(last STREQUAL "rdf:value 1 " AND NOT span EQUAL 1 AND steps EQUAL span)
            string(REGEX REPLACE "rdf:value [^ ]+ " "rdf:value <next> " block "${block}")
            foreach(index RANGE ${steps})
                math(EXPR plain "${minimum} + ${index}")
                string(FIND "${block}" "<next>" at)
                string(SUBSTRING "${block}" 0 ${at} before)
                math(EXPR rest "${at} + 6")
                string(SUBSTRING "${block}" ${rest} -1 after)
                set(block "${before}${plain}${after}")
            endforeach()
        endif()
    endif()
    string(APPEND rewritten "${block}\n\n")
endforeach()

string(REGEX REPLACE "\n\n$" "" rewritten "${rewritten}")
string(REPLACE "<semicolon>" ";" rewritten "${rewritten}")
file(WRITE "${TTL}" "${rewritten}")
