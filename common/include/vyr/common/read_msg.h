// Message catalogue (user-readable texts of error and warning codes) and this library's
// release record.
#pragma once

#include <vyr/types.h>

#include <string>

typedef struct VyrErrlog VYR_ERRLOG;

// Filled by read_message, kept by the server for the life of the process.
typedef struct MSG_CATALOG {
  char* text;             // the whole file, NUL-terminated, CR LF read as LF
  char** errors;          // start of each error message, then one end pointer
  char** warnings;        // the same for warning messages
  int32_t error_count;
  int32_t warning_count;
} MSG_CATALOG;

extern "C" {
// Loads <home>/locale/msg/<directory>/<language>_error.msg. Language and directory must be
// plain names (letters, digits, '_' and '-'); anything else loads nothing. 0, -1011 (no
// catalogue, reason in the log) or -12.
VYR_EXPORT int32_t read_message(const char* home, const char* language, const char* directory,
                                MSG_CATALOG* catalog, VYR_ERRLOG* log);
// This library's release: 10, 3, 0, release 103006, the back-end's release text.
VYR_EXPORT int32_t MUB_get_release(RELEASE_RECORD* record);
}

// The first product code of the catalogue's warnings; the codes above it are its errors.
constexpr int32_t kMsgCatalogFirstWarning = -1000;

// Text of a product code: code 0 and -1... are error entries 0, 1...; -1000 and below are
// warning entries 0, 1...; '+' lines continue a message. False when there is no entry.
bool msg_catalog_text(const MSG_CATALOG* catalog, int32_t code, std::string* out);
// Frees what read_message put into the record and empties it.
void msg_catalog_free(MSG_CATALOG* catalog);
