# Fuzz targets of the NTFS parsers, one per parser, built with clang's libFuzzer. Included from
# cmake/native.cmake after the main targets exist.
if(CMAKE_CXX_COMPILER_ID MATCHES Clang)
  quenrith_fuzz_target(fuzz_ntfs_run_list SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/ntfs_run_list_fuzz.cpp
                                                  ${CMAKE_SOURCE_DIR}/ntfs/run_list.cpp)
  quenrith_fuzz_target(fuzz_ntfs_record SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/ntfs_record_fuzz.cpp
                       ${CMAKE_SOURCE_DIR}/ntfs/fixups.cpp ${CMAKE_SOURCE_DIR}/ntfs/attributes.cpp
                       ${CMAKE_SOURCE_DIR}/ntfs/run_list.cpp ${CMAKE_SOURCE_DIR}/ntfs/boot_sector.cpp)
  quenrith_fuzz_target(fuzz_lznt1 SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/lznt1_fuzz.cpp
                                          ${CMAKE_SOURCE_DIR}/ntfs/lznt1.cpp)
endif()
