# The file-type checker and its signature table. Included from cmake/native.cmake and
# cmake/windows.cmake after the main targets exist.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QUENRITH_FTP_SOURCE ${CMAKE_SOURCE_DIR}/filetypes/signatures.txt)
set(QUENRITH_FTP_GENERATOR ${CMAKE_SOURCE_DIR}/tools/make-ftp-table.py)
set(QUENRITH_FTP_DIR ${CMAKE_BINARY_DIR}/generated)
set(QUENRITH_FTP_TABLE ${QUENRITH_FTP_DIR}/ftp.bin)

add_custom_command(
  OUTPUT ${QUENRITH_FTP_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUENRITH_FTP_DIR}
  COMMAND Python3::Interpreter ${QUENRITH_FTP_GENERATOR} ${QUENRITH_FTP_SOURCE} ${QUENRITH_FTP_TABLE}
  DEPENDS ${QUENRITH_FTP_SOURCE} ${QUENRITH_FTP_GENERATOR}
  COMMENT "Building the file-type signature table"
  VERBATIM)
add_custom_target(ftp_table DEPENDS ${QUENRITH_FTP_TABLE})

if(WIN32)
  target_sources(quenrith_core PRIVATE ${CMAKE_SOURCE_DIR}/filetypes/ft_checker.cpp
                                       ${CMAKE_SOURCE_DIR}/filetypes/ft_resource.cpp)
  # The resource script names the table as "ftp.bin"; windres finds it on this include path,
  # and the script is compiled again when the table changes.
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/settings/Quenrith.rc APPEND PROPERTY INCLUDE_DIRECTORIES ${QUENRITH_FTP_DIR})
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/settings/Quenrith.rc APPEND PROPERTY OBJECT_DEPENDS ${QUENRITH_FTP_TABLE})
else()
  target_sources(quenrith_portable PRIVATE ${CMAKE_SOURCE_DIR}/filetypes/ft_checker.cpp)
  add_dependencies(native_tests ftp_table)
  target_compile_definitions(native_tests PRIVATE
    QUENRITH_FTP_TABLE="${QUENRITH_FTP_TABLE}"
    QUENRITH_FT_EXPECTED="${CMAKE_SOURCE_DIR}/tests/native/ft_expected_extensions.txt")

  if(CMAKE_CXX_COMPILER_ID MATCHES Clang)
    quenrith_fuzz_target(fuzz_ft_checker SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/ft_checker_fuzz.cpp
                                                 ${CMAKE_SOURCE_DIR}/filetypes/ft_checker.cpp)
  endif()
endif()
