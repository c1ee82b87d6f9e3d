// A spatial reference as the back-ends hand it to the server and the server to the
// client: one row of the engine's spatial-references table with its coordinate
// reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include "vyr/types.h"

struct KxCoordRef;

// Capacities in wide characters, terminator included.
#define DB_SREFINFO_DESCRIPTION_LEN 64
#define DB_SREFINFO_AUTH_NAME_LEN 256
// Bytes of the definition text buffer a back-end gives a record's coordinate reference.
#define DB_SREFINFO_SRTEXT_BYTES 1024
// Wide characters (terminator included) the caller's buffer of DB_connection_get_srtext holds.
#define DB_SRTEXT_WIDE_LEN 1024

// The coordinate reference (false origins, units, tolerances, object flags, srtext)
// belongs to the record: it is made with KxCoordRefCreate and its `description` (the
// srtext) is a malloc'ed buffer of at least DB_SREFINFO_SRTEXT_BYTES. Whoever frees
// the record frees that text, then the reference (KxCoordRefFree leaves the text alone).
typedef struct DB_SREFINFO {
  int32_t reserved;                               // not used; keeps the client layout
  int32_t srid;
  VYRWCHAR description[DB_SREFINFO_DESCRIPTION_LEN];
  VYRWCHAR auth_name[DB_SREFINFO_AUTH_NAME_LEN];  // organization of the coordinate system
  int32_t auth_srid;                              // its code there (0 when none)
  struct KxCoordRef* coordref;
} DB_SREFINFO;

static_assert(sizeof(DB_SREFINFO) == 664, "DB_SREFINFO keeps its 664-byte layout");
static_assert(offsetof(DB_SREFINFO, coordref) == 656, "coordinate reference at its client offset");
