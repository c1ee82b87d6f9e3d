// Fake layer exports: each logs its call and answers the setting of its name.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <vyr/backend_api.h>
#include <vyr/backend/statistics.h>
#include <vyr/common/layer_cache.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/reginfo.h>

#include "fake_internal.h"

using fakebe::inst_answer;
using fakebe::num;

// The layer facts of the DBMS played (declared beside the other exports, C linkage).
extern "C" void fake_layer_facts(DB_SERVER_FACTS* f) {
  // Reads dbms_id from the record it fills, so the caller must set that first. Fields a case does
  // not name keep what the caller put there, and a DBMS without a case, such as Informix, leaves
  // the record unchanged.
  switch (f->dbms_id) {
    case VYR_DBMS_ORACLE:
      f->layer_dbms_index_kind = -2;
      f->layer_dbms_index_storage = 0x8800000;
      f->layer_unindexed_grid_kept = 1;
      f->layer_user_table_alter = DB_LAYER_ALTER_BINARY_ONLY | DB_LAYER_ALTER_AFTER_REGISTER;
      f->layer_high_precision_forced = DB_LAYER_HIGH_STGEOM | DB_LAYER_HIGH_DBMS_TYPES;
      f->layer_binary_grid_from_extent = 1;
      break;
    case VYR_DBMS_SQLSERVER:
      f->layer_dbms_index_kind = -6;
      f->layer_dbms_index_storage = 0x8008000;
      // Same mask as the index storage above. DB_layer_create_tables tests a table's eflags for
      // these same two bits.
      f->layer_registration_reread_storage = 0x8008000;
      f->layer_unindexed_grid_kept = 1;
      f->layer_user_table_alter = DB_LAYER_ALTER_BEFORE_COMMIT;
      f->layer_high_precision_forced = DB_LAYER_HIGH_DBMS_TYPES;
      break;
    case VYR_DBMS_DB2:
    case VYR_DBMS_DB2ZOS:
      f->layer_unindexed_grid_kept = 1;
      f->layer_user_table_alter = DB_LAYER_ALTER_BEFORE_COMMIT;
      f->layer_high_precision_forced = DB_LAYER_HIGH_DBMS_TYPES;
      f->layer_shape_kinds_fixed = 1;
      f->layer_registration_touched = 1;
      break;
    case VYR_DBMS_POSTGRESQL:
      f->layer_dbms_index_kind = -2;
      f->layer_user_table_alter = DB_LAYER_ALTER_AFTER_REGISTER;
      f->layer_high_precision_forced = DB_LAYER_HIGH_STGEOM | DB_LAYER_HIGH_DBMS_TYPES;
      break;
    default:
      break;
  }
}

namespace {

// Shared body of the exports that log an id: the entry reads, for example, "DB_layer_truncate 7".
// It takes the programmed result exactly once, since a queued answer is used up by being read, and
// passes that same code to the extended error and to the caller.
int id_answer(DB_INSTANCE* i, const char* fn, int64_t id) {
  fakebe::record(std::string(fn) + " " + std::to_string(id));
  int rc = fakebe::result(fn);
  fakebe::fail_xerr(i, rc);
  return rc;
}

}  // namespace

