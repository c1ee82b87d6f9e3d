/*
 * Builds the names under which the Informix back-end reaches its tables, indexes, sequences and
 * routines, and splits written names back into database, owner and table. Two shapes run through
 * it: database:owner.name for catalogue and registration objects, and database:owner_name, where
 * the owner is part of the table's own name, for log-file and trace tables. Most builders only
 * join strings from their arguments and the instance's current database, user and id. Two may look
 * further: the delta table name can ask a registration hook, and the raster side table name reads
 * the raster column's record.
 */
#include "catalog/ifx_names.h"
#include "catalog/ifx_log_names.h"

#include <cstring>

#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

// Owner of the engine's own objects, and also the prefix of the log-file pool's table names.
constexpr char16_t kSchema[] = u"vyr";

// Null and empty both count as absent, so callers may pass either for a part they do not have.
bool given(const VYRWCHAR* s) { return s && s[0]; }

std::u16string number(int64_t n) { return vyr::core::widen(std::to_string(n)); }

}  // namespace

// Wraps the text in the quote and doubles each quote inside it: o'hara with a single quote becomes
// 'o''hara'.
std::u16string db_quote(std::u16string_view text, char16_t quote) {
  std::u16string out(1, quote);
  for (char16_t c : text) {
    out.push_back(c);
    if (c == quote) out.push_back(quote);
  }
  out.push_back(quote);
  return out;
}

// With current database stores and table layers this gives stores:vyr.layers. The instance is read
// without a check, so it must not be null.
std::u16string db_make_system_table_name(const DB_INSTANCE* inst, std::u16string_view table) {
  return vyr::core::wstr(inst->current_database) + u":" + kSchema + u"." + std::u16string(table);
}

std::u16string db_make_vyr_object_name(const DB_INSTANCE* inst, std::u16string_view name, bool database_form) {
  std::u16string out = std::u16string(kSchema) + u"." + std::u16string(name);
  return database_form ? vyr::core::wstr(inst->current_database) + u":" + out : out;
}

// With stem x and number 7 this gives stores:ann.x7, ann.x7 or x7. A database without an owner is
// left out too, and the owner is written without quotes, unlike in db_make_delta_table_name.
std::u16string db_make_registration_object_name(std::u16string_view stem, int64_t n, const VYRWCHAR* database,
                                                const VYRWCHAR* owner) {
  const std::u16string bare = std::u16string(stem) + number(n);
  if (given(database)) return given(owner) ? vyr::core::wstr(database) + u":" + owner + u"." + bare : bare;
  return given(owner) ? vyr::core::wstr(owner) + u"." + bare : bare;
}

// For number 7 and suffix _get this gives stores:ann.i7_get, ann.i7_get without a database, or
// i7_get with neither.
std::u16string db_make_registration_routine_name(const VYRWCHAR* database, const VYRWCHAR* owner, int64_t n,
                                                 std::u16string_view suffix) {
  std::u16string prefix;
  if (given(database))
    prefix = vyr::core::wstr(database) + u":" + vyr::core::wstr(owner) + u".";
  else if (given(owner))
    prefix = vyr::core::wstr(owner) + u".";
  return prefix + u"i" + number(n) + std::u16string(suffix);
}

// Letter a and number 12 for owner Ann in stores give stores:'Ann'.a12. The part after the period
// is the form db_is_adds_table_name recognises, so the two must change together.
std::u16string db_make_delta_table_name(const DB_INSTANCE* inst, char16_t letter, int64_t n,
                                        const VYRWCHAR* database, const VYRWCHAR* owner) {
  const std::u16string bare = std::u16string(1, letter) + number(n);
  if (inst && inst->common.hooks.registration_by_id_hook) {
    DB_REGINFO reg{};
    // When the hook finds the registration, its database and owner win over the arguments; any
    // other answer falls through to them.
    if (inst->common.hooks.registration_by_id_hook(inst->common.hooks.server_context, n, &reg) == 0) {
      const std::u16string db =
          given(reg.database_name) ? vyr::core::wstr(reg.database_name) : vyr::core::wstr(inst->current_database);
      return db + u":" + db_quote(vyr::core::wstr(reg.owner), u'\'') + u"." + bare;
    }
  }
  // Without an owner the database is dropped as well, even when it was given.
  if (!given(owner)) return bare;
  const std::u16string quoted = db_quote(vyr::core::wstr(owner), u'\'') + u"." + bare;
  // The given database comes first, then the instance's current one; with neither, the name starts
  // at the owner.
  std::u16string db;
  if (given(database))
    db = vyr::core::wstr(database);
  else if (inst)
    db = vyr::core::wstr(inst->current_database);
  return db.empty() ? quoted : db + u":" + quoted;
}

// Takes no database: number 7 for owner ann gives 'ann'.r7.
std::u16string db_make_rowid_sequence_name(int64_t n, const VYRWCHAR* owner) {
  const std::u16string bare = u"r" + number(n);
  return given(owner) ? db_quote(vyr::core::wstr(owner), u'\'') + u"." + bare : bare;
}

