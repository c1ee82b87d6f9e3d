/*
 * Builds the names of the back-end's tables, indexes, functions and sequences, and takes qualified
 * names and simple conditions apart again. A builder assembles a UTF-16 string and hands it to
 * put(), which writes it whole or empties the buffer and returns an error. Some builders need more
 * than their arguments: the admin schema, the layer lookup, the archive hook or a query on the
 * server. The parsers run the other way, from split_table() through put_part(), which lower-cases
 * the parts, to current_database_part(), which fills in a database the text did not give. Nothing
 * is cached here, so a name that depends on the instance is worked out again on every call.
 */
#include "statement/pg_names.h"

#include <cstring>
#include <string>
#include <unistd.h>

#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "connection/pg_text.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/layer_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/archive_record.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

// The instance's users (answered by the instance queries).
extern "C" {
// These two are declared by hand with C linkage, which carries no parameter types, so a signature
// changed at the definition must be changed here too; the linker would not notice the difference.
VYR_EXPORT int DB_instance_get_current_user(DB_INSTANCE* inst, VYRWCHAR* name);
VYR_EXPORT int DB_instance_get_admin_user(DB_INSTANCE* inst, VYRWCHAR* name);
}

namespace vyr::pg {

namespace {

using U = std::u16string;

// Null becomes the empty string, because constructing a u16string from a null pointer is
// undefined. Builders that use this accept null arguments.
U str(const VYRWCHAR* s) { return s ? U(s) : U(); }

// Writes a finished name; one that does not fit is refused, never cut.
int put(VYRWCHAR* out, const U& s) {
  // The output buffer must have room for PG_OBJECT_NAME_LEN characters, as no length is passed in
  // to check against.
  if (!out) return QO_INVALID_POINTER;
  // The comparison is >= because the terminator needs a place too: the longest accepted name has
  // PG_OBJECT_NAME_LEN - 1 characters.
  if (s.size() >= PG_OBJECT_NAME_LEN) {
    out[0] = 0;
    return QO_INVALID_NAME;
  }
  std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(VYRWCHAR));
  return 0;
}

// "owner." when an owner is given and not empty.
U prefix(const VYRWCHAR* owner) { return owner && *owner ? U(owner) + u"." : U(); }

// One system table: its name without the schema, and whether that bare name may be handed out when
// there is no instance to ask for the schema.
struct SysEntry {
  const char16_t* suffix;
  bool without_instance;
};

// In the order of PgSysName.
constexpr SysEntry kSys[] = {
    {u"vyr_layers", false},
    {u"vyr_geometry_columns", false},
    {u"vyr_coordinate_systems", false},
    {u"ST_geometry_columns", false},
    {u"vyr_metadata", false},
    {u"vyr_locators", false},
    {u"vyr_raster_columns", false},
    {u"vyr_table_registry", false},
    {u"vyr_mvtables_modified", true},
    {u"vyr_logfile_pool", false},
    {u"vyr_states", true},
    {u"vyr_state_lineages", true},
    {u"vyr_version", false},
    {u"vyr_versions", true},
    {u"vyr_dbtune", false},
    {u"vyr_object_ids", false},
    {u"vyr_process_information", false},
    {u"vyr_layer_locks", false},
    {u"vyr_object_locks", false},
    {u"vyr_state_locks", false},
    {u"vyr_table_locks", false},
    {u"vyr_tables_modified", false},
    {u"vyr_compress_log", false},
    {u"vyr_lineages_modified", false},
    {u"vyr_xml_tags", false},
    {u"vyr_xml_index_tags", false},
    {u"vyr_xml_indexes", false},
    {u"vyr_xml_columns", true},
    {u"vyr_column_registry", false},
    {u"vyr_server_config", false},
    {u"KWX_tables_last_modified", false},
    {u"vyr_archives", false},
    {u"vyr_layer_stats", false},
};
// Ties the number of rows to the last enumerator, because db_make_system_table_name() indexes the
// table with the enum value. It checks the count and not the order, so a new row has to go at the
// position of its enumerator.
static_assert(sizeof kSys / sizeof kSys[0] == size_t(PgSysName::layer_stats) + 1);

// Qualifies an object with the admin schema. Without an instance the schema cannot be asked for,
// so the bare name is written when without_instance allows it; otherwise the name is emptied and
// the call fails.
int admin_object(DB_INSTANCE* inst, const U& object, bool without_instance, VYRWCHAR* out) {
  if (!inst) {
    if (!without_instance) {
      if (out) out[0] = 0;
      return QO_INVALID_POINTER;
    }
    return put(out, object);
  }
  return put(out, db_admin_schema_name(inst) + u"." + object);
}

// Position of the last "." outside double quotes in s[0, end), npos when none.
size_t last_unquoted_dot(const U& s, size_t end) {
  // Each double quote flips the state, so a doubled quote inside a quoted name flips it twice and
  // changes nothing. In "a.b".c the dot found is the one before c.
  size_t found = U::npos;
  bool quoted = false;
  for (size_t i = 0; i < end && i < s.size(); ++i) {
    if (s[i] == u'"') quoted = !quoted;
    else if (s[i] == u'.' && !quoted) found = i;
  }
  return found;
}

// [[database.]owner.]table split at its last unquoted dots; without an owner part the
// default owner stands in.
void split_table(const U& s, const VYRWCHAR* default_owner, U* db, U* own, U* tab) {
  size_t dot = last_unquoted_dot(s, s.size());
  // No dot at all: the whole text is the table, and *db keeps what the caller had in it, which is
  // an empty string for the callers here.
  if (dot == U::npos) {
    *own = str(default_owner);
    *tab = s;
    return;
  }
  *tab = s.substr(dot + 1);
  // The second search stops before the first dot found. For a.b.c the dots are at 3 and 1, giving
  // table c, owner b (one character from position 2) and database a. With more than three parts,
  // everything before the last two goes to the database.
  size_t dot2 = last_unquoted_dot(s, dot);
  if (dot2 == U::npos) {
    *own = s.substr(0, dot);
  } else {
    *db = s.substr(0, dot2);
    *own = s.substr(dot2 + 1, dot - dot2 - 1);
  }
}

// Copies a lower-cased part into a buffer of `cap`; a part that does not fit is refused.
int put_part(DB_INSTANCE* inst, VYRWCHAR* out, size_t cap, const U& part) {
  // A null buffer means the caller does not want this part, which counts as success.
  if (!out) return 0;
  if (part.size() >= cap) {
    out[0] = 0;
    return QO_INVALID_NAME;
  }
  // The text is copied first and then lower-cased in place. Quotes around a part are kept, and the
  // text inside them is lower-cased as well.
  std::memcpy(out, part.c_str(), (part.size() + 1) * sizeof(VYRWCHAR));
  db_wstr_to_lower(inst, out, int(part.size()));
  return 0;
}

// Fills in the current database only where the parse left the part empty, so a database written in
// the name wins. With no buffer, no instance, or neither a primary connection nor a remembered
// database, it changes nothing and succeeds.
int current_database_part(DB_INSTANCE* inst, VYRWCHAR* database) {
  if (!database || database[0] || !inst || (!inst->primary && !inst->current_db[0])) return 0;
  VYRWCHAR current[PG_CURRENT_DB_LEN] = {};
  DB_database_get_current(inst, current);
  return put_part(inst, database, PG_DB_PART_LEN, current);
}

// Gives an empty string without an instance, since the buffer starts zeroed.
U current_user(DB_INSTANCE* inst) {
  VYRWCHAR user[PG_USER_LEN] = {};
  if (inst) DB_instance_get_current_user(inst, user);
  return user;
}

// db_compare_names() answers 0 for equal names, like strcmp; this turns it into a plain yes or no.
bool same(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(inst, a, b) == 0; }

}  // namespace

