// The select list of a prepared Oracle statement as client column definitions, each with
// the buffer and external type it is fetched with; and the describe steps the common
// describe cache asks the back-end for (an SQL text described through the DBMS, a
// registered table's columns from the server's column-definition hook, the engine's own
// integer columns and the shape pseudo-columns).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"
#include "stream/ora_type_map.h"
#include "vyr/column_def.h"
#include "vyr/common/backend.h"
#include "vyr/common/desc_cache.h"

namespace vyr::ora {

struct OraDescribed {
  std::vector<DB_COLUMN_DEF> columns;
  std::vector<OraFetchType> fetch;
  std::vector<std::u16string> object_types;  // "SCHEMA.TYPE" of an object column, else empty
};

// The columns of a prepared statement; with a stream, its geometry kinds and shape
// column are noted too. -112 when the statement has no select list; -38 for ORA-00904,
// -37 for ORA-00942 and ORA-04044, else -51 with the DBMS error recorded (in the stream
// when one is given, else in the instance); -12 out of memory.
int32_t db_describe_select(DB_INSTANCE* inst, DB_STREAM* stream, DB_VYA* vya, OraDescribed* out);
// The select list a describe-cache entry gives a statement built over its items, with
// the buffers and external types the columns are fetched with, and no DBMS describe; the
// stream's geometry kinds start again (none). -1 when the entry cannot stand for the
// statement: a column read as an object (but XMLTYPE), one of a type it does not map, or fewer
// columns than `count`. With `shape_item`, the statement reads that item where the entry
// has its shape column (the select list writes the shape so), described as the DBMS
// describes it; with `raster_item`, likewise where it has its raster column.
int32_t db_describe_from_entry(DB_STREAM* stream, const DESC_CACHE_ENTRY* entry, int32_t count, OraDescribed* out,
                               const DB_VYA_COLUMN* shape_item = nullptr, const DB_VYA_COLUMN* raster_item = nullptr);
// An item of a known type behind a described list, as the DBMS describes it.
int32_t db_describe_append_item(DB_INSTANCE* inst, const DB_VYA_COLUMN& item, OraDescribed* out);
// A ROWID item behind a described list, as the DBMS describes one.
int32_t db_describe_append_rowid(DB_INSTANCE* inst, OraDescribed* out);
// Prepares the text on a statement of its own and describes it; with `dbms`, each
// select-list column also as the DBMS describes it (-51 when one cannot be).
int32_t db_describe_sql(DB_INSTANCE* inst, const VYRWCHAR* sql, OraDescribed* out,
                        std::vector<DB_VYA_COLUMN>* dbms = nullptr);

// The same as the describe cache takes it.
int32_t db_desc_describe_sql(DB_INSTANCE* inst, const VYRWCHAR* sql, std::vector<vyr::common::DescColumn>* out);
// A registered table's columns from the column-definition hook, with their bind buffers
// and types; -1 when the server has no such hook; the hook's own failure as it is.
int32_t db_desc_column_lookup(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<vyr::common::DescColumn>* out);
// QO_ROW_ID, VYR_STATE_ID and KWX_TILING: INTEGER of 10 digits, not nullable. 0 when the
// name is one of them, 1 when not (the output is then untouched).
int32_t db_special_column_def(const VYRWCHAR* name, vyr::common::DescColumn* out);
// A shape pseudo-column (AREA, LEN, the envelope, the measures, FID, NUMOFPTS, ENTITY);
// -1 for another name.
int32_t db_shape_attr_column_def(DB_INSTANCE* inst, const VYRWCHAR* name, vyr::common::DescColumn* out);

}  // namespace vyr::ora
