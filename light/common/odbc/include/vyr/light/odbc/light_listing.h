// Table listings every light build reads the same way: a catalogue query of owner and
// table (and a spatial column with its kind) per row, each row's name formed by the
// build, and arrays the caller frees handed out whole or not at all.
#pragma once

#include <cstdint>

#include "vyr/types.h"

struct DB_INSTANCE;

// The listed name of a table: malloc'ed, null when out of memory.
using LightListingName = VYRWCHAR* (*)(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table);

// Rows of (owner, table).
int light_list_tables(DB_INSTANCE* inst, const VYRWCHAR* sql, LightListingName name_of, int32_t* count,
                      VYRWCHAR*** names);
// Rows of (owner, table, column or NULL, kind): a row without a column lists a table
// with none, its column null and its kind -1. With `fixed_kind` (0 or more) the rows have
// no kind column and every column is of that kind.
int light_list_spatial_tables(DB_INSTANCE* inst, const VYRWCHAR* sql, LightListingName name_of, int32_t* count,
                              VYRWCHAR*** names, VYRWCHAR*** columns, int32_t** kinds, int32_t fixed_kind = -1);