// Falls back to the schema "vyr" when there is no instance or the admin user's name comes back
// empty, so the result can always be put before a dot.
U db_admin_schema_name(DB_INSTANCE* inst) {
  VYRWCHAR admin[PG_NAME_PART_LEN] = {};
  if (inst) DB_instance_get_admin_user(inst, admin);
  return admin[0] ? U(admin) : U(u"vyr");
}

int db_make_system_table_name(DB_INSTANCE* inst, PgSysName which, VYRWCHAR* out) {
  // The value is used as an index without a range check, so callers must pass a real PgSysName
  // enumerator.
  const SysEntry& e = kSys[size_t(which)];
  return admin_object(inst, e.suffix, e.without_instance, out);
}

int db_make_logpool_table_name(DB_INSTANCE* inst, int32_t n, VYRWCHAR* out) {
  return admin_object(inst, u"vyr_logpool_" + vyr::common::db_decimal(n), true, out);
}
int db_make_get_primary_oid_function_name(DB_INSTANCE* inst, VYRWCHAR* out) {
  return admin_object(inst, u"VYR_get_primary_oid", true, out);
}
int db_make_vyr_object_name(DB_INSTANCE* inst, const char* object, VYRWCHAR* out) {
  // Returns before the output is touched, so the buffer keeps its old content for a null or empty
  // object; the other failures of this function go through admin_object(), which empties it.
  if (!object || !*object) return QO_INVALID_POINTER;
  return admin_object(inst, widen(object), false, out);
}

int db_make_srid_table_name(VYRWCHAR* out) { return put(out, u"public.vyr_spatial_references"); }
int db_make_spatial_ref_sys_table_name(VYRWCHAR* out) { return put(out, u"public.spatial_ref_sys"); }
void db_make_spatial_reference_aux_table_name(VYRWCHAR*) {}

int db_make_two_part_name(const VYRWCHAR* first, const VYRWCHAR* second, VYRWCHAR* out) {
  return put(out, str(first) + u"." + str(second));
}

