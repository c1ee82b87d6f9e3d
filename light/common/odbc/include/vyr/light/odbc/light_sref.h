// Spatial references of the light builds: the per-connection cache of the coordinate
// references read from the DBMS's catalogue, and the helpers that copy them and read
// their definition texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vyr/light/odbc/cli.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/coordref.h"

// A cache of coordinate references, each with its own copy of its definition text.
struct LightSridCache {
  void** refs = nullptr;
  int32_t count = 0;
};

// The cached reference of an SRID, or null.
const KxCoordRef* light_srid_cache_find(const void* const* refs, int32_t count, int32_t srid);
// Appends a copy of ref.
int light_srid_cache_append(void*** refs, int32_t* count, const KxCoordRef* ref);
void light_srid_cache_free(void*** refs, int32_t* count);

// Puts a copy of text into ref's own definition buffer, grown when the text needs it.
int light_coordref_give_text(KxCoordRef* ref, const char* text);
// Copies src's fields into dst while dst keeps its own definition-text buffer, then gives
// that buffer src's text.
int light_coordref_duplicate_keeping_text(const KxCoordRef* src, KxCoordRef* dst);
// The whole of a text column of the current row, read in pieces (no length limit).
int light_read_text_column(vyr::odbc::CliCursor* cursor, int column, std::string* out, bool* is_null);
// Authority of a definition text: its factory code and authority name; -1 and "" for a
// system without a code; `unknown_code` and "TULO" for the text "UNKNOWN"; -142 for a
// text that does not parse.
int light_authority_of(const char* text, int32_t unknown_code, int32_t* code, std::string* name);

// The first row of a catalogue query by a column's three names (owner, table, column:
// its markers, declared as `names` says): its integer columns into `values`, each NULL
// marked in `nulls` (1) and its value left alone. QO_NO_MORE_ROWS without a row.
int light_read_ints_by_column_names(DB_INSTANCE* inst, std::u16string_view sql,
                                    std::span<const vyr::common::CursorParam, 3> names, const VYRWCHAR* owner,
                                    const VYRWCHAR* table, const VYRWCHAR* column, std::span<int32_t> values,
                                    std::span<int> nulls);
// The SRID of the first row of a catalogue query by a definition text or an authority's
// name and code (its three markers in that order; the definition with room for all of
// it). QO_NO_MORE_ROWS without a row.
int light_read_srid_by_definition(DB_INSTANCE* inst, std::u16string_view sql, const std::string& text,
                                  const std::string& authority, int32_t code, int32_t* srid);
