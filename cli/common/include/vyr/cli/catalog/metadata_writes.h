// Metadata rows written through a CLI back-end's procedures: inserts and updates with
// the DBMS's clock as creation date, deletes by id in groups of the delete call's size,
// deletes of the rows a query names, and a registered table's rows deleted under a
// client's condition, kept to the table's own rows by the bound conditions before it.
#pragma once

#include <sql.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/metadata_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct MetadataWritePolicy {
  // The ids one delete call takes, and the call on up to that many ids (commit: the call
  // ends the unit of work).
  size_t ids_per_call;
  int (*delete_ids)(DB_INSTANCE* inst, const int32_t* ids, size_t count, bool commit);
  // The insert procedure's call (record id, object name, database, owner, type, class,
  // property, value, description, date) and the update's (record id, class, property,
  // value, description, date).
  std::u16string (*insert_call)(DB_INSTANCE* inst);
  std::u16string (*update_call)(DB_INSTANCE* inst);
  // The DBMS's clock as the date the procedures take.
  int (*now)(DB_INSTANCE* inst, SQL_TIMESTAMP_STRUCT* when);
  // The metadata table's name and the current database's.
  std::u16string (*table)(DB_INSTANCE* inst);
  std::u16string (*current_database)(DB_INSTANCE* inst);
  // A client's condition: the text after "where", and 0 when it stays one expression.
  std::u16string_view (*skip_where)(std::u16string_view text);
  int (*condition_check)(std::u16string_view text);
  // The primary's unit of work: whether the user holds one open, and its commit.
  int (*in_user_transaction)(const DB_INSTANCE* inst);
  int (*commit_or_restart)(DB_INSTANCE* inst);
};

// The rows whose record ids the query gives (its markers the wide values) deleted;
// QO_NO_STATISTICS when it names none.
int db_metadata_delete_by_query(const MetadataWritePolicy& p, DB_INSTANCE* inst, const std::u16string& query,
                                const std::vector<std::u16string>& values, bool commit);
// Inserts the records, without a commit.
int db_metadata_insert_rows(const MetadataWritePolicy& p, DB_INSTANCE* inst, const DB_METADATA_RECORD* records,
                            int32_t count);

// The exports' bodies.
int db_metadata_def_insert(const MetadataWritePolicy& p, DB_INSTANCE* inst, DB_METADATA_RECORD** records,
                           int32_t count);
int db_metadata_def_update(const MetadataWritePolicy& p, DB_INSTANCE* inst, const DB_METADATA_RECORD* record);
int db_metadata_def_delete(const MetadataWritePolicy& p, DB_INSTANCE* inst, int32_t count, const int32_t* record_ids);
int db_metadata_def_delete_by_where(const MetadataWritePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                    const VYRWCHAR* where);

}  // namespace vyr::cli
