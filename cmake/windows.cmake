# The plugin library, its language module, the test host and the Windows-side tests, cross-built
# with mingw-w64. The C++ runtime is linked statically, so the library imports only system DLLs.
add_compile_options(-Wall -Wextra -Wno-cast-function-type)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501 WINVER=0x0501)
set(QUENRITH_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

set(QUENRITH_WIN32_SOURCES
  disk/media_names.cpp
  disk/nt_volume.cpp
  disk/version_info.cpp
  disk/volume_factory.cpp
  disk/vwin32.cpp
  host/commands.cpp
  host/dos_file_time.cpp
  host/drive_table.cpp
  host/listing.cpp
  host/plugin_state.cpp
  host/retrieval.cpp
  host/same_volume.cpp
  host/target_path.cpp
  host/win32_engine_host.cpp
  settings/global_settings.cpp
  settings/html_help.cpp
  settings/ini_file.cpp
  settings/language.cpp
  settings/recent_paths.cpp
  ui/about_dialog.cpp
  ui/cluster_map.cpp
  ui/dialog.cpp
  ui/message_dialog.cpp
  ui/property_sheet.cpp
  ui/rename_dialog.cpp
  ui/save_dialog.cpp
  ui/settings_dialog.cpp
  ui/wait_dialog.cpp
  settings/wide_text.cpp
)
set(QUENRITH_SYSTEM_LIBS user32 gdi32 comctl32 comdlg32 shell32 advapi32 kernel32)

add_library(quenrith_core STATIC ${QUENRITH_PORTABLE_SOURCES} ${QUENRITH_WIN32_SOURCES})
target_include_directories(quenrith_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(quenrith_core PUBLIC ${QUENRITH_ZLIB} ${QUENRITH_SYSTEM_LIBS})

set(QUENRITH_RESOURCES ${CMAKE_SOURCE_DIR}/settings/Quenrith.rc)
set_source_files_properties(${QUENRITH_RESOURCES} PROPERTIES
  OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/settings/dialogs.rc;${CMAKE_SOURCE_DIR}/settings/strings_en.rc;${CMAKE_SOURCE_DIR}/settings/dialog_texts_en.h;${CMAKE_SOURCE_DIR}/settings/text_ids.h;${CMAKE_SOURCE_DIR}/ui/control_ids.h;${CMAKE_SOURCE_DIR}/engine/property_ids.h")

add_library(Quenrith SHARED host/exports.cpp host/exports.def ${QUENRITH_RESOURCES})
target_link_libraries(Quenrith PRIVATE quenrith_core)
set_target_properties(Quenrith PROPERTIES PREFIX "" OUTPUT_NAME "Quenrith" SUFFIX ".dll")
target_link_options(Quenrith PRIVATE ${QUENRITH_STATIC_RUNTIME} -Wl,--kill-at -Wl,--enable-stdcall-fixup)

# Resource-only language modules: no code, no entry point.
function(quenrith_language_module target rc_file out_dir)
  add_library(${target} SHARED ${rc_file})
  set_target_properties(${target} PROPERTIES PREFIX "" LINKER_LANGUAGE C
    RUNTIME_OUTPUT_DIRECTORY ${out_dir} LIBRARY_OUTPUT_DIRECTORY ${out_dir})
  target_link_options(${target} PRIVATE -nostdlib -Wl,--entry=0)
  # The module's own texts and dialog texts lie beside its .rc file.
  get_filename_component(rc_dir ${rc_file} DIRECTORY)
  file(GLOB own_texts ${rc_dir}/*.rc ${rc_dir}/*.h)
  set_source_files_properties(${rc_file} PROPERTIES
    OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/settings/dialogs.rc;${CMAKE_SOURCE_DIR}/settings/text_ids.h;${CMAKE_SOURCE_DIR}/ui/control_ids.h;${CMAKE_SOURCE_DIR}/engine/property_ids.h;${own_texts}")
endfunction()
quenrith_language_module(Deutsch ${CMAKE_SOURCE_DIR}/Languages/Deutsch/Deutsch.rc ${CMAKE_BINARY_DIR}/Languages)

# The test host.
add_executable(wfxhost tools/wfxhost/wfxhost.cpp tools/wfxhost/dialog_robot.cpp)
target_include_directories(wfxhost PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(wfxhost PRIVATE user32 gdi32 shell32)
target_link_options(wfxhost PRIVATE ${QUENRITH_STATIC_RUNTIME})

# Windows-side unit tests of the library's pieces, run under Wine.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB QUENRITH_WIN_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*_test.cpp)
add_executable(win_tests ${QUENRITH_WIN_TESTS} tests/win/win_test_main.cpp tests/win/test_support.cpp host/exports.cpp tools/wfxhost/dialog_robot.cpp
  ${QUENRITH_RESOURCES})
target_link_libraries(win_tests PRIVATE quenrith_core gtest)
target_link_options(win_tests PRIVATE ${QUENRITH_STATIC_RUNTIME})
quenrith_language_module(BadVersion ${CMAKE_SOURCE_DIR}/tests/win/BadVersion.rc ${CMAKE_BINARY_DIR}/test-languages)
quenrith_language_module(UpperVersion ${CMAKE_SOURCE_DIR}/tests/win/UpperVersion.rc ${CMAKE_BINARY_DIR}/test-languages)

include(${CMAKE_SOURCE_DIR}/filetypes/filetypes.cmake)
add_dependencies(Quenrith ftp_table)
add_dependencies(win_tests ftp_table)

# The tests run the library from its build folder, where a first-run About box would wait for a
# click that never comes; a test of the first run uses a folder of its own.
if(NOT EXISTS ${CMAKE_BINARY_DIR}/Quenrith.ini)
  file(WRITE ${CMAKE_BINARY_DIR}/Quenrith.ini "[Main]\r\nFirst Time=0\r\n")
endif()

# The manuals: help/en as Quenrith.chm beside the library, help/de as Languages/Deutsch.chm beside
# the German module (the help file rules of settings/language.cpp), compiled with chmcmd.
file(GLOB QUENRITH_HELP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/help/*.css ${CMAKE_SOURCE_DIR}/help/en/* ${CMAKE_SOURCE_DIR}/help/de/*)
set(QUENRITH_HELP_IDS ${CMAKE_SOURCE_DIR}/ui/control_ids.h ${CMAKE_SOURCE_DIR}/engine/property_ids.h)
foreach(manual "en;Quenrith.chm" "de;Languages/Deutsch.chm")
  list(GET manual 0 lang)
  list(GET manual 1 out)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${out}
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/make-help ${CMAKE_SOURCE_DIR}/help/${lang} ${CMAKE_BINARY_DIR}/${out} --ids ${QUENRITH_HELP_IDS}
    DEPENDS ${QUENRITH_HELP_SOURCES} ${QUENRITH_HELP_IDS} ${CMAKE_SOURCE_DIR}/tools/make-help
    COMMENT "Compiling ${out}")
  list(APPEND QUENRITH_MANUALS ${CMAKE_BINARY_DIR}/${out})
endforeach()
add_custom_target(manuals ALL DEPENDS ${QUENRITH_MANUALS})
