#!/bin/bash
# The Windows-side tests and the plugin tests of both builds; tests/run starts this inside a
# virtual X display and tools/with-drives, with the fixture drives mapped (E: the exFAT image of
# 4 KiB clusters, for the property-sheet tests).
#   tests/wine/windows_tests.sh T_FOLDER FIXTURES OUT_FOLDER
set -uo pipefail
cd "$(dirname "$0")/../.."
tfolder=$1 fixtures=$2 outfolder=$3
status=0
for b in win32 win64; do
  [ $b = win32 ] && objdump=i686-w64-mingw32-objdump || objdump=x86_64-w64-mingw32-objdump
  mkdir -p "$tfolder"
  echo "--- Windows-side tests ($b)"
  wine "build/$b/win_tests.exe" 2>/dev/null | tr -d '\r' | grep -v '^\[       OK \]\|^\[ RUN      \]'
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  mkdir -p "$tfolder"
  echo "--- plugin tests ($b)"
  tests/wine/plugin_test.sh "build/$b" "$objdump" "$tfolder" || status=1
  echo "--- FAT listings ($b)"
  tests/wine/fat_listing_test.sh "build/$b" "$fixtures" || status=1
  echo "--- FAT recovery ($b)"
  tests/wine/fat_recovery_test.sh "build/$b" "$fixtures" "$outfolder" || status=1
  echo "--- FAT cases against The Sleuth Kit ($b)"
  tests/wine/fat_cases_test.sh "build/$b" "$fixtures" "$outfolder" || status=1
  echo "--- FAT32 with cleared upper halves ($b)"
  tests/wine/fat32hi_test.sh "build/$b" "$fixtures" "$outfolder" || status=1
  echo "--- used FAT32 stick ($b)"; tests/wine/fat32_stick_test.sh "build/$b" "$fixtures" "$outfolder" || status=1
  echo "--- NTFS recovery ($b)"
  tests/wine/ntfs_test.sh "build/$b" "$fixtures" "$outfolder" || status=1
  echo "--- never written ($b)"; tests/wine/never_written_test.sh "build/$b" "$fixtures" "$outfolder" || status=1
  echo "--- NTFS listing against TSK and ntfsundelete ($b)"; tests/wine/ntfs_listing_test.sh "build/$b" "$fixtures" "$outfolder" || status=1
  echo "--- commands and icons ($b)"; tests/wine/commands_test.sh "build/$b" "$fixtures" "$outfolder" || status=1
done
echo "--- quenrith against the plugin"
tests/wine/cli_test.sh build/native build/win32 "$fixtures" || status=1
echo "--- release package"; tests/wine/package_test.sh build/package/Quenrith.zip build/win32/wfxhost.exe build/win64/wfxhost.exe || status=1
exit $status
