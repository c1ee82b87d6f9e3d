// The layer rows: insert, rewrite, rename and delete a layer's row in the layers table
// (and, for ST_Geometry, its row in the engine's geometry-columns table) through the
// installed definer functions. The coordinate reference is resolved to an srid first.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "layers/pg_layer_cache.h"
#include "layers/pg_layers.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "spatial_ref/pg_spatial_ref_info.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "catalog/pg_instance_query.h"
#include "connection/pg_error.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"

using namespace vyr::pg;

namespace {

// Serves both as the size allocated for a missing description buffer and as the limit handed to
// rq_coordsys_to_string, so the two must stay equal.
constexpr size_t kSrtextBytes = 1024;
constexpr int32_t kStorageMask = QO_STORAGE_STGEOM_TYPE | QO_STORAGE_GEOMETRY_TYPE;

bool rows_is_postgis(const QO_LAYER* l) { return l->eflags & QO_STORAGE_GEOMETRY_TYPE; }
bool rows_is_stgeom(const QO_LAYER* l) { return l->eflags & QO_STORAGE_STGEOM_TYPE; }
// When this holds, no geometry-columns row is written, updated or deleted. update_row then goes
// through find_srid even if the layer is the only user of its reference.
bool postgis_only(DB_INSTANCE* inst) { return inst->postgis_only && inst->open.system_tables; }

// Builds the installed name of a function for use in SQL text. The string comes back empty when
// the name builder answers nonzero; no error code is passed on.
std::string fn(DB_INSTANCE* inst, const char* name) {
  VYRWCHAR w[PG_OBJECT_NAME_LEN];
  std::string out;
  if (db_make_vyr_object_name(inst, name, w) == 0) out = vyr::core::narrow(w);
  return out;
}

// The builder is passed in so that the layers table and the raster-columns table share one path.
// As with fn(), a failed builder gives an empty string.
std::string table_name(DB_INSTANCE* inst, int (*builder)(DB_INSTANCE*, VYRWCHAR*)) {
  VYRWCHAR w[PG_OBJECT_NAME_LEN];
  std::string out;
  if (builder(inst, w) == 0) out = vyr::core::narrow(w);
  return out;
}

// A lower-cased copy of a name field.
std::u16string lower_copy(DB_INSTANCE* inst, const VYRWCHAR* s, size_t cap) {
  // A null name is treated as an empty one, which bind_text later turns into SQL NULL.
  std::u16string v(s ? s : u"");
  // The cap counts the terminator: with a cap of 32, a 40-character name is cut to 31 characters.
  if (v.size() >= cap) v.resize(cap - 1);
  // The terminator is put inside the string while lower-casing runs, so the length passed includes
  // it. It is taken off again so that size() counts only the name.
  v.push_back(0);
  db_wstr_to_lower(inst, v.data(), int(v.size()));
  v.pop_back();
  return v;
}

// The layer's own savepoint: a layer row and its catalogue row are made or undone
// together also inside the caller's transaction, which is committed only outside one.
int savepoint(DB_INSTANCE* inst, const char16_t* verb) {
  // The cursor's own savepoint is switched off for these statements. In PostgreSQL, releasing a
  // savepoint also destroys those set after it, so one wrapped around this SAVEPOINT would take
  // vyr_layer_row with it.
  DBCursor cur;
  cur.disableSavepoint();
  std::u16string sql = std::u16string(verb) + u" vyr_layer_row";
  return cur.executeImmediate(inst, nullptr, sql.c_str());
}
// After this succeeds, a return must go through undo() or rows_finish(), otherwise the savepoint
// stays open in the caller's transaction.
int rows_begin(DB_INSTANCE* inst) { return savepoint(inst, u"SAVEPOINT"); }
// ROLLBACK TO leaves the savepoint itself defined, hence the RELEASE after it. Callers ignore this
// result and return the error that led here. The transaction is not ended, so work done before
// rows_begin() stays in it.
int undo(DB_INSTANCE* inst) {
  int rc = savepoint(inst, u"ROLLBACK TO SAVEPOINT");
  savepoint(inst, u"RELEASE SAVEPOINT");
  return rc;
}
// Releasing keeps the changes as part of the enclosing transaction. The commit follows only if the
// release worked and the caller has no transaction of its own (user_trans is zero).
int rows_finish(DB_INSTANCE* inst) {
  int rc = savepoint(inst, u"RELEASE SAVEPOINT");
  if (rc == 0 && !inst->user_trans) rc = db_trans_commit(inst);
  return rc;
}

// The SELECT of an installed function with the first result column examined: a
// function that answers a negative code fails with it.
int run_function(DBCursor& cur) {
  int rc = cur.execute();
  if (rc != 0) return rc;
  int ind = 0;
  int32_t v = 0;
  // Only a readable, non-null negative value is a failure: -5 is returned as -5, while 0, 7, NULL
  // or an unreadable column all give 0.
  if (cur.getInt(1, &ind, &v) == 0 && !ind && v < 0) return v;
  return 0;
}

// Null and empty strings are both bound as SQL NULL, so an empty description or layer_config is
// not stored as an empty string.
int bind_text(DBCursor& cur, int pos, const VYRWCHAR* s) {
  return cur.setWString(pos, s && *s ? 0 : 1, s ? s : u"");
}

// A low bound above the high bound marks an empty range, and both ends are then bound as NULL. For
// example 1 and 0 give two NULLs, while 0 and 0 are a real range and are written as they are.
int bind_range_pair(DBCursor& cur, int pos_lo, int pos_hi, double lo, double hi) {
  bool empty = lo > hi;
  int rc = cur.setDouble(pos_lo, empty, lo);
  return rc ? rc : cur.setDouble(pos_hi, empty, hi);
}

// The geometry-attribute bit is derived from eflags at write time, and only for PostGIS layers.
// The record's own layer_mask is left unchanged, so the stored mask can hold a bit that the record
// in memory lacks.
int32_t mask_of(const QO_LAYER* l) {
  int32_t mask = l->layer_mask;
  if ((l->eflags & PG_LAYER_GEOMATTR) && rows_is_postgis(l)) mask |= PG_LAYER_MASK_GEOMATTR;
  return mask;
}

// The srid the shapes of an ST_Geometry column use: -4 when none; -469 for several.
int st_srid(DB_INSTANCE* inst, const QO_LAYER* l, int32_t* srid) {
  std::string qt, qc;
  if (int rc = db_layer_qualified(inst, l->owner, l->table_name, &qt)) return rc;
  if (int rc = db_layer_ident(inst, l->spatial_column, &qc)) return rc;
  // DISTINCT leaves one row for each srid in use, so the row count checked below is the number of
  // different references. Rows without a shape are left out so that they do not add a NULL to that
  // count.
  std::u16string sql = from_utf8("SELECT DISTINCT vyr.st_srid(" + qc + ") FROM " + qt + " WHERE " + qc +
                                 " IS NOT NULL; ");
  DBCursor cur;
  int rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  if (rc != 0) return rc;
  if (cur.getRowCount() > 1) {
    log_print(inst, 0,
              "DB_sp_layers_def_insert() Spatial column may not reference multiple spatial references (%s.%s).\n",
              qt.c_str(), qc.c_str());
    return QO_MULTIPLE_SRIDS;
  }
  // A NULL srid is reported the same way as a table without shapes, which resolve_coordref accepts
  // as "nothing to learn from the column".
  int ind = 0;
  cur.getInt(1, &ind, srid);
  return ind ? QO_NO_MORE_ROWS : 0;
}

// The coordinate system of a PostGIS code into the reference, with its default origins.
int coordref_from_code(QO_LAYER* l, int32_t srid) {
  KxCoordRef* ref = l->coordref;
  // The coordinate system is owned by this pointer, so rq_coordsys_del runs on each of the returns
  // below.
  std::unique_ptr<RqObject, void (*)(RqObject*)> cs(rq_factory_coordsys(srid), rq_coordsys_del);
  if (!cs) return QO_COORDSYS_UNKNOWN;
  // The reference's text buffer holds at least 1,024 bytes (every layer record's does).
  if (!ref->description) {
    ref->description = static_cast<char*>(std::calloc(kSrtextBytes, 1));
    if (!ref->description) return QO_OUT_OF_MEMORY;
  }
  if (rq_coordsys_to_string(cs.get(), ref->description, kSrtextBytes) < 0) return QO_COORDSYS_UNKNOWN;
  int rc = MUB_coordref_get_default_offsets_units(srid, l->eflags, ref);
  ref->srid = 0;  // a PostGIS code, not yet the srid of a spatial reference
  return rc;
}

// Fills in a reference only where the caller left it unset; one that is already set is kept. A
// PostGIS layer takes it from the column's code. Other layers try the srid of the stored shapes,
// then fall back to the geographic default.
int resolve_coordref(DB_INSTANCE* inst, QO_LAYER* l) {
  if (!l->coordref) return QO_INVALID_POINTER;
  if (rows_is_postgis(l)) {
    if (!db_coordref_is_unset(l->coordref, 0)) return 0;
    int32_t type = 0, srid = PG_SRID_NONE;
    int rc = db_column_get_geometry_type_srid(inst, l->owner, l->table_name, l->spatial_column, PG_KIND_POSTGIS,
                                              &type, &srid);
    // A column that is not found is accepted: srid keeps its initial PG_SRID_NONE and so counts as
    // unknown below.
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
    // PostGIS 2 and later use 0 for an unknown srid, where earlier releases used -1. A 0 from an
    // older release therefore goes on to coordref_from_code.
    bool unknown = srid == -1 || srid == PG_SRID_NONE || (srid == 0 && db_postgis_2_or_later(inst));
    if (unknown) return 0;  // found or created by equality below
    return coordref_from_code(l, srid);
  }
  if (db_coordref_is_unset(l->coordref, 1)) {
    int32_t srid = 0;
    int rc = st_srid(inst, l, &srid);
    // Several srids in one column cannot be expressed by a single layer row, so this stops the
    // insert instead of falling back to a default.
    if (rc == QO_MULTIPLE_SRIDS) return rc;
    // The srid may have no loadable spatial reference. That is accepted here, and the second unset
    // test below then picks the geographic default.
    if (rc == 0) {
      rc = db_layer_load_spatial_ref(inst, srid, l);
      if (rc != 0 && rc != QO_SRID_UNKNOWN && rc != QO_NO_MORE_ROWS) return rc;
    } else if (rc != QO_FUNCTION_MISSING && rc != QO_COLUMN_NOEXIST && rc != QO_TABLE_NOEXIST &&
               rc != QO_NO_MORE_ROWS) {
      return rc;
    }
    // The failures accepted above may have left an error record. It is cleared because insert_row
    // and geocol_insert later read the SQL state to recognise duplicates, and because the caller
    // should not find an error after a success.
    vyr_xerr_clear(&inst->common.xerr);
  }
  // Tested a second time because the load above may have filled the reference; the default must
  // not overwrite it.
  if (db_coordref_is_unset(l->coordref, 1)) {
    if (!l->coordref->description) {
      l->coordref->description = static_cast<char*>(std::calloc(kSrtextBytes, 1));
      if (!l->coordref->description) return QO_OUT_OF_MEMORY;
    }
    return db_coordref_set_geographic_default(l->coordref);
  }
  return 0;
}

// The layer row names the engine's spatial reference EQUAL to the one asked for, found
// or made, whatever the storage: the PostGIS code of a merely similar system (the same
// coordinate system with other origins or units) would have the client's integers read
// in another reference. The PostGIS column's own srid is derived from that row.
int find_srid(DB_INSTANCE* inst, QO_LAYER* l, int32_t* srid) {
  // The layer's Z and M bits must be on the reference before the lookup, since db_find_srid gets
  // only the reference and not the layer. The bits stay set on the caller's reference afterwards.
  l->coordref->object_flags |= l->eflags & (PG_LAYER_HAS_Z | PG_LAYER_HAS_M);
  int rc = db_find_srid(inst, l->coordref, QO_STORAGE_STGEOM_TYPE, srid);
  if (rc == 0) l->coordref->srid = *srid;
  return rc;
}

// An empty database name means the current one, so it is not reported as foreign. Update and
// delete use this to refuse rows that belong to another database.
bool rows_other_database(DB_INSTANCE* inst, const VYRWCHAR* database) {
  if (!database || !*database) return false;
  VYRWCHAR current[PG_CURRENT_DB_LEN] = {};
  DB_database_get_current(inst, current);
  return db_compare_names(inst, database, current) != 0;
}

// Writes the geometry-columns row inside the savepoint that insert_row has opened. It does not
// undo anything itself: on an error the caller rolls back the layer row together with this one.
int geocol_insert(DB_INSTANCE* inst, const QO_LAYER* l, const std::u16string& db, const std::u16string& owner,
                  const std::u16string& table, const std::u16string& column, int32_t srid) {
  const PgParamDef defs[11] = {{PG_CT_STRING, 32},  {PG_CT_STRING, 32}, {PG_CT_STRING, 32}, {PG_CT_STRING, 160},
                               {PG_CT_STRING, 32},  {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4},
                               {PG_CT_INTEGER, 4},  {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8("SELECT " + fn(inst, "VYR_geocol_def_insert") +
                                 " ( $1, $2, $3, $4, $5, $6, $7, $8, $9, $10,$11) ");
  DBCursor cur;
  // A failed statement blocks a PostgreSQL transaction until it is rolled back to a savepoint. The
  // duplicate accepted below must leave the transaction usable, because the caller goes on to
  // release and perhaps commit.
  cur.enableSavepoint();
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 11, defs);
  if (rc != 0) {
    log_print(inst, 0, "DB_sp_layer_def_insert error\n");
    return rc;
  }
  bool z = l->eflags & PG_LAYER_HAS_Z, m = l->eflags & PG_LAYER_HAS_M;
  // Z and M each add one dimension: neither gives 2, either one alone gives 3, both give 4. The
  // number by itself does not tell XYZ from XYM.
  int32_t dims = z && m ? 4 : (z || m ? 3 : 2);
  // Each binding stores its code in rc, and the chain stops at the first nonzero one, so rc holds
  // that error on return. The owner is bound twice, for $2 and $3.
  if ((rc = bind_text(cur, 1, db.c_str())) || (rc = bind_text(cur, 2, owner.c_str())) ||
      (rc = bind_text(cur, 3, owner.c_str())) || (rc = bind_text(cur, 4, table.c_str())) ||
      (rc = bind_text(cur, 5, column.c_str())) ||
      (rc = cur.setInt(6, 0, (l->eflags & PG_LAYER_BINARY_KIND) ? 1 : 2)) ||
      (rc = cur.setInt(7, 0, db_layer_geometry_type_code(l->eflags))) || (rc = cur.setInt(8, 0, 0)) ||
      (rc = cur.setInt(9, 0, dims)) || (rc = cur.setInt(10, 0, 0)) || (rc = cur.setInt(11, 0, srid)))
    return rc;
  rc = run_function(cur);
  // A catalogue row that exists already counts as written.
  if (rc != 0 && (db_layer_xerr_has_state(inst, "40002") || db_layer_xerr_has_state(inst, "23505"))) rc = 0;
  return rc;
}

// Resolves the reference first, then writes the layer row and, for ST_Geometry, its catalogue row
// under one savepoint. The caller's record is changed only in its database name and through its
// shared reference.
int insert_row(DB_INSTANCE* inst, QO_LAYER* layer) {
  // Spaces are removed from the table name on this copy, so the caller's record keeps the name it
  // passed in. A name made up only of spaces ends up empty and is refused.
  QO_LAYER copy = *layer;
  vyr_xerr_clear(&inst->common.xerr);
  if (int rc = DB_trans_updt_start(inst)) return rc;
  MUB_RemoveSpaces(copy.table_name);
  if (!copy.table_name[0]) return QO_INVALID_LAYER_NAME;
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  // The creation date column takes 32 bits, so only the low half of the time is kept: 4294967301,
  // which is 2^32 + 5, would become 5.
  const int32_t cdate = int32_t(uint32_t(uint64_t(now) & 0xffffffffu));

  // The names as they will be written: the reference resolution reads the user's table.
  QO_LAYER probe = *layer;
  // The probe has its own table name but the same coordref pointer as the caller's layer. Other
  // fields changed while resolving are dropped with the probe; changes to the reference reach the
  // caller.
  std::memcpy(probe.table_name, copy.table_name, sizeof probe.table_name);
  if (int rc = resolve_coordref(inst, &probe)) return rc;
  int32_t srid = 0;
  // This runs before rows_begin(), so a spatial reference made here is outside the savepoint, and
  // undo() does not remove it when the layer row fails.
  if (int rc = find_srid(inst, &probe, &srid)) return rc;
  if (!layer->database_name[0]) DB_database_get_current(inst, layer->database_name);

  // The entries are matched by position to $1 to $28 and to the bindings below. A new parameter
  // has to be added at the same place in all three, and in the count given to prepareWithParams.
  const PgParamDef defs[28] = {
      {PG_CT_INTEGER, 4}, {PG_CT_STRING, 64}, {PG_CT_STRING, 32}, {PG_CT_STRING, 226}, {PG_CT_STRING, 32},
      {PG_CT_STRING, 32}, {PG_CT_STRING, 32}, {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4},  {PG_CT_DOUBLE, 8},
      {PG_CT_DOUBLE, 8},  {PG_CT_DOUBLE, 8},  {PG_CT_DOUBLE, 8},  {PG_CT_DOUBLE, 8},   {PG_CT_DOUBLE, 8},
      {PG_CT_DOUBLE, 8},  {PG_CT_DOUBLE, 8},  {PG_CT_DOUBLE, 8},  {PG_CT_DOUBLE, 8},   {PG_CT_DOUBLE, 8},
      {PG_CT_INTEGER, 4}, {PG_CT_STRING, 32}, {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4},  {PG_CT_INTEGER, 4},
      {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8(
      "SELECT " + fn(inst, "VYR_layer_def_insert") +
      " ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, $22, "
      "$23, $24, $25, $26, $27,$28) ");
  std::u16string db = lower_copy(inst, layer->database_name, 32), owner = lower_copy(inst, layer->owner, 32),
                 table = lower_copy(inst, copy.table_name, 160), column = lower_copy(inst, layer->spatial_column, 32);
  if (int rc = rows_begin(inst)) return rc;
  DBCursor cur;
  cur.reset();
  cur.enableSavepoint();
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 28, defs);
  if (rc != 0) {
    log_print(inst, 0, "DB_sp_layer_def_insert open error.\n");
    undo(inst);
    return rc;
  }
  const QO_LAYER* l = layer;
  // Zero means "not set" for optimal_array_size and stats_date, which are then bound as NULL,
  // while a zero minimum_id is written as a value. The owner fills both $5 and $6, and $28 is
  // bound as NULL for each layer.
  if ((rc = cur.setInt(1, 0, l->layer_id)) || (rc = bind_text(cur, 2, l->description)) ||
      (rc = bind_text(cur, 3, db.c_str())) || (rc = bind_text(cur, 4, table.c_str())) ||
      (rc = bind_text(cur, 5, owner.c_str())) || (rc = bind_text(cur, 6, owner.c_str())) ||
      (rc = bind_text(cur, 7, column.c_str())) || (rc = cur.setInt(8, 0, l->eflags)) ||
      (rc = cur.setInt(9, 0, mask_of(l))) || (rc = cur.setDouble(10, 0, l->gsize1)) ||
      (rc = cur.setDouble(11, 0, l->gsize2)) || (rc = cur.setDouble(12, 0, l->gsize3)) ||
      (rc = cur.setDouble(13, 0, l->minx)) || (rc = cur.setDouble(14, 0, l->miny)) ||
      (rc = cur.setDouble(15, 0, l->maxx)) || (rc = cur.setDouble(16, 0, l->maxy)) ||
      (rc = bind_range_pair(cur, 17, 18, l->minz, l->maxz)) || (rc = bind_range_pair(cur, 19, 20, l->minm, l->maxm)) ||
      (rc = cur.setInt(21, 0, cdate)) || (rc = bind_text(cur, 22, l->layer_config)) ||
      (rc = cur.setInt(23, l->optimal_array_size == 0, l->optimal_array_size)) ||
      (rc = cur.setInt(24, l->stats_date == 0, l->stats_date)) || (rc = cur.setInt64(25, 0, l->minimum_id)) ||
      (rc = cur.setInt(26, 0, srid)) || (rc = cur.setInt(27, 0, l->base_layer_id)) ||
      (rc = cur.setInt(28, 1, 0))) {
    undo(inst);
    return rc;
  }
  rc = run_function(cur);
  if (rc != 0) {
    // 23505 is PostgreSQL's unique violation. The state is read before undo(), which runs further
    // statements on the same instance.
    if (db_layer_xerr_has_state(inst, "40002") || db_layer_xerr_has_state(inst, "23505")) rc = QO_ALREADY_REGISTERED;
    undo(inst);
    return rc;
  }
  // Only ST_Geometry layers get a geometry-columns row here; a PostGIS layer is written to the
  // layers table alone.
  if (rows_is_stgeom(l) && !postgis_only(inst)) {
    if ((rc = geocol_insert(inst, l, db, owner, table, column, srid)) != 0) {
      // The layer row goes with its catalogue row: nothing is left behind.
      undo(inst);
      return rc;
    }
  }
  if ((rc = rows_finish(inst)) != 0) return rc;
  layer->coordref->srid = srid;  // the probe shares the caller's reference
  return 0;
}

// A PostGIS layer with geometry attributes keeps them in a column of its table; one that
// is there already is kept. A multiversioned table's adds table (and an archived one's
// history table) gets the column too: versioned reads and edits name it in both.
int geomattr_column_add(DB_INSTANCE* inst, const QO_LAYER* l) {
  const std::u16string table = std::u16string(l->owner) + u"." + l->table_name;
  DB_REGINFO reg{};
  if (int rc = db_registration_get_by_name(inst, table.c_str(), &reg)) return rc;
  DB_COLUMN_DEF column{};
  const std::u16string name = u"KWX_GEOMATTR_DATA";
  // The length includes the terminator: the name has 17 characters, so 18 are copied.
  std::memcpy(column.name, name.c_str(), (name.size() + 1) * sizeof(VYRWCHAR));
  column.type = DB_CT_BLOB;
  column.size = 0;
  column.nullable = 1;
  int rc = (reg.object_flags & DB_REG_MULTIVERSION) ? DB_registered_table_add_column(inst, &reg, &column)
                                                    : DB_table_add_column(inst, table.c_str(), &column, &reg);
  // A column that exists already is a success, so an update can be repeated for the same layer.
  if (rc == QO_COLUMN_EXISTS) return 0;
  if (rc != 0)
    log_print(inst, 0, "DB_sp_layers_def_update, Error (%d), unable to add %s column.\n", rc, "KWX_GEOMATTR_DATA");
  return rc;
}

// Rewrites the layer row, then brings its spatial reference in line. If the layer is the
// reference's only user, the reference is edited in place; otherwise an equal one is found or made
// and the row is pointed at it. Both steps share one savepoint, so a failure in the second also
// takes back the first.
int update_row(DB_INSTANCE* inst, QO_LAYER* l) {
  vyr_xerr_clear(&inst->common.xerr);
  // Either sign of geometry attributes, the eflags bit or the mask bit, asks for the column. It is
  // added before rows_begin(), so undo() does not take it away again.
  if (rows_is_postgis(l) && ((l->eflags & PG_LAYER_GEOMATTR) || (l->layer_mask & PG_LAYER_MASK_GEOMATTR)))
    if (int rc = geomattr_column_add(inst, l)) return rc;
  // Cleared again because an "already exists" answer from adding the column may have left an error
  // record although the step succeeded.
  vyr_xerr_clear(&inst->common.xerr);
  if (int rc = DB_trans_updt_start(inst)) return rc;
  if (rows_other_database(inst, l->database_name)) return QO_INVALID_DATABASE;

  const PgParamDef defs[20] = {
      {PG_CT_INTEGER, 4}, {PG_CT_STRING, 64}, {PG_CT_DOUBLE, 8}, {PG_CT_DOUBLE, 8},  {PG_CT_DOUBLE, 8},
      {PG_CT_DOUBLE, 8},  {PG_CT_DOUBLE, 8},  {PG_CT_DOUBLE, 8}, {PG_CT_DOUBLE, 8},  {PG_CT_INTEGER, 4},
      {PG_CT_INTEGER, 4}, {PG_CT_STRING, 32}, {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4},
      {PG_CT_DOUBLE, 8},  {PG_CT_DOUBLE, 8},  {PG_CT_DOUBLE, 8}, {PG_CT_DOUBLE, 8},  {PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8("SELECT " + fn(inst, "VYR_layer_def_update") +
                                 " ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, "
                                 "$18, $19, $20) ");
  if (int rc = rows_begin(inst)) return rc;
  DBCursor cur;
  cur.reset();
  cur.enableSavepoint();
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 20, defs);
  if (rc != 0) {
    log_print(inst, 0, "DB_sp_layers_def_update open error.\n");
    undo(inst);
    return rc;
  }
  // The same empty-range rule as bind_range_pair. Here both minimums come first and then both
  // maximums: Z is at $16 and $18, M at $17 and $19.
  const bool minz_null = l->minz > l->maxz, minm_null = l->minm > l->maxm;
  // The record's grid sizes are written: the spatial-index code records its state here.
  if ((rc = cur.setInt(1, 0, l->layer_id)) || (rc = bind_text(cur, 2, l->description)) ||
      (rc = cur.setDouble(3, 0, l->gsize1)) || (rc = cur.setDouble(4, 0, l->gsize2)) ||
      (rc = cur.setDouble(5, 0, l->gsize3)) || (rc = cur.setDouble(6, 0, l->minx)) ||
      (rc = cur.setDouble(7, 0, l->miny)) || (rc = cur.setDouble(8, 0, l->maxx)) ||
      (rc = cur.setDouble(9, 0, l->maxy)) || (rc = cur.setInt(10, 0, l->eflags)) ||
      (rc = cur.setInt(11, 0, mask_of(l))) || (rc = bind_text(cur, 12, l->layer_config)) ||
      (rc = cur.setInt(13, l->optimal_array_size == 0, l->optimal_array_size)) ||
      (rc = cur.setInt(14, l->stats_date == 0, l->stats_date)) || (rc = cur.setInt64(15, 0, l->minimum_id)) ||
      (rc = cur.setDouble(16, minz_null, l->minz)) || (rc = cur.setDouble(17, minm_null, l->minm)) ||
      (rc = cur.setDouble(18, minz_null, l->maxz)) || (rc = cur.setDouble(19, minm_null, l->maxm)) ||
      (rc = cur.setInt(20, 0, db_layer_geometry_type_code(l->eflags))) || (rc = run_function(cur)) != 0) {
    undo(inst);
    return rc;
  }

  // Does the layer own its spatial reference (nobody else uses it)?
  int64_t users = 0;
  // When the count is skipped, users stays 0 and the code goes on to find_srid. A null reference
  // does not skip it: the count runs, and only the branch for a single user can then succeed.
  if (!(l->coordref && l->coordref->srid == 0 && (l->layer_mask & 8))) {
    std::string layers = table_name(inst, db_make_layer_table_name);
    std::string rasters = table_name(inst, db_make_rastercolumns_table_name);
    std::string id = std::to_string(l->layer_id);
    // The layer counts itself, so 1 means that nobody else uses the reference. UNION ALL matters
    // because layer ids and raster column ids are separate numbers: layer 7 and raster column 7
    // must count as 2, whereas UNION would merge them into 1. A layer that matches by both srid
    // and secondary_srid is still one row.
    std::string count = "SELECT COUNT(*) FROM (SELECT layer_id FROM " + layers + " WHERE srid = (SELECT srid FROM " +
                        layers + " WHERE layer_id = " + id + ") or secondary_srid = (SELECT srid FROM " + layers +
                        " WHERE layer_id = " + id + ") UNION ALL SELECT rastercolumn_id FROM " + rasters +
                        " WHERE srid = (SELECT srid FROM " + layers + " WHERE layer_id = " + id + ") ) srid_expr";
    std::u16string w = from_utf8(count);
    if ((rc = db_select_int64(inst, w.c_str(), &users)) != 0) {
      undo(inst);
      return rc;
    }
  }
  if (users == 1 && !postgis_only(inst)) {
    const PgParamDef gdefs[5] = {{PG_CT_INTEGER, 4}, {PG_CT_STRING, 2048}, {PG_CT_DOUBLE, 8}, {PG_CT_DOUBLE, 8},
                                 {PG_CT_DOUBLE, 8}};
    // The tolerances are bound as doubles and cast explicitly, because PostgreSQL does not convert
    // double precision to numeric implicitly when it looks for a matching function.
    std::u16string g = from_utf8("SELECT " + fn(inst, "VYR_geocol_def_update") +
                                 " ($1, $2, $3::NUMERIC, $4::NUMERIC, $5::NUMERIC) ");
    DBCursor gc;
    gc.enableSavepoint();
    // A NaN tolerance, which also stands in for a missing reference, is sent as -1.
    auto tol = [](double v) { return std::isnan(v) ? -1.0 : v; };
    const KxCoordRef* ref = l->coordref;
    std::string text = ref && ref->description && *ref->description ? ref->description : "UNKNOWN";
    if ((rc = gc.prepareWithParams(inst, nullptr, g.c_str(), 5, gdefs)) || (rc = gc.setInt(1, 0, l->layer_id)) ||
        (rc = gc.setString(2, 0, text.c_str())) || (rc = gc.setDouble(3, 0, tol(ref ? ref->xy_cluster_tol : NAN))) ||
        (rc = gc.setDouble(4, 0, tol(ref ? ref->z_cluster_tol : NAN))) ||
        (rc = gc.setDouble(5, 0, tol(ref ? ref->m_cluster_tol : NAN))) || (rc = run_function(gc)) != 0) {
      undo(inst);
      return rc;
    }
    // The layer keeps its srid on this path, since the reference behind it was changed in place.
    return rows_finish(inst);
  }
  // Reached when the reference is shared, when the count was skipped or when only PostGIS is in
  // use. Without a reference there is nothing to look up, so the row update above is undone as
  // well.
  if (!l->coordref) {
    undo(inst);
    return QO_INVALID_POINTER;
  }
  int32_t srid = 0;
  // Unlike in insert_row, this lookup runs inside the savepoint, so a later failure also takes
  // back a reference made here.
  if ((rc = find_srid(inst, l, &srid)) != 0) {
    undo(inst);
    return rc;
  }
  // Only integers are put into the text, so no quoting or binding is needed.
  std::u16string s = from_utf8("SELECT " + fn(inst, "VYR_layer_srid_update") + " (" + std::to_string(srid) + ", " +
                               std::to_string(l->layer_id) + ") ");
  if ((rc = db_execute_direct_primary(inst, s.c_str(), 1, 0)) != 0) {
    undo(inst);
    return rc;
  }
  return rows_finish(inst);
}

// Reads the row's names first, because the geometry-columns row is found by them and they are gone
// once the layer row is deleted.
int delete_row(DB_INSTANCE* inst, int32_t layer_id) {
  vyr_xerr_clear(&inst->common.xerr);
  std::string layers = table_name(inst, db_make_layer_table_name);
  std::u16string names = from_utf8("select database_name,owner,table_name,spatial_column from " + layers +
                                   " where layer_id = " + std::to_string(layer_id));
  DBCursor read;
  int rc = read.executeImmediate(inst, nullptr, names.c_str());
  if (rc == QO_NO_MORE_ROWS) return QO_LAYER_NOEXIST;
  if (rc != 0) return rc;
  VYRWCHAR db[64] = {}, owner[64] = {}, table[PG_TABLE_PART_LEN] = {}, column[64] = {};
  int ind = 0;
  read.getWString(1, &ind, db, 64);
  read.getWString(2, &ind, owner, 64);
  read.getWString(3, &ind, table, PG_TABLE_PART_LEN);
  read.getWString(4, &ind, column, 64);
  if (rows_other_database(inst, db)) return QO_INVALID_DATABASE;
  if ((rc = DB_trans_updt_start(inst)) != 0) return rc;
  // The cache entry goes before any row is touched, so a failure here leaves the tables unchanged.
  // If the delete fails later, undo() restores the rows but not the cache entry.
  if ((rc = db_layer_cache_remove(inst, layer_id)) != 0) return rc;
  if ((rc = rows_begin(inst)) != 0) return rc;

  DBCursor del;
  del.enableSavepoint();
  std::u16string sql = from_utf8("SELECT " + fn(inst, "VYR_layer_def_delete") + " (" + std::to_string(layer_id) + ") ");
  rc = del.executeImmediate(inst, nullptr, sql.c_str());
  if (rc == 0) {
    int32_t v = 0;
    // The same rule as in run_function, repeated because this statement is run with
    // executeImmediate and not prepared first.
    if (del.getInt(1, &ind, &v) == 0 && !ind && v < 0) rc = v;
  }
  if (rc != 0) {
    log_print(inst, 0, "DB_sp_layers_def_delete Execute error (%d).\n", rc);
    // The caller gets the general QO_DB_IO_ERROR, so the precise code is kept in the error record.
    // A missing layer is passed on as it is.
    if (rc != QO_LAYER_NOEXIST) inst->common.xerr.code = rc;
    undo(inst);
    return rc == QO_LAYER_NOEXIST ? rc : QO_DB_IO_ERROR;
  }
  // This runs for each storage type, not only ST_Geometry, so a layer without a geometry-columns
  // row is normal and QO_NO_MORE_ROWS is accepted below.
  if (!postgis_only(inst)) {
    const PgParamDef defs[4] = {{PG_CT_STRING, 32}, {PG_CT_STRING, 32}, {PG_CT_STRING, 226}, {PG_CT_STRING, 32}};
    std::u16string g = from_utf8("SELECT " + fn(inst, "VYR_geocol_def_delete") + " ($1, $2, $3, $4) ");
    DBCursor gc;
    gc.enableSavepoint();
    std::u16string ldb = lower_copy(inst, db, 32), lown = lower_copy(inst, owner, 32),
                   ltab = lower_copy(inst, table, 160), lcol = lower_copy(inst, column, 32);
    if ((rc = gc.prepareWithParams(inst, nullptr, g.c_str(), 4, defs)) || (rc = bind_text(gc, 1, ldb.c_str())) ||
        (rc = bind_text(gc, 2, lown.c_str())) || (rc = bind_text(gc, 3, ltab.c_str())) ||
        (rc = bind_text(gc, 4, lcol.c_str())))
      return undo(inst), rc;
    rc = gc.execute();
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return undo(inst), rc;
  }
  return rows_finish(inst);
}

// Changes the name with a single function call, so it opens no vyr_layer_row savepoint. The new
// name is bound as given: it is not lower-cased or stripped of spaces here, as insert_row does.
int rename_row(DB_INSTANCE* inst, int32_t layer_id, const VYRWCHAR* new_table) {
  vyr_xerr_clear(&inst->common.xerr);
  if (int rc = DB_trans_updt_start(inst)) return rc;
  const PgParamDef defs[2] = {{PG_CT_STRING, 226}, {PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8("SELECT " + fn(inst, "VYR_layer_def_change_table_name") + " ($1, $2) ");
  DBCursor cur;
  cur.enableSavepoint();
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 2, defs);
  if (rc == 0 && ((rc = bind_text(cur, 1, new_table)) || (rc = cur.setInt(2, 0, layer_id)))) return rc;
  if (rc == 0) rc = run_function(cur);
  if (rc != 0) {
    // A duplicate key here means that the new name is taken, so it is reported as QO_OBJECT_EXISTS
    // and not as the already-registered code of an insert.
    if (db_layer_xerr_has_state(inst, "40002") || db_layer_xerr_has_state(inst, "23505")) return QO_OBJECT_EXISTS;
    return rc;
  }
  // Dropped only after the rename has worked, so that the old table name is not served from the
  // cache. The result is ignored because the row has already been changed.
  db_layer_cache_remove(inst, layer_id);
  return inst->user_trans ? 0 : db_trans_commit(inst);
}

}  // namespace

namespace vyr::pg {

// Gives 1 for point, 3 for line and 5 for area, but only if the layer allows exactly one of them
// and neither nil nor multipart shapes. Anything else gives 0.
int32_t db_layer_single_geometry_type(int32_t eflags) {
  if (eflags & (PG_LAYER_NIL | PG_LAYER_MULTIPART)) return 0;
  const bool point = eflags & PG_LAYER_POINT, line = eflags & (PG_LAYER_LINE | PG_LAYER_SIMPLE_LINE),
             area = eflags & PG_LAYER_AREA;
  // Line and simple line were joined into one flag above, so a layer with both still counts as a
  // single type. Point with area adds up to 2 and gives 0.
  if (int(point) + int(line) + int(area) != 1) return 0;
  return point ? 1 : (line ? 3 : 5);
}

// Like db_layer_single_geometry_type, but multipart layers get a code of their own, and any layer
// that allows nil shapes gives 0.
int32_t db_layer_geometry_type_code(int32_t eflags) {
  if (eflags & PG_LAYER_NIL) return 0;
  const bool point = eflags & PG_LAYER_POINT, line = eflags & (PG_LAYER_LINE | PG_LAYER_SIMPLE_LINE),
             area = eflags & PG_LAYER_AREA;
  if (int(point) + int(line) + int(area) != 1) return 0;
  int32_t code = point ? 1 : (line ? 3 : 5);
  return (eflags & PG_LAYER_MULTIPART) ? code + 6 : code;
}

}  // namespace vyr::pg

extern "C" {

// The extern "C" entry points check their pointers and stop exceptions, which must not reach a C
// caller. Whatever is thrown, such as a failed string allocation, is reported as QO_OUT_OF_MEMORY.
int DB_sp_layers_def_insert(DB_INSTANCE* inst, QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    return insert_row(inst, layer);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_layers_def_update(DB_INSTANCE* inst, QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    const int rc = update_row(inst, layer);
    // Marked only after the update has succeeded, so a failed update leaves the cached layer as it
    // was.
    if (rc == 0) db_layer_cache_mark_changed(inst, layer->layer_id);
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_layers_def_delete(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    // No cache call is needed here, since delete_row removes the entry itself.
    return delete_row(inst, layer_id);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_layers_def_change_table_name(DB_INSTANCE* inst, int32_t layer_id, const VYRWCHAR* new_table) {
  // A null name is refused here, but an empty one passes and is bound as NULL by bind_text.
  if (!inst || !new_table) return QO_INVALID_POINTER;
  try {
    return rename_row(inst, layer_id, new_table);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
