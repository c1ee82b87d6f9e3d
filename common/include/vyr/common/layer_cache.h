// The connection's layer cache (QO_LAYER records keyed by session id and revalidated
// by the server's layer stamps), the lookups by id, by table name and for the tables
// of a query, and the layer listing.
#pragma once

#include <cstdint>
#include <string>
#include "vyr/types.h"
#include "vyr/layer_record.h"
#include "vyr/common/state.h"

struct KxCoordRef;
struct DB_COLUMN_DEF;

#define LAYER_CACHE_MIN_SLOTS 500
#define LAYER_CACHE_TRIM_SLOTS 1000
// Each cached coordinate reference owns a definition text of this many bytes.
#define LAYER_COORDREF_TEXT_BYTES 3072

// Parameter kinds of positional markers, in text order.
enum LayerParamKind : int32_t {
  LAYER_PARAM_DATABASE = 0,
  LAYER_PARAM_TABLE = 1,
  LAYER_PARAM_OWNER = 2,
  LAYER_PARAM_COLUMN = 3,
  LAYER_PARAM_LAYER_ID = 4,
};
#define LAYER_PARAM_MAX 5

// Bind values of a layer SELECT handed to the back-end's layer reader. Zero-filled per use.
typedef struct LAYER_QUERY_PARAMS {
  int32_t bind_table;   // named markers: :table_name
  int32_t bind_column;  // :column_name
  int32_t bind_owner;   // :owner_name
  int32_t layer_id;     // bound when above 0
  int64_t fetch_minimum_id;
  VYRWCHAR database_name[QO_LAYER_NAME_LEN];
  VYRWCHAR table_name[QO_LAYER_TABLE_LEN];
  VYRWCHAR spatial_column[QO_LAYER_NAME_LEN];
  VYRWCHAR owner[QO_LAYER_NAME_LEN];
  char fetch_srtext[2048];
  char fetch_type_name[320];
  char fetch_type_owner[64];
  int32_t param_count;
  int32_t param_kinds[LAYER_PARAM_MAX];
} LAYER_QUERY_PARAMS;

// Store modes of db_layer_cache_store.
#define LAYER_STORE_REFRESH 0
#define LAYER_STORE_ADD 1

// ---- cache life cycle -------------------------------------------------------------
int db_layer_cache_init(DB_INSTANCE* instance, int32_t requested_slots);
void db_layer_cache_free(DB_INSTANCE* instance);
void db_layer_cache_trim(DB_INSTANCE* instance);
void db_layer_cache_clear(DB_INSTANCE* instance);
int db_layer_cache_remove(DB_INSTANCE* instance, int32_t layer_id);
// After this connection rewrote a layer's row: its cached record is read again at the
// next look-up. The layer stamps are DBMS seconds, so a write in the second the record
// was read leaves the stamp as it was. Records stay where they are (streams hold them).
void db_layer_cache_mark_changed(DB_INSTANCE* instance, int32_t layer_id);
LAYER_CACHE* db_get_layer_cache_handle(DB_INSTANCE* instance);
int32_t db_layer_cache_capacity(DB_INSTANCE* instance);
int32_t db_layer_cache_in_use(DB_INSTANCE* instance);
// Ends bulk mode (after every layer was loaded at once).
void db_layer_cache_end_bulk(DB_INSTANCE* instance);

// ---- adding rows read by the back-end -----------------------------------------------
int db_layer_cache_store(DB_INSTANCE* instance, DB_STREAM* stream, const QO_LAYER* row,
                         QO_LAYER** out, int32_t mode);
int db_layer_cache_add_for_stream(DB_INSTANCE* instance, DB_STREAM* stream, const QO_LAYER* row,
                                  int16_t* counter);
int db_layer_cache_add_bulk(DB_INSTANCE* instance, const QO_LAYER* row, int16_t* counter);
int db_layer_cache_has_column(DB_INSTANCE* instance, const VYRWCHAR* database,
                              const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column);
// The same for a described column (its name).
int db_layer_cache_has_column(DB_INSTANCE* instance, const VYRWCHAR* database,
                              const VYRWCHAR* owner, const VYRWCHAR* table,
                              const DB_COLUMN_DEF* column);
