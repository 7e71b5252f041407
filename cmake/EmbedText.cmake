# Turns a text file into a C++ source holding it as one string constant.
file(READ ${INPUT} content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
file(WRITE ${OUTPUT} "// Generated from worlds/default.json; do not edit.\n"
    "namespace platform::sim {\n"
    "extern const char kDefaultWorldJson[];\n"
    "const char kDefaultWorldJson[] = {${bytes} 0x00};\n"
    "}  // namespace platform::sim\n")
