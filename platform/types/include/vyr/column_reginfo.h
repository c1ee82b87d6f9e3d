// One row of the column registry: the engine's own description of a registered table's
// column, as the registration exports return it and the client channel carries it.
#pragma once

#include <cstddef>
#include <cstdint>
#include "vyr/reginfo.h"
#include "vyr/types.h"

// Column flags.
#define DB_COLREG_ROWID 0x1       // the table's row-id column
#define DB_COLREG_ROWID_MANAGED 0x2
#define DB_COLREG_NULLABLE 0x4

#define DB_COLREG_COLUMN_LEN 33
#define DB_COLREG_DESCRIPTION_LEN 65

typedef struct DB_COLUMN_REGINFO {
  VYRWCHAR database_name[DB_REGINFO_NAME_LEN];
  VYRWCHAR owner[DB_REGINFO_NAME_LEN];
  VYRWCHAR table_name[DB_REGINFO_TABLE_LEN];
  VYRWCHAR column_name[DB_COLREG_COLUMN_LEN];
  int32_t vyr_type;
  int32_t column_size;
  int32_t decimal_digits;
  int32_t object_flags;
  VYRWCHAR description[DB_COLREG_DESCRIPTION_LEN];
} DB_COLUMN_REGINFO;

static_assert(offsetof(DB_COLUMN_REGINFO, vyr_type) == 520, "names come first, terminators included");
static_assert(sizeof(DB_COLUMN_REGINFO) == 668, "the column record keeps its layout");
