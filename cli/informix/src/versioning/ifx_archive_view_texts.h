// The archive view of a table archived in place on Informix and its edit objects: the
// view shows each row's current version (its KWX_TO_DATE the open end); the procedures
// nvv<n>_insert, nvv<n>_delete and nvv<n>_update behind its INSTEAD OF triggers (of the
// same names) turn an insert into a new current version, a delete into the close of the
// current one, an update into both under the same row id. Owners, the view and every
// column pass the plain-name rule before any text is built (-66).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "versioning/ifx_mv_procedure_texts.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// "nvv<n>_insert", "nvv<n>_delete", "nvv<n>_update" for kinds 0 to 2 (else empty).
std::u16string db_make_nvv_trigger_name(int64_t n, int kind);

// The view, named by the registration's owner and view name over its owner and table:
// the data columns (every column but the three archive columns, the row id included).
int db_archive_view_make_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<std::u16string>& columns,
                             std::u16string* out);

// The declarations of the data columns (`types` one entry a column): " new_<c>_val ..."
// each, the row id " old_<K>_val ..." in the update (kind 2).
int S_append_archive_parameter_list(const DB_REGINFO& reg, const std::vector<std::u16string>& columns,
                                    const std::vector<MvColumnType>& types, int kind, std::u16string* out);

// The CREATE PROCEDURE text of kind 0 insert, 1 delete, 2 update; another kind is 0 and
// an empty text. The delete does not read the columns.
int db_archive_procedure_make_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<std::u16string>& columns,
                                  const std::vector<MvColumnType>& types, int kind, std::u16string* out);

// The CREATE TRIGGER text of kind 0 insert, 1 delete, 2 update, its arguments the
// procedure's parameters one for one; the delete does not read the columns.
int db_archive_trigger_make_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<std::u16string>& columns,
                                int kind, std::u16string* out);

// The archive view of a table archived in place ("<table>_evw") with its procedures of
// kinds 0, 1, 2 and its triggers of kinds 0, 2, 1, from the table's own columns; the
// registry row then names the view (written by `write_registration`). Each statement
// ends as `commit_kind` says; one that fails after the view drops the view and the
// procedures this call made.
int S_create_archive_view(DB_INSTANCE* inst, DB_REGINFO* reg, int32_t commit_kind,
                          int (*write_registration)(DB_INSTANCE* inst, const DB_REGINFO* reg));

}  // namespace vyr::informix