// Keeps at most 28 characters so that the result, with its two-character ending, never passes 30.
std::u16string db_make_adds_index_name(std::u16string_view index) {
  return std::u16string(index.substr(0, 28)) + u"_a";
}

// The cut to 30 comes after joining, so the number stays whole and the index name loses its tail:
// H12_ leaves room for 26 characters of it.
std::u16string db_make_history_index_name(std::u16string_view index, int64_t n) {
  return (u"H" + number(n) + u"_" + std::u16string(index)).substr(0, 30);
}

// Looks up raster column n for its database and owner. A null instance or a failed lookup gives
// the bare stem and number, and the failure is not reported to the caller.
std::u16string db_make_raster_side_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t n,
                                              std::u16string_view stem) {
  const std::u16string bare = std::u16string(stem) + number(n);
  QO_RASTERCOLUMN column{};
  if (!inst || DB_rastercolumn_get_info_by_id(inst, stream, n, &column) != 0) return bare;
  return vyr::core::wstr(column.database_name) + u":" + vyr::core::wstr(column.owner) + u"." + bare;
}

// The block table leaves the switch by break and takes the final return, which also gives the
// function a value on every path.
std::u16string_view db_raster_side_stem(vyr::cli::RasterSideTable which) {
  switch (which) {
    case vyr::cli::RasterSideTable::raster:
      return u"vyr_ras_";
    case vyr::cli::RasterSideTable::band:
      return u"vyr_bnd_";
    case vyr::cli::RasterSideTable::aux:
      return u"vyr_aux_";
    case vyr::cli::RasterSideTable::block:
      break;
  }
  return u"vyr_blk_";
}

// For callers that already hold the column's record: the same name as the lookup above would give,
// without reading the record again.
std::u16string db_make_raster_side_table_name_for_column(const QO_RASTERCOLUMN& column, std::u16string_view stem) {
  return vyr::core::wstr(column.database_name) + u":" + vyr::core::wstr(column.owner) + u"." + std::u16string(stem) +
         number(column.rastercolumn_id);
}

// The stem repeats the one db_raster_side_stem gives for the block table; the two must stay equal.
std::u16string db_make_raster_block_table_name_for_column(const QO_RASTERCOLUMN& column) {
  return db_make_raster_side_table_name_for_column(column, u"vyr_blk_");
}

std::u16string db_make_raster_blocks_uk_name(int32_t n) { return u"vyr_blk_" + number(n) + u"_uk"; }

// Splits at the last period, so a.b.c gives owner a.b and table c. Without a period the owner is
// the given user, else the connected one, else empty. A database prefix has to be removed
// beforehand, or it ends up in the owner.
void db_split_table_name(const DB_INSTANCE* inst, const VYRWCHAR* user, std::u16string_view table,
                         std::u16string* owner, std::u16string* bare) {
  const size_t dot = table.rfind(u'.');
  if (dot != std::u16string_view::npos)
    *owner = std::u16string(table.substr(0, dot));
  else
    *owner = given(user) ? vyr::core::wstr(user) : inst ? vyr::core::wstr(inst->current_user) : u"";
  *bare = std::u16string(dot == std::u16string_view::npos ? table : table.substr(dot + 1));
}

// Takes the database off at the first colon and leaves the rest to db_split_table_name:
// stores:ann.parcels gives stores, ann and parcels. Parts keep their case and quotes, and an empty
// table part is not refused here, so callers check for it.
int db_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                        vyr::common::ObjectName* out) {
  if (!name || !out) return QO_INVALID_POINTER;
  std::u16string text = vyr::core::wstr(name);
  const size_t colon = text.find(u':');
  // A null instance is allowed; a name without a colon then gets an empty database.
  out->database = colon != std::u16string::npos ? text.substr(0, colon)
                                                 : (inst ? vyr::core::wstr(inst->current_database) : u"");
  if (colon != std::u16string::npos) text.erase(0, colon + 1);
  db_split_table_name(inst, given(default_owner) ? default_owner : nullptr, text, &out->owner, &out->table);
  return 0;
}

// Accepts ASCII letters, digits, underscore, dollar and whatever extra lists. An empty name fails,
// while a leading digit passes.
bool db_plain_name(std::u16string_view name, std::u16string_view extra) {
  if (name.empty()) return false;
  for (char16_t c : name)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
          c == u'$' || extra.find(c) != std::u16string_view::npos))
      return false;
  return true;
}