extern "C" {

VYR_EXPORT int DB_layer_verify_table(DB_INSTANCE* i, QO_LAYER*, DB_REGINFO* r) {
  // Written before the result is asked for, so a call programmed to fail changes the caller's
  // record too.
  if (r) r->registration_id = static_cast<int32_t>(num("verify_registration_id", 0));
  return inst_answer("DB_layer_verify_table", i);
}
VYR_EXPORT int DB_layer_verify(DB_INSTANCE* i, QO_LAYER*) { return inst_answer("DB_layer_verify", i); }
VYR_EXPORT int DB_layer_verify_spatial_index_parameters(QO_LAYER*) {
  // There is no instance parameter, hence answer and not inst_answer: a failure here is a bare
  // code without an extended error.
  return fakebe::answer("DB_layer_verify_spatial_index_parameters");
}
// "create_tables_rowid_column" names the row-id column the storage gives a registered
// table in the DBMS's own types: it writes the registry row itself, as SQL Server's does.
VYR_EXPORT int DB_layer_create_tables(DB_INSTANCE* i, int32_t id, const VYRWCHAR* table, int32_t eflags) {
  int rc = id_answer(i, "DB_layer_create_tables", id);
  // The registry is touched only after a programmed success, with a table name given and the
  // setting present. Either bit of the mask is enough: eflags of 0x8000 alone passes.
  if (rc != 0 || !table || !(eflags & 0x8008000) || !fakebe::has("create_tables_rowid_column")) return rc;
  // Held until the function returns, so the search and the change to a row are one step for other
  // users of the registry.
  std::lock_guard<std::recursive_mutex> lock(fakebe::registry_mutex());
  for (auto& row : fakebe::registry()) {
    // Compares the table name alone, not the owner, and the loop does not stop at a match: every
    // row with that name gets the column.
    if (MUB_wstrcasecmp(row.second.table_name, table) != 0) continue;
    vyr::core::wcopy_fit(row.second.rowid_column, DB_REGINFO_NAME_LEN,
                         vyr::core::widen(fakebe::text("create_tables_rowid_column")).c_str());
    // Or-ed in so that the flags the row already has survive.
    row.second.object_flags |= DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  }
  return rc;
}
VYR_EXPORT int DB_layer_drop_tables(DB_INSTANCE* i, int32_t id) { return id_answer(i, "DB_layer_drop_tables", id); }
VYR_EXPORT int DB_layer_grant_vyr_privileges(DB_INSTANCE*, const QO_LAYER* l, int32_t grant) {
  fakebe::record("DB_layer_grant_vyr_privileges " + std::to_string(l->layer_id) + " " + std::to_string(grant));
  // Only a grant has a programmable result. With grant 0 the call is logged but answers 0 and
  // leaves any queued answer for a later call.
  return grant ? fakebe::result("DB_layer_grant_vyr_privileges") : 0;
}
// "alter_rowid_column" names the row-id column the alteration sets up on a registered
// table: it writes the registry row itself, as a back-end that makes the column does, and
// reports the row into the caller's record.
VYR_EXPORT int DB_layer_alter_user_table(DB_INSTANCE* i, QO_LAYER* l, DB_REGINFO* r) {
  int rc = id_answer(i, "DB_layer_alter_user_table", l->layer_id);
  // A table that is not registered has no positive registration id and therefore no row to change;
  // the alteration still counts as done.
  if (rc != 0 || !r || r->registration_id <= 0 || !fakebe::has("alter_rowid_column")) return rc;
  std::lock_guard<std::recursive_mutex> lock(fakebe::registry_mutex());
  auto row = fakebe::registry().find(r->registration_id);
  // An id the registry does not know is no error: the caller gets 0 and its record stays as it
  // was.
  if (row == fakebe::registry().end()) return rc;
  // The row is changed first and then copied whole into the caller's record, so both agree and
  // whatever else the caller had in that record is replaced.
  vyr::core::wcopy_fit(row->second.rowid_column, DB_REGINFO_NAME_LEN,
                       vyr::core::widen(fakebe::text("alter_rowid_column")).c_str());
  row->second.object_flags |= DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  *r = row->second;
  return rc;
}
VYR_EXPORT int DB_layer_register_spatial_table(DB_INSTANCE* i, QO_LAYER* l, DB_REGINFO*) {
  // The registration record is ignored: unlike DB_layer_alter_user_table, this writes nothing to
  // the registry.
  return id_answer(i, "DB_layer_register_spatial_table", l->layer_id);
}
VYR_EXPORT int DB_layer_alter_spix_table(DB_INSTANCE* i, const QO_LAYER* l) {
  return id_answer(i, "DB_layer_alter_spix_table", l->layer_id);
}
VYR_EXPORT int DB_layer_delete_feat_by_entity(DB_INSTANCE* i, int32_t id, int32_t kinds) {
  // Leaves two log entries, this one with the id and kinds and then the bare function name from
  // inst_answer. A test that counts or compares entries must expect both.
  fakebe::record("DB_layer_delete_feat_by_entity " + std::to_string(id) + " " + std::to_string(kinds));
  return inst_answer("DB_layer_delete_feat_by_entity", i);
}
VYR_EXPORT int DB_layer_enable_spix_indices(DB_INSTANCE* i, int32_t id) {
  return id_answer(i, "DB_layer_enable_spix_indices", id);
}
VYR_EXPORT int DB_layer_add_anno_column(DB_INSTANCE* i, int32_t id) { return id_answer(i, "DB_layer_add_anno_column", id); }
VYR_EXPORT int DB_layer_delete_anno_column(DB_INSTANCE* i, int32_t id) {
  return id_answer(i, "DB_layer_delete_anno_column", id);
}
VYR_EXPORT int DB_stgeom_create_index(DB_INSTANCE* i, const QO_LAYER* l) {
  return id_answer(i, "DB_stgeom_create_index", l->layer_id);
}
VYR_EXPORT int DB_sqltype_create_index(DB_INSTANCE* i, const QO_LAYER* l) {
  return id_answer(i, "DB_sqltype_create_index", l->layer_id);
}
VYR_EXPORT int DB_layer_delete_sqltype_metadata(DB_INSTANCE* i, const QO_LAYER* l) {
  return id_answer(i, "DB_layer_delete_sqltype_metadata", l->layer_id);
}
VYR_EXPORT int DB_layer_drop_views(DB_INSTANCE* i, int32_t id) { return id_answer(i, "DB_layer_drop_views", id); }
VYR_EXPORT int DB_layer_get_max_fid(DB_INSTANCE* i, int32_t id, int64_t* max_fid) {
  *max_fid = num("max_fid", 0);
  // max_fid has already been set by now, so the caller sees the setting's value even when the
  // answer is a failure.
  return id_answer(i, "DB_layer_get_max_fid", id);
}
VYR_EXPORT int DB_layer_truncate(DB_INSTANCE* i, int32_t id, DB_REGINFO*) { return id_answer(i, "DB_layer_truncate", id); }
VYR_EXPORT int DB_layer_null_spatial_column(DB_INSTANCE* i, const QO_LAYER* l, const DB_REGINFO*, const VYRWCHAR*) {
  // Only the layer id reaches the log; the registration record and the string are not recorded, so
  // a test cannot check them there.
  return id_answer(i, "DB_layer_null_spatial_column", l->layer_id);
}
VYR_EXPORT int DB_layer_drop_user_trigger(DB_INSTANCE* i, int32_t id) {
  return id_answer(i, "DB_layer_drop_user_trigger", id);
}
VYR_EXPORT int DB_layer_create_user_trigger(DB_INSTANCE* i, const QO_LAYER* l) {
  return id_answer(i, "DB_layer_create_user_trigger", l->layer_id);
}
VYR_EXPORT int DB_layer_disable_attr_indices(DB_INSTANCE* i, int32_t id) {
  return id_answer(i, "DB_layer_disable_attr_indices", id);
}
VYR_EXPORT int DB_layer_enable_attr_indices(DB_INSTANCE* i, const QO_LAYER* l) {
  return id_answer(i, "DB_layer_enable_attr_indices", l->layer_id);
}
VYR_EXPORT int DB_layer_disable_adds_indices(DB_INSTANCE* i, int32_t id, int64_t) {
  // The 64-bit argument is dropped here and in DB_layer_enable_adds_indices, so the log cannot
  // tell calls apart that differ only in it.
  return id_answer(i, "DB_layer_disable_adds_indices", id);
}
VYR_EXPORT int DB_layer_enable_adds_indices(DB_INSTANCE* i, const QO_LAYER* l, int64_t) {
  return id_answer(i, "DB_layer_enable_adds_indices", l->layer_id);
}
// "view_layers" lists base:view pairs ("1:2,2:3").
VYR_EXPORT int DB_view_layer_get_ids(DB_INSTANCE* i, int32_t base, int32_t* count, int32_t** ids) {
  *count = 0;
  *ids = nullptr;
  // Count and pointer are cleared before this, so a failure hands back an empty list and not stale
  // values.
  int rc = id_answer(i, "DB_view_layer_get_ids", base);
  if (rc != 0) return rc;
  std::string pairs = fakebe::text("view_layers");
  int32_t found[64];
  int32_t n = 0;
  // With "1:2,1:5,2:3" and base 1 the loop collects 2 and 5 and skips 3. It stops after 64
  // matches, the size of the buffer.
  for (size_t pos = 0; pos < pairs.size() && n < 64;) {
    // atoi stops at the first character that is not a digit, so the colon ends the base id and the
    // comma ends the view id.
    int32_t b = std::atoi(pairs.c_str() + pos);
    size_t colon = pairs.find(':', pos);
    if (colon == std::string::npos) break;
    int32_t v = std::atoi(pairs.c_str() + colon + 1);
    if (b == base) found[n++] = v;
    size_t comma = pairs.find(',', colon);
    pos = comma == std::string::npos ? pairs.size() : comma + 1;
  }
  // No views is a success with count 0 and a null pointer; nothing is allocated.
  if (n == 0) return 0;
  *ids = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(n)));
  // The array comes from malloc and no pointer to it is kept here, so it belongs to the caller.
  std::memcpy(*ids, found, sizeof(int32_t) * size_t(n));
  *count = n;
  return 0;
}
VYR_EXPORT int DB_layer_discover_spatial_tables(DB_INSTANCE* i, QO_LAYER* layers, KxCoordRef**, char**,
                                                int32_t* count) {
  int32_t found = static_cast<int32_t>(num("discovered", 0));
  // On entry *count is the room in the caller's array, on return the number filled. With
  // "discovered" at 5 and room for 3, three layers are written and 3 is reported.
  if (found > *count) found = *count;
  for (int32_t k = 0; k < found; ++k) {
    // The coordref pointer comes from the caller, and clearing the record would lose it; it is
    // saved here and put back after the memset.
    KxCoordRef* ref = layers[k].coordref;
    std::memset(&layers[k], 0, sizeof layers[k]);
    layers[k].coordref = ref;
    fakebe::set_wide(layers[k].table_name, QO_LAYER_TABLE_LEN, "found" + std::to_string(k));
    fakebe::set_wide(layers[k].spatial_column, QO_LAYER_NAME_LEN, "shape");
    fakebe::set_wide(layers[k].owner, QO_LAYER_NAME_LEN, fakebe::text("discovered_owner", "gis"));
    layers[k].eflags = 0x8000000 | 0x20 | 0x80;
    layers[k].minx = layers[k].miny = 1;
  }
  *count = found;
  // Asked for last, so layers and count are filled in even when the programmed result is a
  // failure.
  return inst_answer("DB_layer_discover_spatial_tables", i);
}
VYR_EXPORT int DB_layer_get_stats(DB_INSTANCE* i, int32_t id, DB_LAYER_STATS* s) {
  s->layer_id = id;
  // The record is not cleared first: fields other than the four set here keep the caller's values.
  s->total_count = num("stats_total", 3);
  s->simple_line_count = num("stats_simple_lines", 0);
  s->stats_date = num("stats_date", 0);
  return id_answer(i, "DB_layer_get_stats", id);
}
// The statistics are read on the instance's connection: without one, an invalid pointer.
VYR_EXPORT int DB_layer_sp_stats(DB_INSTANCE* i, QO_LAYER* l, void* out) {
  auto* s = static_cast<QO_SI_STATS*>(out);
  std::memset(s, 0, sizeof *s);
  // Logged before the instance is checked, so a call without a connection still shows in the log.
  // That early return gives a cleared record and uses up no queued answer.
  fakebe::record("DB_layer_sp_stats " + std::to_string(l->layer_id));
  if (!i) return QO_INVALID_POINTER;
  s->levels = 1;
  s->level[0][0] = num("si_features", 4);
  return fakebe::result("DB_layer_sp_stats");
}
// The grid-index exports reach the connection through their stream, as a back-end's do:
// without one they answer an invalid pointer.
VYR_EXPORT int DB_layer_calculate_grid_sizes(DB_STREAM* s, QO_LAYER*, double* g1, double* g2, double* g3) {
  fakebe::record("DB_layer_calculate_grid_sizes");
  *g1 = *g2 = *g3 = 0;
  // By now the call is logged and all three sizes are 0, so a call without a stream leaves defined
  // values. With one, only the first size gets a value, 100 unless "grid1" says otherwise.
  if (!s) return QO_INVALID_POINTER;
  *g1 = static_cast<double>(num("grid1", 100));
  return fakebe::result("DB_layer_calculate_grid_sizes");
}
VYR_EXPORT int DB_layer_generate_spix(DB_STREAM* s, QO_LAYER* l) {
  fakebe::record("DB_layer_generate_spix " + std::to_string(l->layer_id));
  if (!s) return QO_INVALID_POINTER;
  return fakebe::result("DB_layer_generate_spix");
}

}  // extern "C"

