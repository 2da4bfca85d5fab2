# Fuzz targets of the NTFS parsers, one per parser, built with clang's libFuzzer. Included from
# cmake/native.cmake after the main targets exist.
if(CMAKE_CXX_COMPILER_ID MATCHES Clang)
  function(quenrith_ntfs_fuzz Name)
    add_executable(${Name} ${ARGN})
    target_include_directories(${Name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(${Name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${Name} PRIVATE -fsanitize=fuzzer)
  endfunction()
  quenrith_ntfs_fuzz(fuzz_ntfs_run_list ${CMAKE_SOURCE_DIR}/tests/fuzz/ntfs_run_list_fuzz.cpp
                     ${CMAKE_SOURCE_DIR}/ntfs/run_list.cpp)
  quenrith_ntfs_fuzz(fuzz_ntfs_record ${CMAKE_SOURCE_DIR}/tests/fuzz/ntfs_record_fuzz.cpp
                     ${CMAKE_SOURCE_DIR}/ntfs/fixups.cpp ${CMAKE_SOURCE_DIR}/ntfs/attributes.cpp
                     ${CMAKE_SOURCE_DIR}/ntfs/run_list.cpp ${CMAKE_SOURCE_DIR}/ntfs/boot_sector.cpp)
  quenrith_ntfs_fuzz(fuzz_lznt1 ${CMAKE_SOURCE_DIR}/tests/fuzz/lznt1_fuzz.cpp ${CMAKE_SOURCE_DIR}/ntfs/lznt1.cpp)
endif()
