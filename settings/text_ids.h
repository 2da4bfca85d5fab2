// Ids of the string table. Shared by the resource scripts and the code; a language module carries
// the same ids with translated texts, plus its identity texts 100 to 102.
#pragma once

#define TXT_MODULE_VERSION 100
#define TXT_MODULE_LANGUAGE 101
#define TXT_MODULE_AUTHOR 102

#define TXT_LANGUAGE_COLUMN 200
#define TXT_AUTHOR_COLUMN 201
#define TXT_RESTART_NOTICE 205
#define TXT_ABOUT_NOTICE 206  // the About box's one-line notice
#define TXT_SCANNING_MFT 300
#define TXT_FILES_FOUND 301
#define TXT_RECOVERING 302
#define TXT_CHOOSE_FOLDER 304
#define TXT_BROKEN_LINKS 350
#define TXT_ORPHAN_FOLDER 351
#define TXT_RESCAN_DISK 354
#define TXT_FOUND_BY_CONTENT 355  // the made-up folder of files found by their content
#define TXT_CARVING 356           // the scan dialog's first line while the free clusters are searched
#define TXT_PLEASE_CONFIRM 400
#define TXT_WARNING 401
#define TXT_ERROR 402
#define TXT_SKIP 403
#define TXT_RENAME 405
#define TXT_VARIANT 406
#define TXT_CANNOT_CREATE 407
#define TXT_DISK_NOT_READY 408
#define TXT_ALREADY_EXISTS 409
#define TXT_UNSUPPORTED_OPERATION 410
#define TXT_NO_TEXT_SEARCH 411
#define TXT_SAME_DISK 412
#define TXT_CANNOT_CREATE_FOLDER 413
#define TXT_PATH_TOO_LONG 414
#define TXT_FAT_STRUCTURE 500
#define TXT_FAT_BPB 501
#define TXT_NTFS_BOOT 502
#define TXT_OPEN_FAILED 503
#define TXT_DISK_IN_USE 504
#define TXT_ACCESS_DENIED 505
#define TXT_DESTINATION_NOT_READY 506
#define TXT_DRIVE_MAP 507
#define TXT_UNSUPPORTED_FS 508
#define TXT_PROPERTIES 600
#define TXT_LOCATED_IN 601
#define TXT_ERASED 602
#define TXT_EXISTS 603
#define TXT_SYMBOLIC_LINK 604
#define TXT_BYTES 605
#define TXT_NO_CLUSTER_MAP 606
#define TXT_START_STORED 607     // how a FAT file's start cluster was found
#define TXT_START_BY_TYPE 608
#define TXT_START_BY_FOLDER 609
#define TXT_START_INFERRED 610
#define TXT_START_UNCERTAIN 611  // %d: the other candidates
#define TXT_EXFAT_BOOT 620         // %s: what is wrong with the main boot region
#define TXT_EXFAT_BACKUP_BOOT 621  // %s: likewise
#define TXT_EXFAT_UNREADABLE 622
#define TXT_EXFAT_NO_BOOT_SECTOR 623
#define TXT_EXFAT_CHECKSUM 624
#define TXT_EXFAT_GEOMETRY 625
#define TXT_EXFAT_LAYOUT 626
#define TXT_EXFAT_BITMAP 627
#define TXT_EXFAT_FLAG_SECOND_FAT 628  // the volume flags on the exFAT disk page
#define TXT_EXFAT_FLAG_DIRTY 629
#define TXT_EXFAT_FLAG_MEDIA_FAILURE 630
#define TXT_EXFAT_FLAG_CLEAN 631
#define TXT_EXFAT_IN_USE_UNKNOWN 632
#define TXT_EXFAT_NO_FAT_CHAIN 633     // how an exFAT entry's clusters follow
#define TXT_EXFAT_FAT_CHAIN 634
// The general page of a carved file: how its end was found, whether it is whole.
#define TXT_CARVE_END_SIZE_FIELD 640
#define TXT_CARVE_END_WALK 641
#define TXT_CARVE_END_TRAILER 642
#define TXT_CARVE_END_MAX_SIZE 643
#define TXT_CARVED_COMPLETE 644
#define TXT_CARVED_CUT_SHORT 645
#define TXT_CARVED_NO_DATE 646
#define TXT_MEDIA_FIRST 701  // 701 to 728: drive media descriptions
#define TXT_MEDIA_LAST 728