int db_make_layer_qualified_name(const QO_LAYER* layer, VYRWCHAR* out) {
  // A null layer gives an empty name together with a result of 0, so a caller that may pass null
  // has to look at the name and not just at the result.
  if (!layer) return put(out, U());
  return db_make_two_part_name(layer->owner, layer->table_name, out);
}

int db_make_feature_table_name_for_layer(const QO_LAYER* layer, VYRWCHAR* out, int qualify) {
  if (!layer) return put(out, U());
  U name = u"f" + vyr::common::db_decimal(layer->layer_id);
  return put(out, qualify ? U(layer->owner) + u"." + name : name);
}

// Shared by the "f" and "s" tables of a layer. Layer 12 owned by gis gives gis.f12 or gis.s12, and
// plain f12 or s12 when the layer cannot be looked up, so callers must be ready for a name without
// an owner.
static int layer_object(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, const char16_t* letter,
                        VYRWCHAR* out) {
  QO_LAYER* layer = nullptr;
  // A failed lookup (or no layer cache service yet) falls back to the unqualified name.
  if (inst && inst->common.backend && DB_layer_get_info(inst, stream, layer_id, &layer) == 0 && layer)
    return put(out, U(layer->owner) + u"." + letter + vyr::common::db_decimal(layer->layer_id));
  return put(out, letter + vyr::common::db_decimal(layer_id));
}

int db_make_feature_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, VYRWCHAR* out) {
  return layer_object(inst, stream, layer_id, u"f", out);
}
int db_make_spix_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, VYRWCHAR* out) {
  return layer_object(inst, stream, layer_id, u"s", out);
}

// The registration record of the server hook has no layout in this back-end yet, so
// the given owner is used (the hook's answer would only repeat the owner it holds).
int db_make_adds_table_name(DB_INSTANCE*, int64_t id, const VYRWCHAR* owner, VYRWCHAR* out) {
  return put(out, prefix(owner) + u"a" + vyr::common::db_decimal(id));
}
int db_make_deletes_table_name(DB_INSTANCE*, int64_t id, const VYRWCHAR* owner, VYRWCHAR* out) {
  return put(out, prefix(owner) + u"d" + vyr::common::db_decimal(id));
}

// An empty owner counts as none here too: ".r5" would not be a name.
int db_make_r_name(int64_t n, const VYRWCHAR* owner, VYRWCHAR* out) {
  return put(out, prefix(owner) + u"r" + vyr::common::db_decimal(n));
}

int db_make_adds_index_name(const VYRWCHAR* index, VYRWCHAR* out) {
  U s = str(index);
  if (s.empty()) return put(out, s);
  // 28 characters plus the two of "_a" keep the result within 30.
  if (s.size() > 28) s.resize(28);
  return put(out, s + u"_a");
}

int db_make_rowid_index_name(int64_t id, const VYRWCHAR* owner, VYRWCHAR* out) {
  return put(out, prefix(owner) + u"r" + vyr::common::db_decimal(id) + u"_vyr_rowid_uk");
}

int db_make_deletes_index_names(int64_t id, const VYRWCHAR* owner, VYRWCHAR* out1, VYRWCHAR* out2) {
  // Both names are attempted even if the first fails, so the second buffer does not keep stale
  // text; the first error is the one reported.
  int rc = put(out1, prefix(owner) + u"D" + vyr::common::db_decimal(id) + u"_IDX1");
  int rc2 = put(out2, prefix(owner) + u"D" + vyr::common::db_decimal(id) + u"_IDX2");
  return rc ? rc : rc2;
}

int db_make_id_generator_table_name(int64_t id, const VYRWCHAR* owner, VYRWCHAR* out) {
  return put(out, prefix(owner) + u"i" + vyr::common::db_decimal(id));
}
// Shares the base i<id> with db_make_id_generator_table_name(): id 7 has the table i7 and the
// procedures i7_get_ids and i7_return_ids. A change to the base has to be made in all three
// builders.
int db_make_get_ids_procedure_name(const VYRWCHAR* owner, int64_t id, VYRWCHAR* out) {
  return put(out, prefix(owner) + u"i" + vyr::common::db_decimal(id) + u"_get_ids");
}
int db_make_return_ids_procedure_name(const VYRWCHAR* owner, int64_t id, VYRWCHAR* out) {
  return put(out, prefix(owner) + u"i" + vyr::common::db_decimal(id) + u"_return_ids");
}

int db_make_mv_edit_function_name(int64_t id, int kind, VYRWCHAR* out) {
  static constexpr const char16_t* kinds[] = {u"_insert", u"_delete", u"_update"};
  // Kinds 0, 1 and 2 select insert, delete and update, so id 7 with kind 2 gives v7_update. Any
  // other kind returns 0 and leaves the output as it was.
  if (kind < 0 || kind > 2) return 0;
  return put(out, u"v" + vyr::common::db_decimal(id) + kinds[kind]);
}

