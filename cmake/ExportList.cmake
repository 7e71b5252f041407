# Writes the linker version script of the plug-in from its public headers: every name declared with
# QZ_EXPORT is global, everything else local. The headers stay the one list of exports; this keeps
# template instantiations of the standard library (default visibility there) and anything a static
# dependency brings from leaking into the library's dynamic symbol table.
# HEADERS: the header paths, separated by commas. FORMAT: version-script (GNU ld, the default) or ld64
# (Apple's linker: one symbol a line, with the C prefix "_").
string(REPLACE "," ";" HEADERS "${HEADERS}")
set(names "")
foreach(header ${HEADERS})
    file(STRINGS ${header} lines REGEX "^QZ_EXPORT ")
    foreach(line ${lines})
        # The declared name is the identifier right before the first '(' (function) or ';' (data).
        if(line MATCHES "^QZ_EXPORT [^(;]*[^A-Za-z0-9_(;]([A-Za-z_][A-Za-z0-9_]*)[ ]*[(;]")
            list(APPEND names ${CMAKE_MATCH_1})
        else()
            message(FATAL_ERROR "${header}: cannot read the exported name in: ${line}")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
if(FORMAT STREQUAL "ld64")
    set(script "")
    foreach(name ${names})
        string(APPEND script "_${name}\n")
    endforeach()
else()
    set(script "/* Generated from the public headers; do not edit. */\n{\n  global:\n")
    foreach(name ${names})
        string(APPEND script "    ${name};\n")
    endforeach()
    string(APPEND script "  local:\n    *;\n};\n")
endif()
# Rewritten only when it changes, so that an unrelated header edit does not relink.
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL script)
    file(WRITE ${OUTPUT} "${script}")
endif()
