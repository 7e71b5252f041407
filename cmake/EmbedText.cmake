# Turns a text file into a C++ source holding it as one string constant.
# -DINPUT, -DOUTPUT; optional -DSYMBOL (default kDefaultWorldJson) and -DNAMESPACE (default platform::sim).
if(NOT DEFINED SYMBOL)
    set(SYMBOL kDefaultWorldJson)
endif()
if(NOT DEFINED NAMESPACE)
    set(NAMESPACE platform::sim)
endif()
file(READ ${INPUT} content HEX)
# Character literals, so that bytes past 0x7f (UTF-8 text) need no narrowing.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
get_filename_component(name ${INPUT} NAME)
file(WRITE ${OUTPUT} "// Generated from ${name}; do not edit.\n"
    "namespace ${NAMESPACE} {\n"
    "extern const char ${SYMBOL}[];\n"
    "const char ${SYMBOL}[] = {${bytes} 0x00};\n"
    "}  // namespace ${NAMESPACE}\n")