int db_make_nvv_update_name(int64_t n, VYRWCHAR* out) { return put(out, u"nvv_update_" + vyr::common::db_decimal(n)); }

int db_make_edit_view_name(const VYRWCHAR* registered_table, VYRWCHAR* out) {
  U t = str(registered_table);
  // 59 characters plus the four of "_evw" make exactly 63. Cutting here keeps the suffix, which
  // the server would otherwise cut off the end of a long name.
  if (t.size() > 59) t.resize(59);  // PostgreSQL keeps 63 characters of a name
  return put(out, t + u"_evw");
}

int db_make_history_index_name(const VYRWCHAR* index, int64_t archive_id, VYRWCHAR* out) {
  U s = str(index);
  if (s.empty()) return put(out, s);
  U name = u"H" + vyr::common::db_decimal(archive_id) + u"_" + s;
  // The cut comes after the prefix is added, so the archive id survives and the end of the index
  // name is lost: for archive 12, "H12_" takes four characters and 26 remain for the index.
  if (name.size() > 30) name.resize(30);
  return put(out, name);
}

int db_make_logfile_data_table_name(DB_INSTANCE*, int32_t log_flags, const VYRWCHAR* log_owner,
                                    const VYRWCHAR* log_data_table, const VYRWCHAR* owner, VYRWCHAR* out) {
  // The order of the tests matters: 0x40 wins over 0x10 and 0x20 when several are set. It gives
  // the data table's name without an owner, the other two qualify it with the log's owner, and
  // with none of them the name is vyr_logfile_data under the given owner.
  if (log_flags & 0x40) return put(out, str(log_data_table));
  if (log_flags & (0x10 | 0x20)) return put(out, str(log_owner) + u"." + str(log_data_table));
  return put(out, prefix(owner) + u"vyr_logfile_data");
}

// Gives the same vyr_blk_<id> pattern as db_make_raster_blocks_table_name(), but takes the owner
// from the record and so needs no query. The two must stay in step.
int db_make_raster_block_table_name_for_column(const QO_RASTERCOLUMN* column, VYRWCHAR* out) {
  if (!column) return put(out, U());
  return put(out, U(column->owner) + u".vyr_blk_" + vyr::common::db_decimal(column->rastercolumn_id));
}

// Owner of a raster column from the raster-columns table; empty when it cannot be read.
static U raster_column_owner(DB_INSTANCE* inst, int32_t id) {
  if (!inst || !inst->primary) return U();
  VYRWCHAR table[PG_OBJECT_NAME_LEN] = {};
  if (db_make_rastercolumns_table_name(inst, table) != 0) return U();
  // The table name is joined into the text because an identifier cannot be a bound parameter in
  // PostgreSQL; the id is a value and is bound as $1.
  U sql = u"SELECT owner FROM " + U(table) + u" WHERE rastercolumn_id = $1";
  DBCursor cur;
  PgParamDef d = {PG_CT_INTEGER, 4};
  int rc = cur.prepareParams(inst, nullptr, sql.c_str(), 1, &d);
  if (rc == 0) rc = cur.setInt(1, 0, id);
  if (rc == 0) rc = cur.execute();
  if (rc != 0) return U();
  VYRWCHAR owner[PG_OWNER_PART_LEN + 1] = {};
  int ind = 0;
  // A null owner is treated like a failed read, and both end in an unqualified name in
  // raster_object().
  if (cur.getWString(1, &ind, owner, PG_OWNER_PART_LEN + 1) != 0 || ind) return U();
  return owner;
}

// Runs the owner query on every call when there is a primary connection, so the four builders
// below each cost a round trip to the server. An empty owner goes through prefix() and yields the
// bare name, for example vyr_ras_5.
static int raster_object(DB_INSTANCE* inst, int32_t id, const char16_t* kind, VYRWCHAR* out) {
  return put(out, prefix(raster_column_owner(inst, id).c_str()) + kind + vyr::common::db_decimal(id));
}

int db_make_raster_table_name(DB_INSTANCE* inst, DB_STREAM*, int32_t id, VYRWCHAR* out) {
  return raster_object(inst, id, u"vyr_ras_", out);
}
int db_make_rasterband_table_name(DB_INSTANCE* inst, DB_STREAM*, int32_t id, VYRWCHAR* out) {
  return raster_object(inst, id, u"vyr_bnd_", out);
}
int db_make_raster_aux_table_name(DB_INSTANCE* inst, DB_STREAM*, int32_t id, VYRWCHAR* out) {
  return raster_object(inst, id, u"vyr_aux_", out);
}
int db_make_raster_blocks_table_name(DB_INSTANCE* inst, DB_STREAM*, int32_t id, VYRWCHAR* out) {
  return raster_object(inst, id, u"vyr_blk_", out);
}

