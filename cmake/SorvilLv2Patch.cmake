# Mends the LV2 description that JUCE's manifest helper wrote into a bundle.
#
#   cmake -DBUNDLE=<path/to/Sorvil.lv2> -P SorvilLv2Patch.cmake
#
# Runs after every relink, on freshly generated files, and is idempotent.
# - Every input group other than the main input is a sidechain: its ports get
#   lv2:isSideChain and the group pg:sideChainOf the main input group, so hosts
#   route the key instead of treating it as more main inputs.
# - Scale points of discrete parameters carry the parameter's plain values; the
#   helper writes normalised ones, which point at the wrong choice in hosts.
# - The plug-in is an lv2:CompressorPlugin, the class hosts sort their menus by;
#   the generator writes only lv2:Plugin.
# - The rest keeps lv2_validate quiet without changing what hosts read: the
#   plug-in is also a doap:Project (it carries doap:maintainer), the preset's
#   program property is declared, an empty foaf:mbox goes, and the UI lists
#   features and extension data where each belongs.
# Anything unexpected stops the build, so a new JUCE version gets looked at.
cmake_minimum_required(VERSION 3.22)

if(NOT BUNDLE OR NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "SorvilLv2Patch: BUNDLE must name the .lv2 folder (got '${BUNDLE}')")
endif()

function(sorvil_lv2_fail what)
    message(FATAL_ERROR "SorvilLv2Patch: ${what}. The LV2 description generator changed; revisit cmake/SorvilLv2Patch.cmake.")
endfunction()

function(sorvil_lv2_write file old new)
    if(NOT new STREQUAL old)
        file(WRITE "${file}" "${new}")
    endif()
endfunction()

# ---- dsp.ttl: sidechain ports and group -------------------------------------