int db_layer_cache_read_by_id(DB_INSTANCE* instance, DB_STREAM* stream, int32_t layer_id,
                              int32_t mode);
int db_layer_cache_refresh_by_name(DB_INSTANCE* instance, DB_STREAM* stream,
                                   const VYRWCHAR* database, const VYRWCHAR* owner,
                                   const VYRWCHAR* table, const VYRWCHAR* column);
// The statement a look-up by the table's name alone (DB_layer_get_info_by_table_name
// without a column) reads the layer with, for a back-end that sends it ahead of that
// look-up: 0 with its text and parameter block when the cache holds no record of the
// table, 1 when it holds one (the look-up serves or refreshes it), or a failure code.
int db_layer_cache_lookup_statement(DB_INSTANCE* instance, const VYRWCHAR* table, const VYRWCHAR* default_owner,
                                    std::u16string* sql, LAYER_QUERY_PARAMS* params);
int db_layer_cache_load_tables(DB_INSTANCE* instance, DB_STREAM* stream, int32_t column_count,
                               const VYRWCHAR* const* columns, int32_t table_count,
                               const VYRWCHAR* const* tables);
// Cache-only part of the above: 0 when every table is accounted for, -901 when some
// must be read, or an error.
int db_layer_cache_match_query(DB_INSTANCE* instance, DB_STREAM* stream, int32_t column_count,
                               const VYRWCHAR* const* columns, int32_t table_count,
                               const VYRWCHAR* const* tables);

// ---- row buffers and coordinate references -----------------------------------------
// Coordinate reference with its own zero-filled definition text of `text_bytes`.
int db_coordref_create_with_text(KxCoordRef** out, int32_t text_bytes);
void db_coordref_free_with_text(KxCoordRef* ref);
int db_coordref_set_default(KxCoordRef* ref);
// Whether a reference can name a spatial reference: QO_COORDREF_INACTIVE for one the
// shape library holds inactive, QO_COORDSYS_UNKNOWN for one without a coordinate
// system text, else 0.
int db_coordref_check_described(const KxCoordRef* ref);
// Sets the xy, z and m rounding values and their halves from the reference's units.
void db_coordref_calc_rounding(KxCoordRef* ref);
// A new reference with the values of src and no definition text (the text stays the
// caller's): *out null and 0 for a null src, else 0 or the shape library's failure mapped.
int db_coordref_copy_without_text(const KxCoordRef* src, KxCoordRef** out);
void db_layer_free_coordref(DB_INSTANCE* instance, QO_LAYER* row);
// Copies every field of src into dst but dst's two coordinate references: dst keeps its
// own (the pointers; their values are the caller's to copy).
void db_layer_assign_keeping_coordrefs(QO_LAYER* dst, const QO_LAYER& src);
void db_layer_free_secondary_coordref(DB_INSTANCE* instance, QO_LAYER* row);
int64_t db_layer_get_TLM(DB_INSTANCE* instance, int32_t layer_id);
int db_table_name_equal(const VYRWCHAR* name1, const VYRWCHAR* name2, const VYRWCHAR* database1,
                        const VYRWCHAR* name3, const VYRWCHAR* name4, const VYRWCHAR* database2);

// Stream's current layer.
void db_stream_set_layer(DB_STREAM* stream, QO_LAYER* layer);
QO_LAYER* db_stream_get_layer(DB_STREAM* stream);

extern "C" {
VYR_EXPORT int DB_layer_get_info(DB_INSTANCE* instance, DB_STREAM* stream, int32_t layer_id,
                                 QO_LAYER** out);
VYR_EXPORT int DB_layer_view_get_info(DB_INSTANCE* instance, DB_STREAM* stream,
                                      int32_t layer_id, QO_LAYER* out);
VYR_EXPORT int DB_layer_get_info_by_table_name(DB_INSTANCE* instance, DB_STREAM* stream,
                                               const VYRWCHAR* table, const VYRWCHAR* column,
                                               const VYRWCHAR* default_owner, QO_LAYER** out);
VYR_EXPORT int DB_layer_first(DB_INSTANCE* instance, QO_LAYER* out);
VYR_EXPORT int DB_layer_next(DB_INSTANCE* instance, QO_LAYER* out);
}
