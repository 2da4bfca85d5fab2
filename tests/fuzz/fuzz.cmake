# Whole-engine fuzz targets (clang's libFuzzer): the FAT, NTFS and exFAT engines over a volume made from
# the input. The engines are compiled into each target, so that libFuzzer's coverage sees them.
# Included from cmake/native.cmake after the main targets exist.
if(CMAKE_CXX_COMPILER_ID MATCHES Clang)
  set(QUENRITH_FUZZ_ENGINE_SOURCES)
  foreach(Source ${QUENRITH_PORTABLE_SOURCES})
    list(APPEND QUENRITH_FUZZ_ENGINE_SOURCES ${CMAKE_SOURCE_DIR}/${Source})
  endforeach()
  list(APPEND QUENRITH_FUZZ_ENGINE_SOURCES ${CMAKE_SOURCE_DIR}/filetypes/ft_checker.cpp)
  foreach(Name fat_engine ntfs_engine exfat_engine)
    quenrith_fuzz_target(fuzz_${Name} SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/${Name}_fuzz.cpp ${QUENRITH_FUZZ_ENGINE_SOURCES}
                         INCLUDE ${CMAKE_SOURCE_DIR}/tests/native)
  endforeach()
  # The image, RIFF and PDF carving formats on a candidate.
  quenrith_fuzz_target(fuzz_carve_image_formats SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/carve_image_formats_fuzz.cpp ${QUENRITH_FUZZ_ENGINE_SOURCES} INCLUDE ${CMAKE_SOURCE_DIR}/tests/native)
  # The audio and video carving formats alone.
  quenrith_fuzz_target(fuzz_carve_media SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/carve_media_fuzz.cpp ${QUENRITH_FUZZ_ENGINE_SOURCES}
                       INCLUDE ${CMAKE_SOURCE_DIR}/tests/native)
  # The carving scan with the formats of its table, over the carve/ sources.
  set(QUENRITH_FUZZ_CARVE_SOURCES ${QUENRITH_FUZZ_ENGINE_SOURCES})
  list(FILTER QUENRITH_FUZZ_CARVE_SOURCES INCLUDE REGEX "/carve/")
  quenrith_fuzz_target(fuzz_carver SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/carver_fuzz.cpp ${QUENRITH_FUZZ_CARVE_SOURCES})
  # The partition table reader alone.
  quenrith_fuzz_target(fuzz_partition_table SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/partition_table_fuzz.cpp
                       ${CMAKE_SOURCE_DIR}/disk/partition_table.cpp)
  add_dependencies(fuzz_fat_engine ftp_table)
  target_compile_definitions(fuzz_fat_engine PRIVATE QUENRITH_FTP_TABLE="${QUENRITH_FTP_TABLE}")
endif()
