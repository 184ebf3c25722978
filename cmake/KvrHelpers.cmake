# Shared build helpers: compile flags, one static library per folder, tests, fuzz targets and
# benchmarks.

set(KVR_WARNINGS -Wall -Wextra)
# GCC 12 reports false -Wrestrict overlaps inside libstdc++'s std::string concatenation at -O2 and
# above (GCC bug 105329), which would fail every optimised build of ordinary string code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KVR_WARNINGS -Wno-restrict)
endif()
if(KVR_WERROR)
  list(APPEND KVR_WARNINGS -Werror)
endif()

set(KVR_SANITIZER_FLAGS "")
if(KVR_SANITIZE)
  set(KVR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                          -fno-omit-frame-pointer)
elseif(KVR_TSAN)
  set(KVR_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(KVR_SANITIZER_FLAGS)
  add_compile_options(${KVR_SANITIZER_FLAGS})
  add_link_options(${KVR_SANITIZER_FLAGS})
endif()

# Fuzz builds instrument every project library for coverage; the fuzzer's main comes only with
# the fuzz executables.
if(KVR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Where the platform modules are built; the program looks there after its own folder's modules/.
set(KVR_MODULE_DIR ${CMAKE_BINARY_DIR}/modules)

# Executables load only the shared libraries they call (a library named on the link line for a
# dependency that this program never reaches is left out).
add_link_options(-Wl,--as-needed)

# Applies the project's warnings and include root to one of our own targets.
function(kvr_target_defaults target)
  target_compile_options(${target} PRIVATE ${KVR_WARNINGS})
endfunction()

# The sanitizer runtime's settings that every executable of the AddressSanitizer build carries.
if(KVR_SANITIZE)
  add_library(kvr_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/SanitizerOptions.cpp)
  kvr_target_defaults(kvr_sanitizer_options)
endif()

# Applies what every executable of ours has: the defaults above, and the sanitizer runtime's
# settings in a sanitizer build.
function(kvr_executable_defaults target)
  kvr_target_defaults(${target})
  if(TARGET kvr_sanitizer_options)
    target_link_libraries(${target} PRIVATE kvr_sanitizer_options)
  endif()
endfunction()

# kvr_library(NAME <name> [SUBDIRS <dir>...] [DEPS <target>...] [PRIVATE_DEPS <target>...])
# Makes one static library of the .cpp files in the calling folder (and the named subfolders).
# A folder without sources yet becomes an interface library so that its dependents still link.
function(kvr_library)
  cmake_parse_arguments(ARG "" "NAME" "SUBDIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir IN LISTS ARG_SUBDIRS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(sources)
    add_library(${ARG_NAME} STATIC ${sources})
    target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    kvr_target_defaults(${ARG_NAME})
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# kvr_module(NAME <name> SOURCES <file>... [DEPS <target>...])
# A platform module: a shared object, <build>/modules/lib<name>.so, that the platform layer opens
# when its service is first used (platform/os/PlatformModule.h). Only its entry is visible. It
# holds the code that calls one set of libraries and nothing of ours beyond headers: it reaches
# the program only through interfaces it is handed, which --no-undefined checks.
function(kvr_module)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_library(${ARG_NAME} MODULE ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
  set_target_properties(${ARG_NAME} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${KVR_MODULE_DIR})
  target_link_options(${ARG_NAME} PRIVATE -Wl,--as-needed)
  # The fuzz builds' sanitizer runtime is linked into the executables only.
  if(NOT KVR_FUZZ)
    target_link_options(${ARG_NAME} PRIVATE -Wl,--no-undefined)
  endif()
  kvr_target_defaults(${ARG_NAME})
endfunction()

# kvr_launcher(NAME <name> PROGRAM <target>)
# The program a player starts in place of PROGRAM, built beside it: it blocks the end signals and
# runs PROGRAM (engine/shell/launcher/Launcher.cpp). Static, and built without the sanitizers and
# the fuzzers' instrumentation: it starts before any of their runtimes could.
function(kvr_launcher)
  cmake_parse_arguments(ARG "" "NAME;PROGRAM" "" ${ARGN})
  add_executable(${ARG_NAME} ${PROJECT_SOURCE_DIR}/engine/shell/launcher/Launcher.cpp)
  set_target_properties(${ARG_NAME} PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")
  get_target_property(folder ${ARG_PROGRAM} RUNTIME_OUTPUT_DIRECTORY)
  if(folder)
    set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder})
  endif()
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${ARG_NAME} PRIVATE KVR_LAUNCHER_NAME="${ARG_NAME}"
                             KVR_LAUNCHED_PROGRAM="$<TARGET_FILE_NAME:${ARG_PROGRAM}>")
  target_link_options(${ARG_NAME} PRIVATE -static)
  # Its entry blocks the end signals before the C library's entry runs.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    target_link_options(${ARG_NAME} PRIVATE -Wl,-e,kvrLauncherEntry)
  endif()
  add_dependencies(${ARG_NAME} ${ARG_PROGRAM})
  kvr_target_defaults(${ARG_NAME})
endfunction()

# kvr_executable(NAME <name> SOURCES <file>... [DEPS <target>...])
function(kvr_executable)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
  kvr_executable_defaults(${ARG_NAME})
endfunction()

# kvr_test(NAME <name> [LABELS <label>...] [DEPS <target>...] [SUBDIRS <dir>...])
# One GoogleTest executable of the *Test.cpp files in the calling folder, with the shared test
# main (tests/support), which sets up the environment. Labels: unit, integration, xvfb, threaded
# (also run under ThreadSanitizer).
function(kvr_test)
  cmake_parse_arguments(ARG "" "NAME" "LABELS;DEPS;SUBDIRS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir IN LISTS ARG_SUBDIRS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(NOT sources)
    return()
  endif()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${ARG_NAME} ${sources})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} kvr_test_main)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  kvr_executable_defaults(${ARG_NAME})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if("threaded" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY KVR_THREADED_TEST_TARGETS ${ARG_NAME})
  endif()
  # gtest_discover_tests passes the properties through three levels of list expansion (CMake
  # 3.25): a list value needs its separators escaped three times over (7 backslashes), or its
  # second element would be read as the next property's name and the labels and environment
  # would be lost. The environment comes from the shared test main.
  string(REPEAT "\\" 7 bs)
  string(REPLACE ";" "${bs};" labels "${ARG_LABELS}")
  # The list is read from the test program as the tests start: a sanitized program on a loaded
  # machine may take longer to list its tests than the 5 s CMake gives it by default.
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${labels}")
endfunction()

# kvr_fuzz(NAME <name> SOURCES <file> DEPS <target>...)
function(kvr_fuzz)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  kvr_target_defaults(${ARG_NAME})
  set_property(GLOBAL APPEND PROPERTY KVR_FUZZ_TARGETS ${ARG_NAME})
endfunction()

# kvr_benchmark(NAME <name> SOURCES <file>... DEPS <target>...)
function(kvr_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  kvr_executable_defaults(${ARG_NAME})
  set_property(GLOBAL APPEND PROPERTY KVR_BENCH_TARGETS ${ARG_NAME})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/KvrWriteIfChanged.cmake)

# Adds every direct subfolder of the calling folder that has a CMakeLists.txt.
function(kvr_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(dir IN LISTS children)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
