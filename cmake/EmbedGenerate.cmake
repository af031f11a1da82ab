# Writes OUT: a C++ source holding the files of PAIRS ("name=path|name=path") as byte
# arrays in namespace NS, defining Files() as declared in HEADER.
string(REPLACE "|" ";" pairs "${PAIRS}")
set(body "")
set(table "")
set(i 0)
foreach(pair IN LISTS pairs)
  string(FIND "${pair}" "=" eq)
  string(SUBSTRING "${pair}" 0 ${eq} name)
  math(EXPR from "${eq} + 1")
  string(SUBSTRING "${pair}" ${from} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char kData${i}[] = {${bytes} 0};\n")
  string(APPEND table "    {\"${name}\", std::string_view(kData${i}, ${size})},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from the embedded files; do not edit.
#include \"${HEADER}\"

namespace ${NS} {
namespace {
${body}
const File kFiles[] = {
${table}};
}  // namespace
std::span<const File> Files() { return kFiles; }
}  // namespace ${NS}
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
