// The hooks through which the streams edit a table archived in place.
#include "stream/db2_archived_edits.h"

#include "stream/db2_insert_stream.h"
#include "stream/db2_shape_value.h"
#include "vyr/backend_api.h"

namespace vyr::db2 {

namespace {
const Db2ArchivedEditHooks* archived_edit_hooks = nullptr;
}  // namespace

void db_archived_edit_hooks_set(const Db2ArchivedEditHooks* hooks) { archived_edit_hooks = hooks; }

const Db2ArchivedEditHooks* db_archived_edit_hooks() { return archived_edit_hooks; }

// A closed version's copy keeps the row's raster and document ids, which the edit streams
// rewrite or delete with the row: tables with rasters or documents are not edited here,
// so their history is never lost.
bool db_archived_editable(const DB_REGINFO* reg) {
  return archived_edit_hooks && reg && (reg->object_flags & DB_REG_ARCHIVING) &&
         !(reg->object_flags & (DB_REG_MULTIVERSION | DB_REG_RASTER | DB_REG_XML));
}

// A multiversioned table archives into its history table at each save: its edits are
// the versioned edits, none of them refused here.
bool db_archived_refused(const DB_REGINFO* reg) {
  return reg && (reg->object_flags & DB_REG_ARCHIVING) && !(reg->object_flags & DB_REG_MULTIVERSION) &&
         !db_archived_editable(reg);
}

int db_archived_update_init(DB_STREAM* s, const DB_REGINFO* reg, bool by_id, bool* archived, DB_REGINFO* kept) {
  *archived = db_archived_editable(reg);
  if (!*archived) return 0;
  *kept = *reg;
  return archived_edit_hooks->init_edit(s, *reg, by_id);
}

std::u16string db_archived_open_only(bool restricted) {
  return (restricted ? u" AND KWX_TO_DATE = " : u" WHERE KWX_TO_DATE = ") + std::u16string(kDb2OpenEnd);
}

std::u16string db_archived_insert_sql(const std::u16string& target, const std::vector<std::u16string>& columns,
                                      int16_t shape_index, const std::u16string& constructor) {
  std::u16string t = u"INSERT INTO " + target + u" (";
  for (const std::u16string& c : columns) t += c + u", ";
  t += u"KWX_FROM_DATE, KWX_TO_DATE) VALUES (";
  for (size_t i = 0; i < columns.size(); ++i) t += int16_t(i) == shape_index ? u" " + constructor + u"," : u"?,";
  return t + u"?, " + kDb2OpenEnd + u")";
}

int db_archived_insert_bind(DB_STREAM* s, Db2InsertState& ins) {
  if (!ins.archived) return 0;
  const int16_t n = int16_t(ins.buffers.defs.size());
  const int16_t number = db_edit_param_number(n, ins.buffers.shape_index, int16_t(n + 1));
  const SQLRETURN r = ins.statement->bindParameterTo(SQLUSMALLINT(number), SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26,
                                                     6, &ins.archive_from, sizeof ins.archive_from,
                                                     &ins.archive_indicator);
  return SQL_SUCCEEDED(r) ? 0 : db_edit_prepare_failure(s, *ins.statement, r);
}

int db_archived_insert_moment(DB_STREAM* s, Db2InsertState& ins) {
  return ins.archived ? archived_edit_hooks->moment(s, &ins.archive_from) : 0;
}

}  // namespace vyr::db2
