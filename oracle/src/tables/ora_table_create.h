// Tables made from client column definitions, from the described columns of another
// table, and from a table's full metadata record.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"
#include "vyr/backend/tables.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"

namespace vyr::ora {

// Oracle's spatial kinds of a shape column in a metadata record.
constexpr int32_t kMetadataKindStGeometry = 3;
constexpr int32_t kMetadataKindSdo = 4;
// Client type of a column whose storage the keyword's GEOMETRY_STORAGE chooses.
constexpr int32_t kColumnTypeNativeGeometry = 31;
// The shape-flags word of an identity column in a metadata record.
constexpr int32_t kMetadataIdentityMark = -997;
// From this release code on, autoincrement columns are identity columns.
constexpr int32_t kIdentityRelease = 17;

// A DBTUNE keyword's record for a DDL statement: 0 with it, or with null for an empty
// keyword; -87 for one without rows of its own; another failure as the cache answers.
int db_table_load_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** k);
// A history table's keyword: <keyword>_ARCHIVE when DBTUNE has rows of it, else the
// keyword itself; -87 when neither has. *name the one loaded (empty for an empty keyword).
int db_table_load_history_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** k,
                                  std::u16string* name);

// The DDL type of one metadata column (" NUMBER(10,0)"), or -53/-56 with nothing
// written; a shape column names itself in *spatial_column and sets *st or *sdo.
int S_metadata_column_ddl_type(DB_INSTANCE* inst, const DB_COLUMN_METADATA* column, const char* caller,
                               std::u16string* type, std::u16string* spatial_column, int32_t* st, int32_t* sdo);

// A table repeating the Oracle types that `described` gives for the same columns in
// the same order (history, versioning and conversion tables).
int DB_table_create_using_dbmstypes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t column_count,
                                    const DB_COLUMN_DEF* columns, const VYRWCHAR* keyword, int32_t kind,
                                    const DB_VYA_COLUMN* described);

// Whether the table has no row: 0 with *empty; -51 for a failed read.
int S_table_is_empty(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* empty);
// An autoincrement column added (rows numbered first when there are any) with its
// sequence and trigger: -53 for a column that cannot be one, -210 for a registered table.
int S_add_autoincrement_column(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* column);

// Prepares and runs one DDL text once (Oracle commits it): 0; a failed prepare as -51,
// or as its own code when that is negative; a failed run as 1, with Oracle's error as
// the extended error for the caller to answer.
int db_ddl_run_once(DB_INSTANCE* inst, const std::u16string& sql);

}  // namespace vyr::ora