extern "C" {
// "layer_count" rows; "layer_rows" lists the tables DB_layer_first/next hand out (a row
// named "hidden" answers -25).
VYR_EXPORT int DB_instance_get_layer_count(DB_INSTANCE* i, int64_t* count) {
  *count = num("layer_count", 0);
  // The count has its own setting and is not derived from "layer_rows"; a test that needs the two
  // to agree sets both.
  return inst_answer("DB_instance_get_layer_count", i);
}
VYR_EXPORT int DB_trans_def_rollback(DB_INSTANCE* i) { return inst_answer("DB_trans_def_rollback", i); }
}

extern "C" {
// The layer by id is the layer the name lookup hands out.
VYR_EXPORT int DB_layer_get_info(DB_INSTANCE* i, DB_STREAM*, int32_t id, QO_LAYER** out) {
  fakebe::record("DB_layer_get_info " + std::to_string(id));
  if (int rc = fakebe::result("DB_layer_get_info")) {
    inst_answer("DB_layer_get_info", i);
    return rc;
  }
  int rc = DB_layer_get_info_by_table_name(i, nullptr, u"", nullptr, nullptr, out);
  // Overwrites the id in the record the name lookup handed out, so the answer carries the id asked
  // for. Done only after success, when there is a record to write to.
  if (rc == 0) (*out)->layer_id = id;
  return rc;
}
VYR_EXPORT int DB_layer_view_get_info(DB_INSTANCE* i, DB_STREAM*, int32_t id, QO_LAYER* out) {
  out->layer_id = id;
  return id_answer(i, "DB_layer_view_get_info", id);
}
}