function(sorvil_lv2_mark_sidechains content_var)
    set(text "${${content_var}}")
    set(name "[A-Za-z0-9_]+")

    string(REGEX MATCH "pg:mainInput[ \t]+plug:(${name})" found "${text}")
    if(NOT found)
        sorvil_lv2_fail("no pg:mainInput in dsp.ttl")
    endif()
    set(main "${CMAKE_MATCH_1}")

    string(REGEX MATCHALL "plug:${name}[ \t\r\n]+a[ \t]+pg:InputGroup" groups "${text}")
    set(sidechains "")
    foreach(entry IN LISTS groups)
        string(REGEX MATCH "^plug:(${name})" ignored "${entry}")
        if(NOT CMAKE_MATCH_1 STREQUAL main)
            list(APPEND sidechains "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(NOT sidechains)
        sorvil_lv2_fail("no sidechain input group in dsp.ttl")
    endif()

    foreach(group IN LISTS sidechains)
        if(NOT text MATCHES "plug:${group}[ \t\r\n]+a[ \t]+pg:InputGroup[ \t]*;[ \t\r\n]+pg:sideChainOf")
            string(REGEX REPLACE "(plug:${group}[ \t\r\n]+a[ \t]+pg:InputGroup[ \t]*;)"
                   "\\1\n\tpg:sideChainOf plug:${main} ;" text "${text}")
        endif()

        # Ports name their group on one line; the property goes right after it.
        string(REGEX MATCHALL "pg:group[ \t]+plug:${group}[ \t]" members "${text}")
        list(LENGTH members memberCount)
        if(memberCount EQUAL 0)
            sorvil_lv2_fail("sidechain group ${group} has no ports")
        endif()
        if(NOT text MATCHES "pg:group[ \t]+plug:${group}[ \t]*;[ \t\r\n]+lv2:portProperty lv2:isSideChain")
            string(REGEX REPLACE "(pg:group[ \t]+plug:${group}[ \t]*;)"
                   "\\1\n\t\tlv2:portProperty lv2:isSideChain ;" text "${text}")
        endif()
    endforeach()

    set(${content_var} "${text}" PARENT_SCOPE)
endfunction()

# ---- dsp.ttl: scale points in plain values ----------------------------------

# One parameter block: "plug:id\n\ta lv2:Parameter ; ... ] ." Scale points are
# written in index order at i / (n - 1); the plain value is min + i * step.
function(sorvil_lv2_fix_scale_points block_var)
    set(block "${${block_var}}")
    if(NOT block MATCHES "a lv2:Parameter" OR NOT block MATCHES "lv2:scalePoint")
        return()
    endif()

    set(number "[-+0-9.eE]+")
    string(REGEX MATCH "lv2:minimum[ \t]+(${number})" ignored "${block}")
    set(minimum "${CMAKE_MATCH_1}")
    string(REGEX MATCH "lv2:maximum[ \t]+(${number})" ignored "${block}")
    set(maximum "${CMAKE_MATCH_1}")
    string(REGEX MATCH "^plug:([^ \t\r\n]+)" ignored "${block}")
    set(id "${CMAKE_MATCH_1}")
    if(NOT minimum MATCHES "^-?[0-9]+$" OR NOT maximum MATCHES "^-?[0-9]+$")
        sorvil_lv2_fail("parameter ${id} has scale points over a non-integer range ${minimum}..${maximum}")
    endif()

    string(REGEX MATCHALL "rdf:value[ \t]+${number}" points "${block}")
    list(LENGTH points count)
    if(count LESS 2)
        sorvil_lv2_fail("parameter ${id} has fewer than two scale points")
    endif()
    math(EXPR span "${maximum} - (${minimum})")
    math(EXPR intervals "${count} - 1")
    math(EXPR step "${span} / ${intervals}")
    math(EXPR check "${step} * ${intervals}")
    if(NOT check EQUAL span)
        sorvil_lv2_fail("parameter ${id}: ${count} scale points do not divide ${minimum}..${maximum}")
    endif()

    set(result "")
    set(rest "${block}")
    set(index 0)
    while(TRUE)
        string(FIND "${rest}" "rdf:value" at)
        if(at EQUAL -1)
            break()
        endif()
        string(SUBSTRING "${rest}" 0 ${at} head)
        string(SUBSTRING "${rest}" ${at} -1 rest)
        string(REGEX REPLACE "^rdf:value[ \t]+${number}" "" rest "${rest}")
        math(EXPR value "${minimum} + ${index} * ${step}")
        string(APPEND result "${head}rdf:value ${value}")
        math(EXPR index "${index} + 1")
    endwhile()
    string(APPEND result "${rest}")
    set(${block_var} "${result}" PARENT_SCOPE)
endfunction()

function(sorvil_lv2_fix_parameters content_var)
    # Statements are separated by blank lines; walk them without CMake lists,
    # whose separator is the Turtle one too.
    set(rest "${${content_var}}")
    set(result "")
    while(NOT rest STREQUAL "")
        string(FIND "${rest}" "\n\n" at)
        if(at EQUAL -1)
            set(block "${rest}")
            set(rest "")
        else()
            math(EXPR end "${at} + 2")
            string(SUBSTRING "${rest}" 0 ${end} block)
            string(SUBSTRING "${rest}" ${end} -1 rest)
        endif()
        sorvil_lv2_fix_scale_points(block)
        string(APPEND result "${block}")
    endwhile()
    set(${content_var} "${result}" PARENT_SCOPE)
endfunction()

# ---- dsp.ttl: plug-in metadata ----------------------------------------------

set(sorvil_lv2_classes "lv2:Plugin , lv2:CompressorPlugin , doap:Project")

function(sorvil_lv2_fix_metadata content_var)
    set(text "${${content_var}}")
    if(NOT text MATCHES "\n\ta ${sorvil_lv2_classes} ;")
        string(REGEX MATCHALL "\n\ta lv2:[A-Za-z]*Plugin[ \t]" plugins "${text}") # no ';': it would split the list
        list(LENGTH plugins count)
        if(NOT count EQUAL 1)
            sorvil_lv2_fail("expected one plug-in subject in dsp.ttl, found ${count}")
        endif()
        if(NOT text MATCHES "\n\ta lv2:Plugin ;")
            sorvil_lv2_fail("the plug-in subject in dsp.ttl is not a plain lv2:Plugin")
        endif()
        string(REPLACE "\n\ta lv2:Plugin ;" "\n\ta ${sorvil_lv2_classes} ;" text "${text}")
    endif()
    # An empty e-mail resolves to the description file itself in hosts.
    string(REGEX REPLACE "\n[ \t]*foaf:mbox <> ;" "" text "${text}")
    set(${content_var} "${text}" PARENT_SCOPE)
endfunction()

# ---- ui.ttl: features and extension data ------------------------------------

# Removes one object from "predicate a , b , c ;" (one statement, ';'-terminated).
function(sorvil_lv2_drop_object content_var predicate object)
    set(text "${${content_var}}")
    string(FIND "${text}" "${predicate}" at)
    if(at EQUAL -1)
        return()
    endif()
    string(SUBSTRING "${text}" ${at} -1 tail)
    string(FIND "${tail}" ";" end)
    if(end EQUAL -1)
        sorvil_lv2_fail("${predicate} list is not ';'-terminated")
    endif()
    string(SUBSTRING "${tail}" 0 ${end} statement)
    string(LENGTH "${predicate}" predicateLength)
    string(SUBSTRING "${statement}" ${predicateLength} -1 objects)
    string(REPLACE "," ";" objects "${objects}")
    set(kept "")
    foreach(item IN LISTS objects)
        string(STRIP "${item}" item)
        if(NOT item STREQUAL object)
            list(APPEND kept "${item}")
        endif()
    endforeach()
    if(kept)
        list(JOIN kept " ,\n\t\t" joined)
        set(replacement "${predicate}\n\t\t${joined} ")
    else()
        set(replacement "")
    endif()
    string(SUBSTRING "${text}" 0 ${at} head)
    math(EXPR afterStatement "${at} + ${end}")
    string(SUBSTRING "${text}" ${afterStatement} -1 after)
    if(replacement STREQUAL "")
        string(SUBSTRING "${after}" 1 -1 after) # the ';' goes with the emptied statement
    endif()
    set(${content_var} "${head}${replacement}${after}" PARENT_SCOPE)
endfunction()

# ---- manifest.ttl: the program preset's property ----------------------------

function(sorvil_lv2_declare_program_property content_var)
    set(text "${${content_var}}")
    string(REGEX MATCH "state:state[ \t]*\\[[ \t]*<([^>]+)>" found "${text}")
    if(NOT found)
        return()
    endif()
    set(property "${CMAKE_MATCH_1}")
    if(text MATCHES "<${property}>[ \t\r\n]+a <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property>")
        return()
    endif()
    string(APPEND text
        "<${property}>\n"
        "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ,\n"
        "\t\t<http://www.w3.org/2002/07/owl#DatatypeProperty> ;\n"
        "\trdfs:label \"program\" ;\n"
        "\trdfs:range xsd:int .\n")
    set(${content_var} "${text}" PARENT_SCOPE)
endfunction()

# ---- the bundle --------------------------------------------------------------

foreach(name dsp manifest)
    if(NOT EXISTS "${BUNDLE}/${name}.ttl")
        sorvil_lv2_fail("${BUNDLE}/${name}.ttl is missing")
    endif()
endforeach()

file(READ "${BUNDLE}/dsp.ttl" original)
set(content "${original}")
sorvil_lv2_mark_sidechains(content)
sorvil_lv2_fix_parameters(content)
sorvil_lv2_fix_metadata(content)
sorvil_lv2_write("${BUNDLE}/dsp.ttl" "${original}" "${content}")

file(READ "${BUNDLE}/manifest.ttl" original)
set(content "${original}")
sorvil_lv2_declare_program_property(content)
sorvil_lv2_write("${BUNDLE}/manifest.ttl" "${original}" "${content}")

if(EXISTS "${BUNDLE}/ui.ttl")
    file(READ "${BUNDLE}/ui.ttl" original)
    set(content "${original}")
    sorvil_lv2_drop_object(content "lv2:extensionData" "ui:noUserResize")
    sorvil_lv2_drop_object(content "lv2:optionalFeature" "opts:interface")
    sorvil_lv2_write("${BUNDLE}/ui.ttl" "${original}" "${content}")
endif()