int db_make_history_table_name(DB_INSTANCE* inst, const DB_REGINFO* reg, VYRWCHAR* out) {
  if (!inst || !reg || !out) return QO_INVALID_POINTER;
  // Emptied before the hook is asked, so the failures that follow leave an empty name rather than
  // an old one.
  out[0] = 0;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.archive_find_hook) return QO_OPERATION_NOT_AVAILABLE;
  // The hook is asked by qualified name: database.owner.table when the registration has a
  // database, otherwise owner.table.
  U table = reg->database_name[0] ? U(reg->database_name) + u"." + reg->owner + u"." + reg->table_name
                                  : U(reg->owner) + u"." + reg->table_name;
  DB_ARCHIVE_INFO info{};
  if (int rc = h.archive_find_hook(h.server_context, table.c_str(), 0, &info)) return rc;
  // The scan is bounded by the array length, so a history name that fills the array without a
  // terminator is still read within it.
  size_t n = 0;
  while (n < DB_ARCHIVE_TABLE_LEN && info.history_table_name[n]) ++n;
  return put(out, U(info.history_table_name, n));
}

int db_make_logfiles_table_name(DB_INSTANCE*, const VYRWCHAR* owner, VYRWCHAR* out) {
  return put(out, str(owner) + u".vyr_logfiles");
}

static int32_t vyr_id_of(DB_INSTANCE* inst) { return inst ? inst->vyr_id : -1; }

// The letter t sets the temporary table apart: instance id 5 gives vyr_session_t5 when temporary
// is set and vyr_session5 when it is not.
int db_make_session_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner, int temporary, VYRWCHAR* out) {
  return put(
      out, prefix(owner) + (temporary ? u"vyr_session_t" : u"vyr_session") + vyr::common::db_decimal(vyr_id_of(inst)));
}

// The underscore between the two numbers keeps the names distinct: id 1 with table 23 gives
// vyr_logdata1_23, while id 12 with table 3 gives vyr_logdata12_3. Without an instance the table
// number is 0.
int db_make_logdata_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner, int temporary, VYRWCHAR* out) {
  int32_t number = inst ? inst->open.logdata_table_number : 0;
  return put(out, prefix(owner) + (temporary ? u"vyr_logdata_t" : u"vyr_logdata") +
                      vyr::common::db_decimal(vyr_id_of(inst)) + u"_" + vyr::common::db_decimal(number));
}

int db_make_keyset_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner, VYRWCHAR* out) {
  return put(out, prefix(owner) + u"keyset_" + vyr::common::db_decimal(vyr_id_of(inst)));
}

// The process id keeps processes on one machine apart and the instance id separates connections:
// process 4321 with id 7 on database gis gives vyr_4321_7_gis.
int db_make_temp_table_name(DB_INSTANCE* inst, VYRWCHAR* out) {
  U database = inst ? U(inst->open.db_name) : U();
  return put(out, u"vyr_" + vyr::common::db_decimal(getpid()) + u"_" + vyr::common::db_decimal(vyr_id_of(inst)) + u"_" +
                      database);
}

int db_make_trace_session_table_name(DB_INSTANCE*, const VYRWCHAR* owner, VYRWCHAR* out) {
  return put(out, prefix(owner) + u"wendal_trace_session");
}
int db_make_sql_trace_table_name(DB_INSTANCE*, const VYRWCHAR* owner, VYRWCHAR* out) {
  return put(out, prefix(owner) + u"wendal_sql_trace");
}
int db_make_xml_doc_table_name(int64_t id, const VYRWCHAR* owner, VYRWCHAR* out) {
  return put(out, prefix(owner) + u"vyr_xml_doc" + vyr::common::db_decimal(id));
}
int db_make_xml_idx_table_name(int64_t id, const VYRWCHAR* owner, VYRWCHAR* out) {
  return put(out, prefix(owner) + u"vyr_xml_idx" + vyr::common::db_decimal(id));
}

int db_make_sequence_name(const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                          VYRWCHAR* out) {
  U t = str(table), c = str(column);
  // The 5 stands for "_" and "_seq". A table of 50 and a column of 20 characters would make 75, so
  // the table is cut to 58 - 20 = 38 and the name becomes 38 + 1 + 20 + 4 = 63. The owner prefix
  // is not counted, since the server's limit applies to each identifier by itself.
  if (t.size() + c.size() + 5 >= 64) {
    // Cut the table so the name itself keeps to 63 characters; a column that leaves no
    // room for any of the table is refused.
    if (c.size() >= 58) {
      if (out) out[0] = 0;
      return QO_INVALID_NAME;
    }
    t.resize(58 - c.size());
  }
  return put(out, prefix(owner) + t + u"_" + c + u"_seq");
}

