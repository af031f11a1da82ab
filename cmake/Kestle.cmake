# Build conventions shared by every package.

# Common compile settings: the repository root as include root, warnings as errors and,
# when asked for, the sanitizers.
add_library(kestle_base INTERFACE)
target_include_directories(kestle_base INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/gen)
target_compile_options(kestle_base INTERFACE -Wall -Wextra)
if(KESTLE_WERROR)
  target_compile_options(kestle_base INTERFACE -Werror)
endif()
target_compile_features(kestle_base INTERFACE cxx_std_23)
if(KESTLE_SANITIZE AND KESTLE_TSAN)
  message(FATAL_ERROR "KESTLE_SANITIZE and KESTLE_TSAN cannot be combined")
endif()
if(KESTLE_FUZZ)
  # Every library is instrumented for libFuzzer; only the fuzz programs link its main.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KESTLE_FUZZ needs clang (CXX=clang++)")
  endif()
  set(_kestle_san -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                  -fno-sanitize-recover=undefined)
  target_compile_options(kestle_base INTERFACE ${_kestle_san})
  target_link_options(kestle_base INTERFACE -fsanitize=address,undefined)
elseif(KESTLE_SANITIZE)
  set(_kestle_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(kestle_base INTERFACE ${_kestle_san})
  target_link_options(kestle_base INTERFACE ${_kestle_san})
elseif(KESTLE_TSAN)
  set(_kestle_san -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(kestle_base INTERFACE ${_kestle_san})
  target_link_options(kestle_base INTERFACE ${_kestle_san})
endif()
if((KESTLE_SANITIZE OR KESTLE_TSAN OR KESTLE_FUZZ) AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  # The instrumented builds compile at -Og with line tables only (enough for the sanitizers'
  # reports). g++ spends most of a test file's time instrumenting and optimising the large
  # functions GoogleTest's macros expand to: -Og takes about a third less than -O1 there and
  # keeps every check (clang reads -Og as -O1).
  # At -Og g++ warns of "maybe uninitialized" values through the standard library's inlined
  # constructors where none is; the optimised build keeps that warning.
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-Og -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-Og -g1 -DNDEBUG")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(kestle_base INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()

if(NOT (KESTLE_SANITIZE OR KESTLE_TSAN OR KESTLE_FUZZ) AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  # The optimised build carries line tables only: enough for a backtrace to name the file and
  # line, and a third quicker to compile than full debug information. A debugger session that
  # needs variables builds with CMAKE_BUILD_TYPE=Debug.
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
endif()

# Link with lld when the compiler can: it links a test program in a third of the time the
# default linker takes.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" KESTLE_HAS_LLD)
if(KESTLE_HAS_LLD)
  target_link_options(kestle_base INTERFACE -fuse-ld=lld)
endif()

# kestle_package(<target> [SOURCES files...] [DEPS targets...] [PRIVATE_DEPS targets...])
# A package with sources becomes a static library; one with only headers an interface
# library. DEPS are what the package's own headers include: its users get them too.
# PRIVATE_DEPS are what only its sources use (a package with sources only): a user that
# needs one of them names it itself.
function(kestle_package target)
  cmake_parse_arguments(P "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(P_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kestle_package(${target}): unknown arguments ${P_UNPARSED_ARGUMENTS}")
  endif()
  if(P_SOURCES)
    add_library(${target} STATIC ${P_SOURCES})
    target_link_libraries(${target} PUBLIC kestle_base ${P_DEPS} PRIVATE ${P_PRIVATE_DEPS})
  else()
    if(P_PRIVATE_DEPS)
      message(FATAL_ERROR "kestle_package(${target}): a package without sources has no PRIVATE_DEPS")
    endif()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE kestle_base ${P_DEPS})
  endif()
endfunction()

# kestle_build_info(<namespace>)
# Writes <build>/gen/<this directory>/buildInfo.hpp, included as "<this directory>/buildInfo.hpp":
# <namespace>::kBuildVersion ("v" and the project version) and <namespace>::kBuildCommit (the
# abbreviated commit of the source tree, empty outside a git checkout), fixed at configure time.
function(kestle_build_info namespace)
  find_package(Git QUIET)
  set(KESTLE_BUILD_NAMESPACE ${namespace})
  set(KESTLE_BUILD_VERSION "v${PROJECT_VERSION}")
  set(KESTLE_BUILD_COMMIT "")
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE KESTLE_BUILD_COMMIT
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/buildInfo.hpp.in
    ${PROJECT_BINARY_DIR}/gen/${dir}/buildInfo.hpp @ONLY)
endfunction()

# The tests of every package share one precompiled header of GoogleTest, GoogleMock, fmt and
# the standard library, built once per configuration: parsing them is most of what a test
# file costs before its own code. A precompiled header is used only with the options it was
# built with, so every test is compiled as position-independent code (the screens' tests are
# already, through Qt), with -pthread (the tests that link RE2 are already) and with the
# definitions of the libraries the header holds.
option(KESTLE_PCH "Compile the tests with a shared precompiled header" ON)
function(_kestle_test_pch)
  if(TARGET kestle_test_pch)
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/gen/kestle_test_pch.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// The precompiled header's own translation unit.\n")
  add_library(kestle_test_pch OBJECT ${src})
  target_link_libraries(kestle_test_pch PRIVATE kestle_base fmt::fmt GTest::gmock GTest::gtest)
  target_compile_options(kestle_test_pch PRIVATE -fPIC -pthread)
  target_precompile_headers(kestle_test_pch PRIVATE
    <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <filesystem>
    <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view>
    <thread> <utility> <variant> <vector>
    <fmt/format.h> <gmock/gmock.h> <gtest/gtest.h>)
endfunction()

# kestle_test(<package target> [QT [OWN_MAIN]] SOURCES files... [DEPS targets...])
# One GoogleTest binary per package, <package>_test, registered with CTest and linked with the
# shared test support (internal/testsupport). QT marks the tests of the screens: they run on
# Qt's offscreen platform with a main that creates the QApplication first (OWN_MAIN: the test
# sources bring their own).
function(kestle_test target)
  if(NOT KESTLE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "QT;OWN_MAIN" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target}_test ${T_SOURCES})
  target_link_libraries(${target}_test PRIVATE ${target} ${T_DEPS} testsupport GTest::gmock)
  if(KESTLE_PCH)
    _kestle_test_pch()
    target_link_libraries(${target}_test PRIVATE fmt::fmt GTest::gtest)
    target_compile_options(${target}_test PRIVATE -fPIC -pthread)
    target_precompile_headers(${target}_test REUSE_FROM kestle_test_pch)
  endif()
  set(env "TZ=UTC;ASAN_OPTIONS=detect_leaks=1")
  if(KESTLE_TSAN)
    string(APPEND env ";TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp")
  endif()
  if(T_QT)
    target_link_libraries(${target}_test PRIVATE Qt6::Widgets GTest::gtest)
    if(NOT T_OWN_MAIN)
      target_link_libraries(${target}_test PRIVATE testsupport_qtmain)
    endif()
    string(APPEND env ";QT_QPA_PLATFORM=offscreen")
  else()
    target_link_libraries(${target}_test PRIVATE GTest::gtest_main)
  endif()
  set_target_properties(${target}_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${target} COMMAND ${target}_test)
  set_tests_properties(${target} PROPERTIES ENVIRONMENT "${env}")
endfunction()

# kestle_fuzz(<package target> <name> SOURCES files... [DEPS targets...] [SEEDS files...])
# A libFuzzer program <name> (built only with KESTLE_FUZZ, into <build>/fuzz); the seed
# files start its corpus (listed in <build>/fuzz/<name>.seeds for scripts/fuzz.sh).
function(kestle_fuzz target name)
  if(NOT KESTLE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;DEPS;SEEDS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  set(seeds "")
  foreach(seed IN LISTS F_SEEDS)
    get_filename_component(abs ${seed} ABSOLUTE)
    string(APPEND seeds "${abs}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.seeds "${seeds}")
  target_link_libraries(${name} PRIVATE ${target} ${F_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
