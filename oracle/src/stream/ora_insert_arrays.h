// Inserts: the INSERT text of a stream, and the column-wise insert arrays that send
// buffered rows a group at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream/ora_feature_buffer.h"
#include "stream/ora_insert_values.h"

namespace vyr::ora {

// What an INSERT text is made of. Columns whose described type is a large object are
// held back to the end of both lists.
struct OraInsertSqlParts {
  std::u16string target;  // as written after INSERT INTO
  std::u16string alias;   // written after the target when not empty
  std::vector<std::u16string> columns;
  std::vector<bool> held_back;  // per column; empty: none
  bool state_id = false;        // adds table: VYR_STATE_ID bound to :s1
  bool archiving = false;       // KWX_FROM_DATE bound to :kwx1
  // An unregistered table: held-back columns continue the numbering without a gap, and
  // an identity column comes back through RETURNING ... INTO :identity_out.
  bool unregistered = false;
  std::u16string identity_column;
  // "<alias>.<column>": the row's ST_Geometry points locator comes back as :points_out.
  std::u16string returning_points;
  // The column whose value is this text in place of its :a<n> (its number stays taken).
  int32_t value_column = -1;
  std::u16string value_text;
  // An SDO_GEOMETRY annotation or CAD layer's derived columns after the given ones:
  // 1 QO_ANNO_CAD_DATA (:anno_cad), 2 also QO_ANNO_TEXT (:anno_text); held-back columns
  // are numbered after them.
  int32_t anno_columns = 0;
};

// "INSERT INTO T (A,B,DOC) VALUES ( :a1, :a2, :a3)"; a held-back column is numbered
// from the column count on. -322 for a target or column that is not an identifier.
int32_t S_build_insert_sql(const OraInsertSqlParts& parts, std::u16string* out);

// An adds-table insert: each row's VYR_STATE_ID is the state id, bound as :s1 again
// before every execute (a cached statement may carry another stream's bind). -12.
int32_t db_insert_set_state(OraInsertValues* v, int64_t state_id);
// 0 without a state id; -51 with the DBMS error in the stream.
int32_t db_insert_bind_state(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v);

// An archiving table: every row's from-date is the moment (milliseconds since 1970, UTC),
// bound as :kwx1 again before every execute. -12, -66.
int32_t db_insert_set_archive_date(OraInsertValues* v, int64_t moment);
// 0 without an archiving table; -51 with the DBMS error in the stream.
int32_t db_archive_insert_set_date_bind(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v);

// The unregistered form: the target, the columns (large objects held back), and the
// identity column when the table has one (empty otherwise).
int32_t S_build_noreg_insert_sql(const std::u16string& target, const std::vector<std::u16string>& columns,
                                 const std::vector<bool>& held_back, const std::u16string& identity_column,
                                 std::u16string* out, const std::u16string& alias = {},
                                 const std::u16string& returning_points = {});

// Binds :identity_out, the identity RETURNING gives back, into `value` (8 bytes).
int32_t db_bind_returning_identity(DB_STREAM* stream, DB_VYA* vya, int64_t* value, int16_t* indicator);

// The mark a group of inserted rows is taken back to when one of them fails: the rows
// before it in the group go too, earlier groups and the caller's transaction stay.
int32_t db_insert_savepoint(DB_INSTANCE* inst);
int32_t db_insert_rollback_to_savepoint(DB_INSTANCE* inst);

// Rows per insert array: the attribute buffer over the row's bytes and 4, at least one
// and at most MAXARRAYSIZE, itself at most 250.
int32_t db_insert_array_rows(int32_t row_bytes, int32_t attr_buffer_min, int32_t max_array_size);

// Turns the single-row buffers into insert arrays and binds them (":a<n>" array binds
// with their indicator and length arrays). -114 for a column the arrays cannot hold,
// -12, -51.
int32_t S_allocate_insert_array(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, int32_t attr_buffer_min,
                                int32_t max_array_size);
// Copies a row into the arrays (a binary feature shape's value is its feature id).
int32_t S_copy_insert_row(DB_STREAM* stream, OraInsertValues* v, const int16_t* indicators, void* const* values,
                          int64_t feature_id);
// Sends the buffered rows in one execute. A failing row takes its array with it (back to
// the savepoint set before the execute): earlier arrays and the caller's transaction
// stay. -51 with the Oracle error in the stream.
int32_t db_execute_attributes(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v);
// Sends what is buffered, then the row locks of the batch.
int32_t S_flush_insert_arrays(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v);
// Commits the rows since the last commit (-51 on failure).
int32_t S_commit_insert_batch(DB_STREAM* stream, OraInsertValues* v);
// Buffers one row: full arrays are sent, and an automatic commit falls every AUTOCOMMIT
// rows (the connection's rule).
int32_t S_add_insert_row(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, const int16_t* indicators,
                         void* const* values, int64_t feature_id);

// A row of a bulk load: a shape on a binary layer takes the layer's next feature id
// (into the caller's record) and joins the feature buffer, then the attribute row joins
// the arrays with that id. -196 for a layer of another storage kind; the SQL-type
// storages' writers are not here (-1008).
int32_t S_buffer_insert_row(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, OraFeatureBuffer* features,
                            const int16_t* indicators, void* const* values, const OraFeatureRowWriter& write);

// The end of a bulk load: the buffered feature rows first, then the attribute rows and
// their row locks, then the connection's automatic-commit control (a commit outside a
// user transaction). The first failure; the control runs only after a clean send.
int32_t db_insert_flush_buffered(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, OraFeatureBuffer* features,
                                 const OraFeatureRowWriter& write);

}  // namespace vyr::ora
