// Basic types shared by every library of the engine: the wide character, and the
// records that cross between the server process, the back-ends and the common library.
#pragma once

#include <cstdint>
#include <cstddef>

// Marks a function or class that a shared library exports; everything else is hidden.
#define VYR_EXPORT __attribute__((visibility("default")))

// The engine's wide character: UTF-16 everywhere (wchar_t is 32-bit on Linux).
typedef char16_t VYRWCHAR;

// Product release of this build.
#define VYR_RELEASE_MAJOR 10
#define VYR_RELEASE_MINOR 3
#define VYR_RELEASE_BUGFIX 6
#define VYR_RELEASE_NUMBER 103006
#define VYR_RELEASE_LOW 103006

// DBMS ids as DB_dbms_get_id reports them.
enum VyrDbmsId : int32_t {
  VYR_DBMS_ORACLE = 1,
  VYR_DBMS_INFORMIX = 2,
  VYR_DBMS_SQLSERVER = 5,
  VYR_DBMS_DB2 = 8,
  VYR_DBMS_POSTGRESQL = 11,
  VYR_DBMS_DB2ZOS = 12,
  VYR_DBMS_NETEZZA = 13,
  VYR_DBMS_TERADATA = 14,
  VYR_DBMS_UNSUPPORTED_15 = 15,
  VYR_DBMS_HANA = 16,
  VYR_DBMS_ALTIBASE = 17,
};

#define DB_XERR_MSG_LEN 512
#define DB_XERR_TEXT_LEN 4096

// Extended error of a connection or stream: the product code with what the DBMS said.
// Both texts are always NUL-terminated; clearing zeroes the codes and empties the texts.
typedef struct DB_XERR {
  int32_t code;                            // product error code, 0 when clear
  int32_t dbms_code;                       // DBMS's own code, 0 when none
  VYRWCHAR message[DB_XERR_MSG_LEN];       // DBMS message or the failed operation
  VYRWCHAR text[DB_XERR_TEXT_LEN];         // second text (e.g. a procedure's error string)
} DB_XERR;
static_assert(sizeof(DB_XERR) == 9224, "DB_XERR keeps its 9,224-byte layout");

inline void vyr_xerr_clear(DB_XERR* x) {
  if (!x) return;
  x->code = 0;
  x->dbms_code = 0;
  x->message[0] = 0;
  x->text[0] = 0;
}

#define RELEASE_DESC_LEN 96

// A release of the engine: the one this library carries and the one stored in a database.
typedef struct RELEASE_RECORD {
  int32_t major;
  int32_t minor;
  int32_t bugfix;
  VYRWCHAR desc[RELEASE_DESC_LEN];
  int32_t release;      // e.g. 103006
  int32_t release_low;  // lowest release this one is compatible with
} RELEASE_RECORD;
