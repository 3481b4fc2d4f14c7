# cmake -DOUTPUT=FILE.cpp -DNAMESPACE=NS -DFILES="NAME=PATH;..." -P embed_files.cmake
# Writes FILE.cpp with each file's bytes as "const char NAME[]" (with a
# terminating zero that NAME_SIZE does not count), so that a program carries
# them in itself.
string(REPLACE "," ";" FILES "${FILES}")
set(text "// Written by cmake/embed_files.cmake at build time; do not edit.\n#include <stddef.h>\n\nnamespace ${NAMESPACE} {\n")
foreach(entry ${FILES})
  string(FIND "${entry}" "=" at)
  string(SUBSTRING "${entry}" 0 ${at} name)
  math(EXPR after "${at} + 1")
  string(SUBSTRING "${entry}" ${after} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  # Lines of 16 bytes for the compiler's sake.
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" bytes "${bytes}")
  string(APPEND text "extern const char ${name}[] = {\n${bytes}'\\0'};\nextern const size_t ${name}_SIZE = ${size};\n")
endforeach()
string(APPEND text "}\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
