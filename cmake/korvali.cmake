# Shared build settings and helpers for every target of the project.

include(GNUInstallDirs)

add_library(korvali_options INTERFACE)
target_compile_options(korvali_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
  -Wnull-dereference -Wimplicit-fallthrough -Wformat=2)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC reports these inside libstdc++'s inlined stream code, for C++20
  # designated initializers that leave members to their defaults, and for
  # GoogleTest's assertions (their macros end in an if-else) after an if.
  target_compile_options(korvali_options INTERFACE
    -Wno-null-dereference -Wno-missing-field-initializers -Wno-dangling-else)
endif()
if(KORVALI_WERROR)
  target_compile_options(korvali_options INTERFACE -Werror)
endif()
target_compile_definitions(korvali_options INTERFACE
  KORVALI_VERSION="${PROJECT_VERSION}")

if(KORVALI_FUZZ)
  # Coverage feedback for the fuzzers reaches into every library they link.
  target_compile_options(korvali_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

if(KORVALI_SANITIZE)
  target_compile_options(korvali_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(korvali_options INTERFACE -fsanitize=address,undefined)
endif()

# korvali_own_include(TARGET SCOPE)
# A library's include path is its own folder and, through what it links,
# the folders below it, so an include that reaches upward fails to compile.
# The build tree holds a directory per library with one link in it, to the
# library's folder under src/ ("door/io" -> src/door/io), and headers keep
# their path from src/.
function(korvali_own_include target scope)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder STREQUAL "" OR folder MATCHES "^\\.\\.")
    message(FATAL_ERROR "${target}: a library's folder lies under src/")
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(link ${root}/${folder})
  set(current "")
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
  endif()
  if(NOT current STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(REMOVE ${link})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# korvali_library(NAME SOURCES... [DEPS lib...])
# One static library per subsystem folder. Folders below it add sources with
# target_sources(NAME PRIVATE ...).
function(korvali_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC korvali_options ${ARG_DEPS})
  korvali_own_include(${name} PUBLIC)
endfunction()

# korvali_test(NAME SOURCES... DEPS lib...)
# A GoogleTest executable; every test in it is registered with CTest.
function(korvali_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE korvali_options korvali_test_support
    ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Parameterised tests are named by their index: their values hold raw
  # bytes, and a failure prints the value anyway.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "KORVALI_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# korvali_fuzzer(NAME SOURCES... DEPS lib...)
# A libFuzzer target; the suite smoke-runs it for a few seconds.
function(korvali_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE korvali_options ${ARG_DEPS})
  if(KORVALI_TESTS)
    add_test(NAME fuzz.${name}
      COMMAND ${name} -max_total_time=10 -rss_limit_mb=2048 -print_final_stats=0)
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
  endif()
endfunction()

# korvali_link_for_start_up(TARGET)
# A door starts once per call, and on a virtual machine loading and
# relocating shared libraries is a large part of its first screen. In
# Release the program is linked statically (no dynamic loader at all) where
# the C library, the C++ runtime and ncursesw are installed as archives;
# elsewhere, with the sanitizers or the fuzzers, or with
# -DKORVALI_STATIC=OFF, only the C++ runtime is linked in. A static program resolves host names through the C library's own
# "files" and "dns" sources only.
option(KORVALI_STATIC "Link the korvali program statically in Release builds" ON)
function(korvali_link_for_start_up target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  # The sanitizers' runtimes do not link into a static program.
  if(KORVALI_STATIC AND NOT KORVALI_SANITIZE AND NOT KORVALI_FUZZ)
    include(CheckCXXSourceCompiles)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(KORVALI_STATIC_NCURSESW QUIET ncursesw)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    set(CMAKE_REQUIRED_LIBRARIES ${KORVALI_STATIC_NCURSESW_STATIC_LIBRARIES})
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles([[
      #include <curses.h>
      #include <string>
      int main(int argc, char**) {
        const std::string s(static_cast<unsigned>(argc), 'x');
        return newterm(nullptr, stdout, stdin) != nullptr && s.empty();
      }]] KORVALI_STATIC_LINK_WORKS)
    if(KORVALI_STATIC_LINK_WORKS)
      target_link_options(${target} PRIVATE -static)
      return()
    endif()
    message(STATUS "${target} is linked dynamically: no static C library, C++ runtime or ncursesw")
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()

# korvali_install(TARGET MANPAGE)
# A program that `cmake --install` puts into the prefix's bin, with its man
# page (section 1, beside the program's sources) in share/man/man1.
function(korvali_install target manpage)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
