// The multiversioned view of a versioned table and its INSTEAD OF triggers: texts only,
// written from the registration and the adds table's columns; their creator runs them.
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_instance.h"
#include "vyr/common/sql_string.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// The CREATE VIEW of the registration's view: the base rows not deleted in the lineage
// of the state VYR_get_view_state() answers, and the lineage's adds rows not deleted
// later in it. `columns` are the adds table's, VYR_STATE_ID included. Every size asks
// for a new text, which the caller frees; no text after a failure.
int db_imv_view_make_sql(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* const* columns,
                         int16_t count, int32_t size, VYRWCHAR** text);

}  // namespace vyr::sqlserver

#include "vyr/layer_record.h"

namespace vyr::sqlserver {

// The text of one INSTEAD OF trigger of the view: kind 0 INSERT (v<n>_insert), 1 DELETE
// (v<n>_delete), 2 UPDATE (v<n>_update); `layer` is null for a table that is not a
// layer. *text gets the text, partial after a failure too; the caller frees it. Any
// other kind writes nothing and answers `size`.
int db_imv_trigger_make_sql(DB_INSTANCE* inst, const DB_REGINFO* registration, const QO_LAYER* layer,
                            const VYRWCHAR* const* columns, int16_t count, int32_t kind, int32_t size,
                            VYRWCHAR** text);

// Appends the block that takes one row id of registration `registration_id` into the
// variable, giving back at once whatever more the generator grants.
int db_mv_row_id_allocation(SQL_STRING* s, const DB_REGINFO* registration, const char16_t* variable);
// The UPDATE triggers' refusal of a changed row id ("Attempted update of VYR row id
// column."): one row may set the row id to itself, nothing more.
int db_mv_rowid_guard(SQL_STRING* s, const std::u16string& rowid);
// @new_spatial_column and @old_spatial_column of a layer's type (INTEGER for binary
// storage); nothing without a layer.
int db_mv_spatial_declarations(SQL_STRING* s, const QO_LAYER* layer);

}  // namespace vyr::sqlserver

#include <string>
#include <vector>

namespace vyr::sqlserver {

// The declared type of each listed column as the catalogue has it ("nvarchar(50) ",
// "decimal(10,2) ", "varbinary(max) ", "int"), read from the adds table a<n> (adds) or
// the business table; an empty text for a column the catalogue did not return.
int db_mv_column_types(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* const* columns,
                       int16_t count, bool adds, std::vector<std::u16string>* types);
// Whether a type text is one of those T-SQL variables cannot hold (image, varbinary(max),
// text, ntext); varchar(max) and nvarchar(max) are not.
bool db_mv_column_is_long(const DB_INSTANCE* inst, const std::u16string& type);

}  // namespace vyr::sqlserver