namespace {

// Log-file, trace and connection tables.

int32_t vyr_id(const DB_INSTANCE* inst) { return inst ? inst->vyr_id : 0; }
std::u16string user(const DB_INSTANCE* inst) { return inst ? vyr::core::wstr(inst->current_user) : u""; }

std::u16string current_database(const DB_INSTANCE* inst) {
  return inst ? vyr::core::wstr(inst->current_database) : u"";
}

// The given database, else the current one.
std::u16string database_or_current(const DB_INSTANCE* inst, const VYRWCHAR* database) {
  // Unlike connection_table, which never falls back on the current database.
  return given(database) ? vyr::core::wstr(database) : current_database(inst);
}

// "<database>:<owner>_<name>", without the database where it is empty.
std::u16string owned(const std::u16string& database, const std::u16string& owner, std::u16string_view name) {
  // The underscore makes the owner part of the table's name: stores, ann and vyr_logfiles give
  // stores:ann_vyr_logfiles.
  const std::u16string bare = owner + u"_" + std::u16string(name);
  return database.empty() ? bare : database + u":" + bare;
}

// A connection's own table: an owner given names it in the database asked for, the
// connected user's in no database otherwise.
std::u16string connection_table(const DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                std::u16string_view name) {
  // The database argument is ignored here, even when one was given.
  if (!given(owner)) return owned(u"", user(inst), name);
  return owned(given(database) ? vyr::core::wstr(database) : u"", vyr::core::wstr(owner), name);
}


}  // namespace

std::u16string db_admin_name() { return kSchema; }

std::u16string db_make_logfiles_table_name(const DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner) {
  return owned(database_or_current(inst, database), vyr::core::wstr(owner), u"vyr_logfiles");
}

std::u16string db_make_logfile_data_table_name(const DB_INSTANCE* inst, const DB_LOGFILE_INFO* log,
                                               const VYRWCHAR* database, const VYRWCHAR* owner) {
  // Checked first, so a record with this flag is taken as written even when it is also marked
  // session or standalone.
  if (log && (log->flags & DB_LOG_WHOLE_NAME)) return vyr::core::wstr(log->data_table);
  if (log && (log->flags & (DB_LOG_SESSION | DB_LOG_STANDALONE))) {
    const std::u16string table = vyr::core::wstr(log->data_table);
    // A colon means the name already holds its database; a second prefix would break it.
    if (table.find(u':') != std::u16string::npos) return table;
    return owned(vyr::core::wstr(log->data_db), vyr::core::wstr(log->data_owner), table);
  }
  // The shared table without an owner gets no database either, whatever was passed.
  if (!given(owner)) return u"vyr_logfile_data";
  return owned(database_or_current(inst, database), vyr::core::wstr(owner), u"vyr_logfile_data");
}

// The connection's id keeps connections of one user apart: id 41 for user ann gives
// ann_vyr_session41.
std::u16string db_make_session_logfile_table_name(const DB_INSTANCE* inst, const VYRWCHAR* database,
                                                  const VYRWCHAR* owner) {
  return connection_table(inst, database, owner, u"vyr_session" + number(vyr_id(inst)));
}

// The id and n are separated by an underscore, so id 4 with n 12 and id 41 with n 2 stay distinct:
// vyr_logdata4_12 and vyr_logdata41_2.
std::u16string db_make_standalone_logfile_table_name(const DB_INSTANCE* inst, const VYRWCHAR* database,
                                                     const VYRWCHAR* owner, int32_t n) {
  return connection_table(inst, database, owner, u"vyr_logdata" + number(vyr_id(inst)) + u"_" + number(n));
}

// The prefix is added to a name that already begins with vyr, so pool table 3 in stores is
// stores:vyr_vyr_logpool_3.
std::u16string db_make_logpool_table_name(const DB_INSTANCE* inst, int32_t n) {
  if (!inst) return u"vyr_logpool_" + number(n);
  return owned(current_database(inst), kSchema, u"vyr_logpool_" + number(n));
}

std::u16string db_make_logfile_pool_table_name(const DB_INSTANCE* inst) {
  if (!inst) return u"vyr_logfile_pool";
  return owned(current_database(inst), kSchema, u"vyr_logfile_pool");
}

std::u16string db_make_trace_session_table_name(const DB_INSTANCE* inst) {
  return owned(current_database(inst), user(inst), u"vyr_trace_session");
}

std::u16string db_make_sql_trace_table_name(const DB_INSTANCE* inst) {
  return owned(current_database(inst), user(inst), u"vyr_sql_trace");
}

// Carries neither database nor owner; only the connection's id sets it apart, as in keyset_41.
std::u16string db_make_keyset_table_name(const DB_INSTANCE* inst) { return u"keyset_" + number(vyr_id(inst)); }

}  // namespace vyr::informix

extern "C" {

// A database name that starts with a blank is written from its second character.
int DB_table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out) {
  // Only the table and the output are required; a null or empty database or owner selects a
  // shorter form.
  if (!table || !out) return QO_INVALID_POINTER;
  std::u16string name;
  if (database && database[0]) {
    const VYRWCHAR* db = database[0] == u' ' ? database + 1 : database;
    name = vyr::core::wstr(db) + u":" + vyr::core::wstr(owner) + u"." + vyr::core::wstr(table);
  } else if (owner && owner[0]) {
    name = vyr::core::wstr(owner) + u"." + vyr::core::wstr(table);
  } else {
    name = vyr::core::wstr(table);
  }
  // Copies the terminator too. No length is passed in, so the caller's buffer must have room for
  // the whole joined name.
  std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(VYRWCHAR));
  return 0;
}

}  // extern "C"