// Works the name out from the catalog ids: a table with oid 16400 and column number 3 gives
// SIDX_16400_3. The query reads pg_attribute and pg_class, not pg_index, so a result of 0 does not
// prove that the index exists.
int db_get_spatial_index_name(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, VYRWCHAR* out) {
  if (!out) return QO_OUT_OF_MEMORY;
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  DBCursor cur;
  const PgParamDef defs[4] = {{PG_CT_STRING, 32}, {PG_CT_STRING, 160}, {PG_CT_STRING, 32}, {PG_CT_STRING, 32}};
  int rc = cur.prepareParams(
      inst, nullptr,
      u"Select 'SIDX_' || a.attrelid::varchar || '_' || a.attnum::varchar \n From pg_attribute a, pg_class c \n"
      u" Where a.attrelid = c.oid and a.attname = lower($1) and c.relname = lower($2) \n"
      u"       and c.relowner in (Select oid from pg_roles  where rolname = lower($3)) \n"
      u"       and c.relnamespace IN (Select oid from pg_namespace where nspname = lower($4))",
      4, defs);
  if (rc == 0) rc = cur.setWString(1, 0, column ? column : u"");
  if (rc == 0) rc = cur.setWString(2, 0, table ? table : u"");
  // The owner is bound twice: $3 must match the role that owns the table and $4 the schema it lies
  // in, so a table is found only in a schema named after its owner.
  if (rc == 0) rc = cur.setWString(3, 0, owner ? owner : u"");
  if (rc == 0) rc = cur.setWString(4, 0, owner ? owner : u"");
  if (rc == 0) rc = cur.executeRowset(100);
  // No row means that the table, column, owner and schema did not match together; a missing column
  // is therefore also reported as QO_TABLE_NOEXIST.
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  if (cur.getRowCount() > 1) return QO_COLUMN_NOEXIST;
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  int ind = 0;
  if ((rc = cur.getWString(1, &ind, name, PG_OBJECT_NAME_LEN)) != 0) return rc;
  if (ind) {
    out[0] = 0;
    return QO_TABLE_NOEXIST;
  }
  // The output needs room for 64 characters including the terminator. A longer name is refused,
  // because a cut one would name a different index.
  if (wlen(name) >= 64) return QO_NAME_TOO_LONG;
  wcopy(out, 64, name);
  return 0;
}

// ---- splitting ------------------------------------------------------------------

int db_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                        VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table) {
  // The database buffer is optional, while owner and table are required. All are emptied before
  // parsing, but a later refusal can leave earlier parts filled, so they are to be used only after
  // a result of 0.
  if (database) database[0] = 0;
  if (!owner || !table) return QO_INVALID_POINTER;
  owner[0] = table[0] = 0;
  U db, own, tab;
  split_table(str(name), default_owner, &db, &own, &tab);
  int rc = put_part(inst, owner, PG_OWNER_PART_LEN, own);
  if (rc == 0) rc = put_part(inst, table, PG_TABLE_PART_LEN, tab);
  if (rc == 0 && database) rc = put_part(inst, database, PG_DB_PART_LEN, db);
  // Comes last so that it sees whether the text had its own database. GIS.Roads gives owner gis,
  // table roads and the current database.
  if (rc == 0) rc = current_database_part(inst, database);
  return rc;
}

int db_parse_column_name(DB_INSTANCE* inst, const VYRWCHAR* text, const VYRWCHAR* default_owner,
                         VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column,
                         int column_cap) {
  if (database) database[0] = 0;
  if (!owner || !table || !column || column_cap <= 0) return QO_INVALID_POINTER;
  owner[0] = table[0] = column[0] = 0;
  U s = str(text);
  // A parenthesis anywhere makes the whole text the column, lower-cased, because dots inside a
  // call do not separate the parts of one name. Table, owner and database stay empty on this path.
  if (s.find(u'(') != U::npos)  // an expression is its own column
    return put_part(inst, column, size_t(column_cap), s);
  U db, own, tab, col;
  size_t dot = last_unquoted_dot(s, s.size());
  if (dot == U::npos) {
    col = s;  // a bare column: no table, no default owner
  } else {
    col = s.substr(dot + 1);
    // The column is taken off first and the rest is split like a table name, so roads.len gets the
    // default owner and db.gis.roads.len fills all four parts.
    split_table(s.substr(0, dot), default_owner, &db, &own, &tab);
  }
  int rc = put_part(inst, column, size_t(column_cap), col);
  if (rc == 0) rc = put_part(inst, table, PG_TABLE_PART_LEN, tab);
  if (rc == 0) rc = put_part(inst, owner, PG_OWNER_PART_LEN, own);
  if (rc == 0 && database) rc = put_part(inst, database, PG_DB_PART_LEN, db);
  if (rc == 0) rc = current_database_part(inst, database);
  return rc;
}

int db_parse_column_name_with_owner(DB_INSTANCE* inst, const VYRWCHAR* text, const VYRWCHAR* default_owner,
                                    VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column) {
  return db_parse_column_name(inst, text, default_owner, database, owner, table, column, PG_COLUMN_PART_LEN);
}

