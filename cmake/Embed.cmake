# kestle_embed(<target> NAMESPACE <ns> HEADER <header> FILES <embedded path> <source file> ...)
# Compiles files into a static library as byte arrays, reachable as
#   <ns>::Files() -> std::span<const <ns>::File>  with File {path, data}
# in the order given; <header> (from the repository root) declares File and Files(). The sources are read at build time, so an edit rebuilds them.
function(kestle_embed target)
  cmake_parse_arguments(E "" "NAMESPACE;HEADER" "FILES" ${ARGN})
  set(out_dir ${PROJECT_BINARY_DIR}/gen/${target})
  set(out_cpp ${out_dir}/${target}_embedded.cpp)
  set(sources)
  set(pairs)
  list(LENGTH E_FILES n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET E_FILES ${i} name)
    list(GET E_FILES ${j} src)
    list(APPEND sources ${src})
    list(APPEND pairs "${name}=${src}")
  endforeach()
  string(REPLACE ";" "|" pairs_arg "${pairs}")
  add_custom_command(
    OUTPUT ${out_cpp}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out_cpp} -DNS=${E_NAMESPACE} -DHEADER=${E_HEADER} "-DPAIRS=${pairs_arg}"
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedGenerate.cmake
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/EmbedGenerate.cmake
    COMMENT "Embedding files into ${target}"
    VERBATIM)
  add_library(${target} STATIC ${out_cpp})
  target_link_libraries(${target} PUBLIC kestle_base)
endfunction()
