// Smart large objects: a BLOB, CLOB or document column holds only an object's pointer;
// the object is created and written, or opened, measured and read, through the DBMS's
// large-object routines called on the primary connection. One handle serves one column
// of a statement, row after row: its buffers grow and are kept.
#pragma once

#include <sql.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/common/cursor.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

// Open modes of an object.
constexpr int32_t kLoWrite = 8;
constexpr int32_t kLoRead = 4;
// The handle's uses: 1 and 2 create objects (an insert's, an update's), 3 reads them.
constexpr int32_t kLoForInsert = 1;
constexpr int32_t kLoForUpdate = 2;
constexpr int32_t kLoForFetch = 3;

// The driver's information items that size the object's storage descriptor, pointer and
// status buffers.
constexpr SQLUSMALLINT kInfoLoSpecLength = 2250;
constexpr SQLUSMALLINT kInfoLoPointerLength = 2251;
constexpr SQLUSMALLINT kInfoLoStatusLength = 2252;

struct DB_LO_HANDLE {
  DB_INSTANCE* inst = nullptr;
  vyr::odbc::CliCursor statement;  // a statement of the primary connection for each call
  int32_t descriptor = 0;
  SQLLEN descriptor_ind = 0;
  std::vector<unsigned char> spec;
  SQLLEN spec_ind = 0;
  // The column's value: the object's pointer, NULL (SQL_NULL_DATA) for no object.
  std::vector<unsigned char> pointer;
  SQLLEN pointer_ind = 0;
  std::vector<unsigned char> status;
  SQLLEN status_ind = 0;
  // The data: a malloc'd buffer of `capacity` bytes holding `length` of them (NULL
  // SQL_NULL_DATA). A writer's is the caller's; a read grows it to the object's size
  // and a terminator.
  unsigned char* data = nullptr;
  size_t capacity = 0;
  SQLLEN length = 0;
  int64_t size = 0;  // the object's, in bytes
  SQLLEN size_ind = 0;
  int32_t mode = 0;  // kLoWrite or kLoRead
  // The column, "<table>.<column>" or the column alone.
  std::u16string column;
  bool open = false;
  // The last failed call's diagnostics; the callers make it -51.
  vyr::common::CursorError error;
};

// A new handle (null without memory).
DB_LO_HANDLE* db_lo_handle_new();
// The handle's statement on the primary connection; for the creating uses the
// column's storage descriptor and the pointer buffer. A driver result (0 or
// 1 success), or -12.
int db_lo_init(DB_INSTANCE* inst, DB_LO_HANDLE* handle, int32_t use);
// The creating uses create the object and write the data (no object for a NULL value:
// the pointer is NULL); the fetch opens the pointer's object, measures and reads it
// (nothing is called for a NULL pointer). A driver result, or -12.
int db_lo_open(DB_LO_HANDLE* handle, int32_t use);
// Closes an open object; 0 for one that is not open.
int db_lo_close(DB_LO_HANDLE* handle);
// Releases the handle, and its data buffer where asked (else the buffer is the caller's).
int db_lo_free(DB_LO_HANDLE* handle, bool free_data);

}  // namespace vyr::informix
