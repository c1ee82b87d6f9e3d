// The ST_Geometry spatial index of a layer: the type's domain index, made by a block
// that joins the CREATE INDEX text around its grid sizes, srid and commit interval and
// runs it through dbms_sql; and the judging of what the index type answers.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

// The text after the grid part: " <S_STORAGE>')" (the storage left out when empty),
// " LOCAL " when ST_INDEX_PARTITION_LOCAL is TRUE, then " ". A storage text holding a
// quote or ';' is refused (-429): it would end the PARAMETERS literal.
int32_t db_stgeom_index_tail(const DB_DBTUNE_KEYWORD* keyword, std::u16string* out);

// What the block's answer makes of the index.
enum class OraStgeomIndexOutcome { kMade, kFailed, kMixedSrids };
// Judges the block's :sql_code and :error_str: 0 and -29879 (the column has its index
// already) are made; "20092" in the text is -60 with an empty message; "20085" is the
// mixed-srid failure (its code kept); anything else, "20084" included (its meaning is
// not known to be harmless), is the code: -20001 to -20998 become the code + 20000,
// others -51 with the DBMS's code, the text as the error's second text. The instance's
// extended error carries it.
OraStgeomIndexOutcome db_stgeom_judge_index_result(DB_INSTANCE* inst, int64_t sql_code, const std::u16string& error,
                                                  const char* operation, int32_t* rc);

// The index table of a listed column: "<owner>.S<geom_id>_IDX$". -37 when the column is
// not listed, or (the name empty) when that table is not there; -51; -1015.
int db_stgeom_get_spix_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                  std::u16string* out);

// The grid sizes the type keeps for the column's index; 0 each and -64 when it keeps
// none (or the read fails); -1015 without the type.
int db_stgeom_get_column_grid(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                              double* grid1, double* grid2, double* grid3);

// Whether the type keeps an index entry for the layer's owner and table: 1, 0 when it
// keeps none; -51 when the lookup fails; -1015 without the type.
int db_stgeom_has_index(DB_INSTANCE* inst, const QO_LAYER* layer);
// Whether the DBMS lists an ST_SPATIAL_INDEX index on the layer's table: -63 when it
// does, -64 when not; -51 with the DBMS error when the lookup fails.
int db_stogeom_verify_spatial_index(DB_INSTANCE* inst, const QO_LAYER* layer);

// Storage flag of a layer that keeps no indexes on its shapes' area and length.
constexpr int32_t kStgeomNoAreaLenIndexes = 0x2;
// The indexes on the layer's shapes' area and length ("st_area_idx<id>$",
// "st_len_idx<id>$"), unless its storage flags say none: 0 or the first failure;
// -322 for a name that is no identifier.
int db_stgeom_create_area_len_indexes(DB_INSTANCE* inst, const QO_LAYER* layer);

// The rebuild's refusal: the srids differ in substance, the caller's failure stands.
constexpr int kRebuildRefused = -1;
// After the mixed-srid failure of the index built with srid `used`: when the column's
// listed srid and the srids its values carry agree in substance, the index and its table
// are dropped, every value takes the listed srid (the layer pointed at it first) and the
// index is built again with it: 0, or the judged answer. kRebuildRefused otherwise.
int S_rebuild_domain_index(DB_INSTANCE* inst, QO_LAYER* layer, const std::u16string& index, const std::u16string& head,
                           const std::u16string& tail, int32_t used);

// The layer's index: none for a layer without a grid (grid size -1); else its srid, the old
// index dropped (a failure ignored), the block run and its answer judged, a mixed-srid
// failure rebuilt where the srids allow it. -1015 without
// the type; the srid lookup's code; -429 for a storage text it refuses.
int db_stgeom_create_index(DB_INSTANCE* inst, QO_LAYER* layer, const DB_DBTUNE_KEYWORD* keyword);

// The layer's index under another name on another table of its owner (the adds table's
// twin): the table's owner part is replaced by the layer's.
int db_stgeom_create_index_by_schema(DB_INSTANCE* inst, const VYRWCHAR* table, const std::u16string& index,
                                     const DB_DBTUNE_KEYWORD* keyword, QO_LAYER* layer);

// The index of a column of no layer (owner.table.column) with the srid and grid sizes
// given and the built-in storage parameters; a mixed-srid failure is answered as judged.
int db_stgeom_create_domain_index_by_schema(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                            const VYRWCHAR* column, const std::u16string& index, int32_t srid,
                                            const double grids[3]);

// The layer's index with the storage of its configuration keyword, the built-in
// parameters without one; a keyword that cannot be read is its code (-87 with no rows).
int db_stgeom_create_layer_index(DB_INSTANCE* inst, QO_LAYER* layer);

}  // namespace vyr::ora