namespace {
// Index of the next name in "layer_rows". DB_layer_first resets it and DB_layer_next goes on from
// it. It is kept per thread and not per instance, so two listings interleaved on one thread would
// share it.
thread_local size_t g_row = 0;
// Hands out the row at the cursor. With "roads,hidden,parcels" three calls give roads with id 1, a
// permission error, and parcels with id 3; a fourth finds no more rows. The setting is split anew
// on each call, so changing it in mid-listing changes what the cursor points at.
int layer_row(DB_INSTANCE* i, QO_LAYER* out) {
  std::string rows = fakebe::text("layer_rows");
  std::vector<std::string> names;
  // An empty setting gives no names, and a trailing comma adds none.
  for (size_t pos = 0; pos < rows.size();) {
    size_t comma = rows.find(',', pos);
    names.push_back(rows.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    pos = comma == std::string::npos ? rows.size() : comma + 1;
  }
  // The cursor stays put at the end, so further calls repeat this answer, and none of them is
  // logged.
  if (g_row >= names.size()) return QO_NO_MORE_ROWS;
  // Moves on before the row is judged, so after a hidden or broken row the next call reaches the
  // one behind it and does not meet the same row again.
  const std::string name = names[g_row++];
  fakebe::record("layer row " + name);
  if (name == "hidden") return QO_NO_PERMISSIONS;
  if (name == "broken") return inst_answer("layer_row_broken", i);
  // As in the discovery above, the caller's coordref must survive the clearing of the record.
  KxCoordRef* ref = out->coordref;
  std::memset(out, 0, sizeof *out);
  out->coordref = ref;
  // The cursor has already moved, so ids are positions counted from 1, refused rows included.
  out->layer_id = static_cast<int32_t>(g_row);
  out->minimum_id = num("row_minimum_id", 1);
  fakebe::set_wide(out->table_name, QO_LAYER_TABLE_LEN, name);
  fakebe::set_wide(out->owner, QO_LAYER_NAME_LEN, "gis");
  fakebe::set_wide(out->spatial_column, QO_LAYER_NAME_LEN, "shape");
  return 0;
}
}  // namespace

extern "C" {
// "layer_rows": the tables listed in order; "hidden" answers -25, "broken" the setting
// layer_row_broken.
VYR_EXPORT int DB_layer_first(DB_INSTANCE* i, QO_LAYER* out) {
  g_row = 0;
  return layer_row(i, out);
}
VYR_EXPORT int DB_layer_next(DB_INSTANCE* i, QO_LAYER* out) { return layer_row(i, out); }
}

extern "C" {
// A registered table's raster column: id 9 on the table asked, its storage kind from
// "raster_storage", its owner "raster_owner" (none by default);
// "DB_rastercolumn_get_info_by_name" fails the lookup.
VYR_EXPORT int DB_rastercolumn_get_info_by_name(DB_INSTANCE* i, DB_STREAM*, const VYRWCHAR* table, const VYRWCHAR*,
                                                const VYRWCHAR*, QO_RASTERCOLUMN* out) {
  // Cleared before the result is known, so a failed lookup leaves an all-zero record.
  std::memset(out, 0, sizeof *out);
  char t[400] = {};
  MUB_wstrtoUTF8(t, sizeof t, table ? table : u"", -1);
  fakebe::record(std::string("DB_rastercolumn_get_info_by_name ") + t);
  // Result and extended error are handled separately because the call is already logged with its
  // table name; inst_answer would add a second entry.
  int rc = fakebe::result("DB_rastercolumn_get_info_by_name");
  if (rc != 0) {
    fakebe::fail_xerr(i, rc);
    return rc;
  }
  out->rastercolumn_id = 9;
  fakebe::set_wide(out->table_name, QO_RASTERCOLUMN_TABLE_LEN, t);
  // The storage kind sits above the low 16 bits, which stay 0: a "raster_storage" of 2 gives a
  // mask of 0x20000.
  out->rastercolumn_mask = int32_t(num("raster_storage", 0)) << 16;
  fakebe::set_wide(out->owner, QO_RASTERCOLUMN_NAME_LEN, fakebe::text("raster_owner").c_str());
  return 0;
}
VYR_EXPORT int DB_rastercolumn_drop_user_trigger(DB_INSTANCE* i, int32_t id) {
  return id_answer(i, "DB_rastercolumn_drop_user_trigger", id);
}
VYR_EXPORT int DB_rastercolumn_create_user_trigger(DB_INSTANCE* i, const QO_RASTERCOLUMN* c) {
  // Logs the id in the record, which is 9 when the record came from the lookup above.
  return id_answer(i, "DB_rastercolumn_create_user_trigger", c->rastercolumn_id);
}
}  // extern "C"
