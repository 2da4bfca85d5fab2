# The command-line program over disk images: the portable engines with a console host. Its
# English texts and the signature table are compiled in, generated from the resource sources.
# Included from cmake/native.cmake after the main targets exist.
set(QUENRITH_CLI_GENERATED ${CMAKE_BINARY_DIR}/generated/quenrith)
add_custom_command(
  OUTPUT ${QUENRITH_CLI_GENERATED}/texts_en.inc ${QUENRITH_CLI_GENERATED}/ftp_table.inc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUENRITH_CLI_GENERATED}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/quenrith/make-texts.py
          ${CMAKE_SOURCE_DIR}/settings/strings_en.rc ${QUENRITH_CLI_GENERATED}/texts_en.inc
          ${QUENRITH_FTP_TABLE} ${QUENRITH_CLI_GENERATED}/ftp_table.inc
  DEPENDS ${CMAKE_SOURCE_DIR}/settings/strings_en.rc ${QUENRITH_FTP_TABLE}
          ${CMAKE_SOURCE_DIR}/tools/quenrith/make-texts.py
  COMMENT "Building the command-line program's texts and signature table"
  VERBATIM)
add_executable(quenrith ${CMAKE_SOURCE_DIR}/tools/quenrith/quenrith.cpp
                        ${QUENRITH_CLI_GENERATED}/texts_en.inc ${QUENRITH_CLI_GENERATED}/ftp_table.inc)
target_include_directories(quenrith PRIVATE ${QUENRITH_CLI_GENERATED})
target_link_libraries(quenrith PRIVATE quenrith_portable)

# The program on the partitioned disk images (tests/fixtures/make-partitioned-images), in the
# fixture folder that the test preset names.
add_test(NAME quenrith_partitioned_disks COMMAND ${CMAKE_SOURCE_DIR}/tools/quenrith/parts_test.sh $<TARGET_FILE:quenrith>)

# Some unit tests meter the heap through the sanitizers' hooks, so without them (the release
# preset) only the program is built.
if(NOT QUENRITH_SANITIZERS)
  set_target_properties(native_tests PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
# The build that is timed (the release preset) links Target statically: a scan of 100,000
# records takes tens of milliseconds, of which the dynamic loader's start took several.
function(quenrith_link_for_timing Target)
  if(NOT QUENRITH_SANITIZERS)
    target_link_options(${Target} PRIVATE -static)
  endif()
endfunction()
quenrith_link_for_timing(quenrith)