int db_parse_column_with_aggregate(DB_INSTANCE* inst, const VYRWCHAR* text, const VYRWCHAR* default_owner,
                                   VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column,
                                   VYRWCHAR* function) {
  if (function) function[0] = 0;
  U s = str(text);
  size_t open = s.find(u'(');
  // Needs an opening parenthesis and a closing one at the very end. Something like sum(x) + 1 is
  // no aggregate here and goes to the plain parser, which keeps it whole as an expression.
  if (!s.empty() && s.back() == u')' && open != U::npos) {
    if (function) {
      U f = s.substr(0, open);
      if (f.size() >= PG_COLUMN_PART_LEN) return QO_INVALID_NAME;
      // The function name keeps its case, unlike the other parts. Its buffer needs
      // PG_COLUMN_PART_LEN characters.
      std::memcpy(function, f.c_str(), (f.size() + 1) * sizeof(VYRWCHAR));
    }
    // The 2 takes off both parentheses: SUM(gis.roads.len) has 18 characters and opens at 3, so 18
    // - 3 - 2 = 13 characters remain, gis.roads.len. For ROUND(SUM(x)) the inner SUM(x) still has
    // a parenthesis and becomes the column as it stands.
    U inner = s.substr(open + 1, s.size() - open - 2);
    return db_parse_column_name(inst, inner.c_str(), default_owner, database, owner, table, column,
                                PG_COLUMN_PART_LEN);
  }
  return db_parse_column_name(inst, s.c_str(), default_owner, database, owner, table, column,
                              PG_COLUMN_PART_LEN);
}

// Returns 1 when an alias was found, 0 when there was none and a negative code on failure.
int db_parse_column_alias(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                          VYRWCHAR* table, VYRWCHAR* column) {
  U s = str(text);
  size_t as = db_find_nocase(s, u" AS ");
  if (as == U::npos) {
    int rc = DB_column_parse_name(inst, s.c_str(), database, owner, table, column);
    // A positive result of the parse is turned into 0, so that it cannot be mistaken for the 1
    // that reports an alias.
    return rc < 0 ? rc : 0;
  }
  U before = s.substr(0, as);
  int rc = DB_column_parse_name(inst, before.c_str(), database, owner, table, column);
  if (rc < 0) return rc;
  size_t k = as + 4;
  while (k < s.size() && (s[k] == u' ' || s[k] == u'\t')) ++k;
  // Overwrites the column the parse has just written, so with an alias the caller gets the alias
  // as the column, while database, owner and table still come from the text before " AS ".
  rc = put_part(inst, column, PG_OWNER_PART_LEN, s.substr(k));
  return rc < 0 ? rc : 1;
}

int db_equal_table_names(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* database,
                         const VYRWCHAR* owner, const VYRWCHAR* table) {
  VYRWCHAR d[PG_DB_PART_LEN], o[PG_OWNER_PART_LEN], t[PG_TABLE_PART_LEN];
  // A name without an owner is taken to belong to the current user. A name that cannot be parsed
  // counts as not equal, so 0 does not tell the two cases apart.
  U user = current_user(inst);
  if (db_parse_table_name(inst, name, user.c_str(), d, o, t) != 0) return 0;
  return same(inst, d, database) && same(inst, o, owner) && same(inst, t, table) ? 1 : 0;
}

int db_equal_column_names(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                          const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table,
                          const VYRWCHAR* column) {
  VYRWCHAR d[PG_DB_PART_LEN], o[PG_OWNER_PART_LEN], t[PG_TABLE_PART_LEN], c[PG_COLUMN_PART_LEN];
  if (db_parse_column_name(inst, name, default_owner, d, o, t, c, PG_COLUMN_PART_LEN) != 0) return 0;
  if (!same(inst, c, column)) return 0;
  // A bare column matches on its own name, whatever table it is compared with. Owner and table are
  // checked once the text names a table, and the database only if one is known.
  if (!t[0]) return 1;
  if (!same(inst, t, table) || !same(inst, o, owner)) return 0;
  return (!d[0] || same(inst, d, database)) ? 1 : 0;
}

// ---- small text operations ---------------------------------------------------------

size_t db_find_nocase(const std::u16string& text, const char16_t* word) {
  U w(word ? word : u"");
  // Written as a sum because the sizes are unsigned: text.size() - w.size() would wrap round for a
  // word longer than the text. An empty or null word is found at 0, even in empty text.
  for (size_t i = 0; i + w.size() <= text.size(); ++i) {
    size_t k = 0;
    for (; k < w.size(); ++k) {
      char16_t c = text[i + k], d = w[k];
      // Folds the ASCII letters alone, so other letters must match exactly. That is enough for
      // keywords such as " AS ".
      if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
      if (d >= u'a' && d <= u'z') d = char16_t(d - 32);
      if (c != d) break;
    }
    if (k == w.size()) return i;
  }
  return U::npos;
}

