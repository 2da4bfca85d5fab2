# Native Linux build of the portable engines, with their unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set(QUENRITH_SANITIZE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
# The release preset turns them off, so that benchmarks time the engines as shipped.
option(QUENRITH_SANITIZERS "Build the native code with ASan and UBSan" ON)
if(NOT QUENRITH_SANITIZERS)
  set(QUENRITH_SANITIZE)
endif()
add_compile_options(-Wall -Wextra ${QUENRITH_SANITIZE})
add_link_options(${QUENRITH_SANITIZE})

# The image reader is the native tools' own (POSIX files).
add_library(quenrith_portable STATIC ${QUENRITH_PORTABLE_SOURCES} ${CMAKE_SOURCE_DIR}/disk/image_volume.cpp)
target_include_directories(quenrith_portable PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quenrith_portable PUBLIC ${QUENRITH_ZLIB})

find_package(GTest REQUIRED)
enable_testing()
file(GLOB QUENRITH_NATIVE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/*_test.cpp)
add_executable(native_tests ${QUENRITH_NATIVE_TESTS})
target_link_libraries(native_tests PRIVATE quenrith_portable GTest::gtest_main)
# Tests that run a generator of the source tree (tools/make-unicode-upcase.py).
target_compile_definitions(native_tests PRIVATE QUENRITH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
include(GoogleTest)
gtest_discover_tests(native_tests)
# A libFuzzer target over SOURCES, for clang (the callers ask), with the repository's root and
# the INCLUDE folders on its include path.
function(quenrith_fuzz_target Name)
  cmake_parse_arguments(PARSE_ARGV 1 Fuzz "" "" "SOURCES;INCLUDE")
  add_executable(${Name} ${Fuzz_SOURCES})
  target_include_directories(${Name} PRIVATE ${CMAKE_SOURCE_DIR} ${Fuzz_INCLUDE})
  target_compile_options(${Name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${Name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${Name} PRIVATE ${QUENRITH_ZLIB})
endfunction()

include(${CMAKE_SOURCE_DIR}/filetypes/filetypes.cmake)
include(${CMAKE_SOURCE_DIR}/ntfs/ntfs.cmake)
include(${CMAKE_SOURCE_DIR}/tools/quenrith/quenrith.cmake)
include(${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz.cmake)