// Works in place, hence memmove for the overlapping ranges. The caller must pass a name with its
// closing quote, as the last character is dropped whatever it is. For "ab" with its quotes n is 4
// and the end goes to position 2; a lone quote becomes an empty name.
void db_unquote_name(VYRWCHAR* name) {
  if (!name || name[0] != u'"') return;
  size_t n = wlen(name);
  // Drop the first and the last character.
  std::memmove(name, name + 1, (n - 1) * sizeof(VYRWCHAR));
  name[n >= 2 ? n - 2 : 0] = 0;
}

// Doubles single quotes for use inside an SQL literal: O'Hara becomes O''Hara. The surrounding
// quotes are left to the caller, and null gives an empty string.
std::u16string db_escape_quotes(const VYRWCHAR* text) {
  U out;
  for (const VYRWCHAR* p = text; p && *p; ++p) {
    out += *p;
    if (*p == u'\'') out += u'\'';
  }
  return out;
}

// Accepts ASCII letters, digits, _ $ @ # and everything above 0x7F, so accented and non-Latin
// names pass. A qualified name is refused: the name must be the table alone.
int db_check_table_name(DB_INSTANCE*, const VYRWCHAR* name) {
  if (!name || !*name) return QO_INVALID_LAYER_NAME;
  bool dotted = false;
  for (const VYRWCHAR* p = name; *p; ++p) {
    VYRWCHAR c = *p;
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
              c == u'$' || c == u'@' || c == u'#' || c == u'.' || c > 0x7F;
    if (!ok) return QO_INVALID_NAME;
    if (c == u'.') dotted = true;
  }
  return dotted ? QO_INVALID_NAME : 0;
}

bool db_is_plain_column(const VYRWCHAR* column) {
  U s = str(column);
  if (s.find(u'(') != U::npos || s.find(u')') != U::npos) return false;
  // An operator counts only with blanks on both sides, so a name that contains a hyphen or a slash
  // still passes as a plain column.
  for (const char16_t* op : {u" + ", u" - ", u" / ", u" * ", u" ** ", u" LN ", u" ln ", u" WD ", u" wd "})
    if (s.find(op) != U::npos) return false;
  return true;
}

// Takes one term off the condition per call and moves the cursor on. From POP > 5 AND X = 1 it
// gives first POP and rest "> 5", with the cursor at X. The cursor points into the caller's text,
// which must outlive it.
int db_split_condition(const VYRWCHAR** cursor, std::u16string* first, std::u16string* rest) {
  if (!cursor || !first || !rest) return QO_INVALID_POINTER;
  first->clear();
  rest->clear();
  const VYRWCHAR* p = *cursor ? *cursor : u"";
  while (*p == u' ' || *p == u'\t') ++p;
  U s(p);
  size_t best = U::npos;
  for (const char16_t* op : {u" AND ", u" and ", u" OR ", u" or ", u" XOR ", u" xor "}) {
    size_t at = s.find(op);
    // npos is the largest size_t, so an operator that is absent never wins and best ends up at the
    // leftmost one. Operators are known in all upper or all lower case.
    if (at < best) best = at;
  }
  U term;
  if (best == U::npos) {
    term = s;
    *cursor = p + s.size();
  } else {
    // The term ends where the operator starts; the cursor moves past the operator's
    // word and the blanks after it.
    size_t next = best + 1;
    while (next < s.size() && s[next] != u' ') ++next;
    while (next < s.size() && (s[next] == u' ' || s[next] == u'\t')) ++next;
    term = s.substr(0, best);
    *cursor = p + next;
  }
  size_t blank = term.find(u' ');
  // A term without a blank cannot be split. That includes the empty term at the end of the text,
  // which is how repeated calls come to a stop. The cursor has already moved by then.
  if (blank == U::npos) return QO_NOTHING_TO_DESCRIBE;
  *first = term.substr(0, blank);
  *rest = term.substr(blank + 1);
  return 0;
}

std::u16string db_layer_spatial_index_name(int32_t layer_id) {
  return from_utf8("a" + std::to_string(layer_id) + "_ix1");
}

std::u16string db_layer_adds_spatial_index_name(int32_t layer_id) {
  // The base has at most 16 characters ("a", up to 11 for the number, "_ix1"), so the cut at 28
  // never applies: layer 12 gives a12_ix1_a.
  std::u16string base = db_layer_spatial_index_name(layer_id);
  VYRWCHAR out[PG_OBJECT_NAME_LEN] = {};
  db_make_adds_index_name(base.c_str(), out);
  return out;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// Joins the parts as they are, without changing their case, so it is not the exact reverse of
// db_parse_table_name(). A null or empty database is left out together with its dot.
int DB_table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out) {
  return put(out, (database && *database ? str(database) + u"." : U()) + str(owner) + u"." + str(table));
}

}  // extern "C"
