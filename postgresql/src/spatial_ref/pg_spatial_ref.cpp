/*
 * Finds, creates, updates, deletes and seeds the rows of the spatial-reference table, and
 * translates a reference to its PostGIS srid. A look-up compares a reference by value with the
 * stored rows, and a new row is made only when none is equal. Rows are inserted and updated
 * through installed functions on the secondary connection, so their commits leave the caller's
 * primary transaction alone. Seeding makes references for whole lists of coordinate systems in one
 * transaction there. A PostGIS look-up may use an answer requested earlier and kept in the
 * instance, and falls back to the reference's coordinate-system text.
 */
#include "spatial_ref/pg_spatial_ref.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include <libpq-fe.h>

#include "spatial_ref/pg_coordsys.h"
#include "statement/pg_cursor.h"
#include "statement/pg_session.h"
#include "spatial_ref/pg_spatial_ref_info.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "statement/pg_warm.h"
#include "vyr/common/progress.h"
#include "vyr/proj/rq.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// Range of srids that are seeded from a coordinate-system code: 2000 and 299999 belong to it,
// 300000 does not. find_equal prefers it, and DB_spatial_ref_create_default takes an empty range
// as a first run.
constexpr int32_t kSeededLow = 2000;
constexpr int32_t kSeededHigh = 300000;  // exclusive
// The least size of a description buffer, not a limit on the text; OwnedRef::set_text makes more
// room for a longer one.
constexpr size_t kSrtextLen = 1024;
// Advisory-lock key of the creation of spatial references ("sref" in ASCII).
constexpr int64_t kSrefCreateLock = 0x73726566;

// A reference with its own description buffer.
struct OwnedRef {
  // Stays null when KxCoordRefCreate fails, so a user of OwnedRef has to test it before anything
  // else, set_text included.
  KxCoordRef* ref = nullptr;
  std::vector<char> text;
  OwnedRef() {
    if (KxCoordRefCreate(&ref) == 0) {
      text.assign(kSrtextLen, '\0');
      ref->description = text.data();
    }
  }
  ~OwnedRef() {
    if (ref) {
      // The description points into the vector, which frees its own memory, so KxCoordRefFree must
      // not be handed that pointer.
      ref->description = nullptr;
      KxCoordRefFree(ref);
    }
  }
  // Assigning may move the vector's memory, so the description is pointed at it again. A text of 7
  // bytes gets a buffer of 1024, one of 1500 bytes gets 1501, which leaves room for the closing
  // zero.
  void set_text(const std::string& s) {
    text.assign(std::max(kSrtextLen, s.size() + 1), '\0');
    std::memcpy(text.data(), s.data(), s.size());
    ref->description = text.data();
  }
};

// Tolerances travel as -1 when not set (NaN), negative ones as 0.
double tolerance_out(double v) { return std::isnan(v) ? -1.0 : (v < 0 ? 0.0 : v); }

// A null or empty description is written and searched for as UNKNOWN. Searching and inserting both
// go through here, so a reference without a text can find the row it was stored as.
std::string srtext_of(const KxCoordRef* ref) {
  return ref->description && *ref->description ? ref->description : "UNKNOWN";
}

// Search by value needs the engine's own spatial-references table.
bool has_sref_table(DB_INSTANCE* inst) {
  // The table is there either with the ST_Geometry type or, in a PostGIS-only database, when the
  // system tables are open.
  return inst->oids.st_geometry != 0 || (inst->postgis_only && inst->open.system_tables);
}

// One precision choice (1) and both extra axes.
void seed_flags(KxCoordRef* ref) {
  // Swaps the 64-bit precision flag for 1 and keeps the other flags. A reference without the
  // 64-bit flag keeps its precision as it is.
  if (ref->object_flags & KX_CR_PRECISION_64) ref->object_flags = (ref->object_flags & ~KX_CR_PRECISION_64) | 1;
  ref->object_flags |= KX_CR_HAS_Z | KX_CR_HAS_M;
}

// VYR_sref_def_insert or VYR_sref_def_update with its 16 parameters, prepared once.
int prepare_sref_function(DB_INSTANCE* inst, const char* function, DBCursor* cur) {
  // PostgreSQL does not turn double precision into numeric by itself in a function call, so the
  // parameters bound as doubles are cast in the text.
  std::string sql = "SELECT " + db_systab_name(inst, function) +
                    " ($1, $2::numeric, $3::numeric, $4::numeric, $5::numeric, $6::numeric, $7::numeric, "
                    "$8::numeric, $9, $10, $11, $12, $13, $14::numeric, $15::numeric, $16::numeric)";
  // Order: srid, seven origins and units, text, description, organization, coordinate-system id,
  // flags, three tolerances. exec_sref_function binds by these positions.
  const PgParamDef defs[16] = {{PG_CT_INTEGER, 4},   {PG_CT_DOUBLE, 8},   {PG_CT_DOUBLE, 8},  {PG_CT_DOUBLE, 8},
                               {PG_CT_DOUBLE, 8},    {PG_CT_DOUBLE, 8},   {PG_CT_DOUBLE, 8},  {PG_CT_DOUBLE, 8},
                               {PG_CT_STRING, 2048}, {PG_CT_STRING, 64},  {PG_CT_STRING, 256}, {PG_CT_INTEGER, 4},
                               {PG_CT_INTEGER, 4},   {PG_CT_DOUBLE, 8},   {PG_CT_DOUBLE, 8},  {PG_CT_DOUBLE, 8}};
  std::u16string w = from_utf8(sql);
  return cur->prepareWithParams(inst, nullptr, w.c_str(), 16, defs);
}

// One run of the prepared function; the first column of the answer goes to *answer.
int exec_sref_function(DBCursor* cur, const KxCoordRef* ref, int32_t srid, const std::string* description,
                       const std::string& organization, int32_t cs_id, int32_t* answer) {
  std::string srtext = srtext_of(ref);
  cur->setInt(1, 0, srid);
  // The order is that of $2 to $8, with the scale after its origin: index 0 (falsex) goes to $2
  // and index 6 (munits) to $8.
  const double values[7] = {ref->falsex, ref->falsey, ref->xyunits, ref->falsez,
                            ref->zunits, ref->falsem, ref->munits};
  for (int i = 0; i < 7; ++i) cur->setDouble(2 + i, 0, values[i]);
  cur->setString(9, 0, srtext.c_str());
  // An absent and an empty description are bound alike, with the indicator set and an empty text
  // in place of a null pointer.
  cur->setString(10, description == nullptr || description->empty(), description ? description->c_str() : "");
  cur->setString(11, 0, organization.c_str());
  cur->setInt(12, 0, cs_id);
  cur->setInt(13, 0, ref->object_flags);
  cur->setDouble(14, 0, tolerance_out(ref->xy_cluster_tol));
  cur->setDouble(15, 0, tolerance_out(ref->z_cluster_tol));
  cur->setDouble(16, 0, tolerance_out(ref->m_cluster_tol));
  int rc = cur->execute();
  if (rc != 0) return rc;
  int ind = 0;
  *answer = 0;
  return cur->getInt(1, &ind, answer);
}

// Runs VYR_sref_def_insert or VYR_sref_def_update once on the given connection.
int run_sref_function(DB_INSTANCE* inst, const char* function, int connection, const KxCoordRef* ref, int32_t srid,
                      const std::string* description, const std::string& organization, int32_t cs_id,
                      int32_t* answer) {
  // Prepares and runs once for a single row. Seeding calls the two halves itself, so that one
  // prepare serves all its rows.
  DBCursor cur;
  cur.useConnection(connection);
  int rc = prepare_sref_function(inst, function, &cur);
  if (rc != 0) return rc;
  return exec_sref_function(&cur, ref, srid, description, organization, cs_id, answer);
}

// Shared by insert and update, which differ only in the function called. The coordinate system is
// settled first because the row carries its id; a system added on the way has been committed by
// db_coordinate_sys_insert_row and stays even if the reference row then fails.
int write_sref_row(DB_INSTANCE* inst, const char* function, const KxCoordRef* ref, int32_t srid,
              const std::string& description, const std::string& organization, int32_t* srid_out) {
  std::string authority;
  int32_t code = 0;
  int rc = db_coordsys_get_authority(inst, srtext_of(ref).c_str(), kStorageStGeometry, &authority, &code);
  if (rc != 0) return rc;
  int32_t answer = 0;
  // An organization given by the caller wins over the authority worked out from the text.
  rc = run_sref_function(inst, function, 1, ref, srid, &description, organization.empty() ? authority : organization,
                         code, &answer);
  if (rc != 0) {
    log_print(inst, 0, "S_sref_parse_bind_and_exec parse error.\n");
    db_trans_rollback_secondary(inst);
    return rc;
  }
  // With srid 0 the function's answer is reported as the new srid; any other srid is reported as
  // it was given. The value is set before the commit, so it counts only when 0 is returned.
  if (srid_out) *srid_out = srid == 0 ? answer : srid;
  return db_trans_commit_secondary(inst);
}

int count_srefs(DB_INSTANCE* inst, const std::string& sql, int64_t* n) {
  *n = 0;
  return db_sql_int64(inst, sql, n);
}

// (id, definition) rows of the coordinate-system table, read before any is used.
int read_codes(DB_INSTANCE* inst, const std::string& sql, std::vector<std::pair<int32_t, std::string>>* out) {
  out->clear();
  DBCursor cur;
  cur.setArraySize(100);
  std::u16string w = from_utf8(sql);
  int rc = cur.prepare(inst, nullptr, w.c_str());
  if (rc == 0) rc = cur.execute();
  // A successful execute already stands on the first row, so the row is read before the next
  // fetch. No rows at all ends as success with an empty list.
  while (rc == 0) {
    int32_t id = 0;
    int ind = 0;
    // A fresh zeroed buffer for each row, so no text is carried over from the row before; a null
    // definition becomes an empty string.
    std::vector<char> def(4096, '\0');
    cur.getInt(1, &ind, &id);
    int dind = 0;
    cur.getString(2, &dind, def.data(), def.size());
    out->emplace_back(id, dind < 0 ? "" : def.data());
    rc = cur.fetch();
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// srid of an equal stored reference on the given connection (preferring 2000..299999),
// -1 in *found when none.
int find_equal(DB_INSTANCE* inst, const KxCoordRef* ref, int connection, int32_t* found_out) {
  // Builds the condition from the axes the reference has: without z the stored z values are not
  // compared, and likewise for m. The flags are not compared either. Without a reference table the
  // result is success with -1.
  int32_t found = -1;
  *found_out = -1;
  if (has_sref_table(inst)) {
    bool tables = inst->open.system_tables != 0;
    bool z = ref->object_flags & KX_CR_HAS_Z, m = ref->object_flags & KX_CR_HAS_M;
    std::string sql = "SELECT s.srid FROM " + db_srid_table_name() +
                      " s WHERE s.falsex = $1 and s.falsey = $2 and s.xyunits = $3 AND s.srtext = $4";
    int n = 4;
    // Hands out the next placeholder, so the numbers follow the conditions actually added. With
    // system tables, z and m, the xy tolerance is $5, z takes $6 to $8 and m $9 to $11.
    const auto next = [&n] { return "$" + std::to_string(++n); };
    if (tables) sql += " AND COALESCE(xycluster_tol,0.0) = " + next();
    if (z) {
      sql += " AND s.falsez = " + next();
      sql += " and s.zunits = " + next();
      sql += " AND COALESCE(zcluster_tol,0.0) = " + next();
    }
    if (m) {
      sql += " AND s.falsem = " + next();
      sql += " and s.munits = " + next();
      sql += " AND COALESCE(mcluster_tol,0.0) = " + next();
    }
    sql += " Order By srid Desc";
    // n is final only here, after the last condition. All parameters are doubles except $4, the
    // text.
    std::vector<PgParamDef> defs(n, PgParamDef{PG_CT_DOUBLE, 8});
    defs[3] = {PG_CT_STRING, 1024};
    DBCursor cur;
    cur.useConnection(connection);
    std::u16string w = from_utf8(sql);
    int rc = cur.prepareWithParams(inst, nullptr, w.c_str(), n, defs.data());
    if (rc != 0) return rc;
    std::string srtext = srtext_of(ref);
    // The binding repeats the tests and the order used to build the statement; a condition added
    // above needs its value at the same place here.
    int p = 0;
    cur.setDouble(++p, 0, ref->falsex);
    cur.setDouble(++p, 0, ref->falsey);
    cur.setDouble(++p, 0, ref->xyunits);
    cur.setString(++p, 0, srtext.c_str());
    if (tables) cur.setDouble(++p, 0, tolerance_out(ref->xy_cluster_tol));
    if (z) {
      cur.setDouble(++p, 0, ref->falsez);
      cur.setDouble(++p, 0, ref->zunits);
      cur.setDouble(++p, 0, tolerance_out(ref->z_cluster_tol));
    }
    if (m) {
      cur.setDouble(++p, 0, ref->falsem);
      cur.setDouble(++p, 0, ref->munits);
      cur.setDouble(++p, 0, tolerance_out(ref->m_cluster_tol));
    }
    rc = cur.execute();
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
    // Rows come highest first: the first one seeded from a code wins, else the lowest.
    while (rc == 0) {
      int ind = 0;
      int32_t s = 0;
      cur.getInt(1, &ind, &s);
      found = s;
      // With rows 300005, 4326 and 2100 the answer is 4326, the highest in the seeded range. With
      // 300005 and 300002 it is 300002, the last one read.
      if (s >= kSeededLow && s < kSeededHigh) break;
      rc = cur.fetch();
    }
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  }
  *found_out = found;
  return 0;
}

}  // namespace

int db_spatial_ref_find_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t storage, int32_t* srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  if (storage != kStorageStGeometry && storage != kStoragePostgis) return QO_UNSUPPORTED_STORAGE;
  int32_t found = -1;
  // Searches on the primary connection, so rows the caller has written there but not yet committed
  // are seen.
  if (int rc = find_equal(inst, ref, 0, &found)) return rc;
  if (found >= 0) {
    *srid = found;
    // The caller's reference is completed as well: it takes the stored srid and no longer counts
    // as empty.
    ref->srid = found;
    ref->state_flags &= ~KX_CR_STATE_EMPTY;
    return 0;
  }
  if (storage == kStoragePostgis) {
    *srid = -1;
    // This can succeed with *srid at -1 when PostGIS knows no matching system, so a caller using
    // PostGIS storage has to look at the value too.
    return db_coordref_get_postgis_srid(inst, ref, kKindPostgis, srid);
  }
  // Means that no equal row is stored; DB_spatial_ref_create_default relies on this code to go on
  // and write one.
  return QO_FAILURE;
}

int db_find_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t storage, int32_t* srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  if (db_spatial_ref_find_srid(inst, ref, storage, srid) == 0) return 0;
  // A new reference is made and committed on the secondary connection, as every reference
  // row is: a commit on the primary would end the caller's transaction (a layer row's
  // savepoint, a user's edits) half-way. Two sessions asking for the same new reference
  // make one row: the search is repeated under a lock that the commit releases.
  int64_t locked = 0;
  const std::u16string lock =
      from_utf8("SELECT 1 FROM pg_advisory_xact_lock(" + std::to_string(kSrefCreateLock) + ")");
  // pg_advisory_xact_lock returns void, so it stands in the FROM clause and the constant 1 gives
  // the helper an integer to read.
  if (int rc = db_select_int64_secondary(inst, lock.c_str(), &locked)) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  int32_t found = -1;
  if (storage == kStorageStGeometry) {
    // Searches on the secondary connection, where the lock was taken, since another session may
    // have stored the reference after the first search.
    if (int rc = find_equal(inst, ref, 1, &found)) {
      db_trans_rollback_secondary(inst);
      return rc;
    }
  }
  if (found >= 0) {
    *srid = found;
    ref->srid = found;
    ref->state_flags &= ~KX_CR_STATE_EMPTY;
    // Nothing was written, but the commit is still needed to end the transaction and give up the
    // advisory lock.
    return db_trans_commit_secondary(inst);
  }
  std::string authority;
  int32_t code = 0;
  int rc = db_coordsys_get_authority(inst, srtext_of(ref).c_str(), storage, &authority, &code);
  if (rc == 0) {
    int32_t answer = 0;
    // Srid 0 leaves the number to the insert function, and its answer becomes the srid of the new
    // reference.
    rc = run_sref_function(inst, "VYR_sref_def_insert", 1, ref, 0, nullptr, authority, code, &answer);
    if (rc == 0) {
      *srid = answer;
      ref->srid = answer;
      return db_trans_commit_secondary(inst);
    }
    log_print(inst, 0, "db_find_srid() Execute error.\n");
  }
  // Reached when the coordinate system can't be settled or the insert fails; the rollback also
  // gives up the lock.
  db_trans_rollback_secondary(inst);
  return rc;
}

int db_spatial_ref_insert_row(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t srid, const std::string& description,
                              const std::string& organization, int32_t* srid_out) {
  if (!inst || !ref) return QO_INVALID_POINTER;
  return write_sref_row(inst, "VYR_sref_def_insert", ref, srid, description, organization, srid_out);
}

int db_spatial_ref_update_row(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t srid, const std::string& description,
                              const std::string& organization) {
  if (!inst || !ref) return QO_INVALID_POINTER;
  // The cached copy would outlive the values it was read from.
  db_spatial_ref_cache_drop(inst, srid);
  return write_sref_row(inst, "VYR_sref_def_update", ref, srid, description, organization, nullptr);
}

// Returns 0 when the row exists and QO_SRID_UNKNOWN when it does not; another code means that the
// count itself failed.
int db_spatial_ref_exists(DB_INSTANCE* inst, int32_t srid) {
  int64_t n = 0;
  int rc = count_srefs(inst, "SELECT count(*) from " + db_srid_table_name() + " WHERE srid = " + std::to_string(srid), &n);
  if (rc != 0) return rc;
  return n > 0 ? 0 : QO_SRID_UNKNOWN;
}

int db_spatial_ref_not_in_use(DB_INSTANCE* inst, int32_t srid) {
  // Raster columns point at references as layers do: either keeps the row.
  for (const char* table : {"vyr_layers", "vyr_raster_columns"}) {
    int64_t n = 0;
    int rc = count_srefs(inst,
                      "SELECT count(*) from " + db_systab_name(inst, table) + " WHERE srid = " + std::to_string(srid),
                      &n);
    if (rc != 0) return rc;
    // The first table with a use decides. Returning 0 means that neither table refers to the srid.
    if (n > 0) return QO_SRID_IN_USE;
  }
  return 0;
}

int db_spatial_ref_create_for_code(DB_INSTANCE* inst, int32_t code, const char* definition, int32_t low,
                                   int32_t high) {
  OwnedRef r;
  if (!r.ref) return QO_INVALID_POINTER;
  KxCoordRef* ref = r.ref;
  // The unknown system has no defaults to ask for, so its origins, units and tolerances are given
  // here. Its reference gets srid 300000, just past the seeded range and below the sequence's
  // restart at 300001.
  if (code == 500000) {
    KxCoordRefSetOriginsUnits(ref, -450359962737.0495, -450359962737.0495, 10000, -100000, 10000, -100000, 10000);
    ref->xy_cluster_tol = ref->z_cluster_tol = ref->m_cluster_tol = 0.001;
    ref->srid = 300000;
  } else {
    // A code without default origins and units gets no reference, and that is not reported as a
    // failure.
    if (MUB_coordref_get_default_offsets_units(code, 0x90080, ref) != 0) return 0;
    ref->srid = code;
  }
  r.set_text(definition ? definition : "");
  seed_flags(ref);
  int32_t found = -1;
  // Both bounds are exclusive. With 2000 and 300000, code 4326 is left out if an equal row has
  // srid 4269, but gets its own row if the equal one has 300001.
  if (db_spatial_ref_find_srid(inst, ref, kStorageStGeometry, &found) == 0 && found > low && found < high &&
      code > low && code < high)
    return 0;
  int rc = db_spatial_ref_insert_row(inst, ref, ref->srid, "", "", nullptr);
  if (rc != 0) {
    db_trans_rollback(inst);
    return rc;
  }
  // The row was already committed on the secondary connection; this ends the primary transaction
  // in which the search ran.
  return db_trans_commit(inst);
}

// Seeds a list of codes as one unit: a failure undoes all rows, added coordinate systems included.
// Stored texts and system ids are read into memory first, which saves a query per code. The low
// and high bounds are exclusive and decide when an equal row makes a new one unnecessary.
int db_spatial_ref_seed(DB_INSTANCE* inst, const std::vector<std::pair<int32_t, std::string>>& codes, int32_t low,
                        int32_t high, const SrefSeedMap& seeds) {
  if (!inst) return QO_INVALID_POINTER;
  if (codes.empty()) return 0;
  const char kStep[] = "seeding spatial references";
  const int64_t total = int64_t(codes.size());
  log_print(inst, 2, "Seeding spatial references for %lld coordinate systems.\n", static_cast<long long>(total));
  common::progress_report(kStep, 0, total);

  // Everything runs on the secondary connection, where the rows are written, so each
  // search sees the rows written before it; one commit at the end.
  std::unordered_set<std::string> texts;  // stored texts: only these can have an equal row
  std::unordered_set<int32_t> systems;    // ids of the coordinate-system table
  DBCursor ins, csys_ins;
  // The work sits in a lambda so that its early returns all reach the one rollback or commit
  // below.
  auto run = [&]() -> int {
    if (has_sref_table(inst)) {
      DBCursor cur;
      cur.useConnection(1);
      cur.disableSavepoint();
      cur.setArraySize(500);
      std::u16string w = from_utf8("SELECT srtext FROM " + db_srid_table_name());
      int rc = cur.prepare(inst, nullptr, w.c_str());
      if (rc == 0) rc = cur.execute();
      std::vector<char> text(4 * kSrtextLen + 1);  // 1,024 characters of UTF-8
      for (; rc == 0; rc = cur.fetch()) {
        int ind = 0;
        text[0] = 0;
        cur.getString(1, &ind, text.data(), text.size());
        if (ind == 0) texts.insert(text.data());
      }
      // The loop ends only on a non-zero code, so anything but QO_NO_MORE_ROWS is a real failure.
      if (rc != QO_NO_MORE_ROWS) return rc;
    }
    {
      DBCursor cur;
      cur.useConnection(1);
      cur.disableSavepoint();
      cur.setArraySize(500);
      std::u16string w = from_utf8("SELECT id FROM " + db_systab_name(inst, "vyr_coordinate_systems"));
      int rc = cur.prepare(inst, nullptr, w.c_str());
      if (rc == 0) rc = cur.execute();
      for (; rc == 0; rc = cur.fetch()) {
        int ind = 0;
        int32_t id = 0;
        cur.getInt(1, &ind, &id);
        systems.insert(id);
      }
      if (rc != QO_NO_MORE_ROWS) return rc;
    }
    ins.useConnection(1);
    ins.disableSavepoint();
    // Both inserts are prepared once, on the connection that read the sets, and run again for
    // later codes.
    if (int rc = prepare_sref_function(inst, "VYR_sref_def_insert", &ins)) return rc;
    if (int rc = db_coordsys_insert_prepare(inst, &csys_ins)) return rc;

    // One reference serves all codes, so the origins, units, tolerances, flags, srid and text are
    // all set anew before it is used.
    OwnedRef r;
    if (!r.ref) return QO_INVALID_POINTER;
    KxCoordRef* ref = r.ref;
    int64_t done = 0;
    for (const auto& [code, definition] : codes) {
      common::progress_report(kStep, ++done, total);
      SrefSeed live;
      // A seed from the file is used if one is found for this code and definition, otherwise it is
      // computed. The computed seed is declared in the loop body because the pointer may refer to
      // it until the end of the pass.
      const SrefSeed* seed = db_sref_seed_find(seeds, code, definition);
      if (!seed) {
        if (int rc = db_sref_seed_compute(code, definition, &live)) return rc;
        seed = &live;
      }
      // No defaults could be had for this system, so it gets no reference; the run goes on with
      // the next code.
      if (seed->defaults_rc != 0) continue;
      ref->srid = seed->srid;
      ref->object_flags = seed->object_flags;
      ref->falsex = seed->falsex, ref->falsey = seed->falsey, ref->xyunits = seed->xyunits;
      ref->falsez = seed->falsez, ref->zunits = seed->zunits;
      ref->falsem = seed->falsem, ref->munits = seed->munits;
      ref->xy_cluster_tol = seed->xy_tol, ref->z_cluster_tol = seed->z_tol, ref->m_cluster_tol = seed->m_tol;
      r.set_text(definition);
      const std::string srtext = srtext_of(ref);
      // An equal reference already stored in the range keeps its code from a second row.
      if (texts.count(srtext)) {
        int32_t found = -1;
        if (int rc = find_equal(inst, ref, 1, &found)) return rc;
        // With bounds 2000 and 300000, code 2500 is skipped when an equal row has srid 4326, while
        // code 1500 gets its own row in any case.
        if (found > low && found < high && code > low && code < high) continue;
      }
      std::string authority;
      int32_t cs_id = 0;
      // The id comes from what the text was identified as, not from the code in the list: an
      // unidentified text gets 500000 whatever its code.
      db_coordsys_authority_of(seed->identified, &authority, &cs_id);
      if (!systems.count(cs_id)) {
        // The text names a system the table lacks: add it, named as the text names it.
        std::unique_ptr<RqObject, void (*)(RqObject*)> cs(rq_coordsys_from_string(srtext.c_str()), rq_coordsys_del);
        // Name and description follow the same rules as in db_coordsys_get_authority, so a system
        // looks the same whichever way it is added; a change belongs in both places.
        char name[RQ_NAME_MAX] = {};
        if (cs) rq_coordsys_name(cs.get(), name, sizeof name);
        CsysRecord rec;
        rec.name = std::string(name).substr(0, kCsysNameMax);
        rec.description = rec.name;
        for (char& c : rec.description)
          if (c == '_') c = ' ';
        rec.definition = srtext;
        if (rec.definition.size() > kCsysDefinitionMax) return QO_INVALID_PARAM_VALUE;
        rec.organization = authority;
        rec.id = cs_id;
        int32_t answer = 0;
        if (int rc = db_coordsys_insert_run(&csys_ins, rec, &answer)) return rc;
        if (answer != 0) return answer;
        // Remembered so that a later code with the same system does not insert it a second time.
        systems.insert(cs_id);
      }
      int32_t answer = 0;
      // The srid is passed explicitly, so the row is stored under the seed's number and not under
      // one from the sequence.
      if (int rc = exec_sref_function(&ins, ref, ref->srid, nullptr, authority, cs_id, &answer)) {
        log_print(inst, 0, "Seeding the spatial reference of coordinate system %d failed (%d).\n", code, rc);
        return rc;
      }
      texts.insert(srtext);
    }
    return 0;
  };
  int rc = run();
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  // Until this commit other sessions see neither the references nor the added systems.
  return db_trans_commit_secondary(inst);
}

int db_postgis_srid_exists(DB_INSTANCE* inst, int32_t srid) {
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  std::u16string w = from_utf8("SELECT srtext FROM public.spatial_ref_sys WHERE srid = " + std::to_string(srid));
  int rc = cur.prepare(inst, nullptr, w.c_str());
  if (rc != 0) return rc;
  rc = cur.execute();
  // A successful execute means that there is a row; its text is not read. A missing row gives
  // PG_SRID_NOT_KNOWN, other execute errors give QO_FAILURE.
  if (rc == 0) return 0;
  return rc == QO_NO_MORE_ROWS ? PG_SRID_NOT_KNOWN : QO_FAILURE;
}

// A reference with cs_id 4326 gives 4326 if PostGIS has that srid and -1 if not; a cs_id of 500000
// or more gives -1 without asking PostGIS. An srid that is not stored gives no row, which is
// different from -1.
std::string db_postgis_srid_sql(int32_t srid) {
  // The stored id and whether PostGIS knows it, in one round trip.
  return "Select case when r.cs_id >= 500000 THEN -1 WHEN NOT EXISTS (SELECT 1 FROM public.spatial_ref_sys s WHERE "
         "s.srid = coalesce(r.cs_id, 0)) THEN -1 ELSE coalesce(r.cs_id, 0) end as cs_id from " +
         db_srid_table_name() + " r where r.srid = " + std::to_string(srid) + "\n";
}

namespace {

// Stores the early answer in the instance's slot. A failed statement has a result without columns,
// so it leaves the slot unanswered and the look-up runs its own statement.
void take_srid_ahead(DB_INSTANCE* inst, const PGresult* r) {
  PgSridAhead& a = inst->srid_ahead;
  if (!a.sent || PQnfields(r) != 1) return;  // dropped meanwhile
  a.answered = true;
  a.rows = PQntuples(r);
  a.value = a.rows > 0 && !PQgetisnull(r, 0, 0) ? std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10) : 0;
}

}  // namespace

// Asks for the PostGIS srid before it is needed; db_coordref_get_postgis_srid collects the answer
// later. There is one slot per instance, so a new request replaces the one before.
bool db_postgis_srid_send_ahead(DB_INSTANCE* inst, const KxCoordRef* ref) {
  if (!inst || !ref) return false;
  db_postgis_srid_ahead_drop(inst);
  if (!has_sref_table(inst)) return false;
  PgSridAhead& a = inst->srid_ahead;
  // The slot is filled before the statement goes out, because the handler ignores an answer while
  // sent is not set.
  a.srid = ref->srid, a.sent = true;
  if (!db_primary_warm_send(inst, {PgWarmStatement(db_postgis_srid_sql(ref->srid), 0, take_srid_ahead)}))
    db_postgis_srid_ahead_drop(inst);
  // The slot is reset when sending fails, and a refers to that same slot, so this tells whether a
  // request is really on its way.
  return a.sent;
}

void db_postgis_srid_ahead_drop(DB_INSTANCE* inst) {
  if (inst) inst->srid_ahead = PgSridAhead{};
}

// Tries the stored coordinate-system id first, then the reference's text. If neither leads to a
// PostGIS srid the call still succeeds with *srid at -1, so callers have to test the value.
int db_coordref_get_postgis_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t kind, int32_t* srid, bool on_primary) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  if (kind == kKindStGeometry) {
    *srid = ref->srid;
    return 0;
  }
  if (kind != kKindPostgis) return QO_UNSUPPORTED_STORAGE;
  if (has_sref_table(inst)) {
    int64_t v = 0;
    std::u16string w = from_utf8(db_postgis_srid_sql(ref->srid));
    int rc = 0;
    // The answer asked for ahead is this look-up's while it is still on its way (no other
    // statement ran on the primary since, and none on the secondary dropped it).
    PgSridAhead& a = inst->srid_ahead;
    const bool ahead = on_primary && a.sent && a.srid == ref->srid && inst->primary_warming > 0;
    // Settling reads the outstanding answers and so runs the handler; answered can be tested only
    // after it.
    if (ahead) db_pipeline_settle(inst, inst->primary);
    if (ahead && a.answered) {
      // Turned into the codes a statement would give, so that the tests below serve both ways.
      rc = a.rows > 0 ? 0 : QO_NO_MORE_ROWS;
      v = a.value;
      db_postgis_srid_ahead_drop(inst);
    } else if (on_primary) {
      db_postgis_srid_ahead_drop(inst);
      // Under its savepoint in one round trip.
      DBCursor cur;
      // These settings have to come before prepareAndExecute, which uses the cursor as it then
      // stands.
      cur.prepareAtFirstExecute();
      cur.readsOnly();
      int ind = 0;
      if ((rc = cur.prepareAndExecute(inst, nullptr, w.c_str(), 1)) == 0) rc = cur.getInt64(1, &ind, &v);
    } else {
      rc = db_select_int64_secondary(inst, w.c_str(), &v);
    }
    if (rc == 0) {
      *srid = int32_t(v);
      // A value of -1 is an answer too, but it falls through to the search by text.
      if (v != -1) return 0;
    } else if (rc != QO_TABLE_NOEXIST && rc != QO_NO_MORE_ROWS) {
      return rc;
    }
  }
  // The stored reference names no PostGIS srid: try its coordinate-system text.
  *srid = 0;
  if (db_coordref_find_postgis_srid(inst, ref, kKindPostgis, srid) != 0 && *srid == 0) *srid = -1;
  return 0;
}

// Falls back to the reference's own srid when PostGIS has no positive one: with -1 found and a
// reference of 300001, the result is 300001.
int db_coordref_native_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid, bool on_primary) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  int32_t found = -1;
  if (int rc = db_coordref_get_postgis_srid(inst, ref, kKindPostgis, &found, on_primary)) return rc;
  *srid = found > 0 ? found : ref->srid;
  return 0;
}

// Identifies the system from the text alone. For PostGIS the result is the factory code itself;
// for ST_Geometry it is the srid of a stored reference, which db_find_srid creates if needed.
// Failures before that step are all reported as QO_COORDSYS_UNREADABLE.
int db_coordref_find_postgis_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t kind, int32_t* srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  if (!ref->description || !*ref->description) return QO_COORDSYS_UNREADABLE;
  std::unique_ptr<RqObject, void (*)(RqObject*)> cs(rq_coordsys_from_string(ref->description), rq_coordsys_del);
  int32_t code = cs ? rq_factory_code(cs.get()) : 0;
  if (code <= 0 && kind == kKindStGeometry) return QO_COORDSYS_UNREADABLE;
  if (db_postgis_srid_exists(inst, code) != 0) return QO_COORDSYS_UNREADABLE;
  int64_t n = 0;
  // ST_Geometry also needs the code in the coordinate-system table, while PostGIS needs it only in
  // spatial_ref_sys.
  std::string sql = kind == kKindStGeometry
                        ? "SELECT count(*) FROM " + db_systab_name(inst, "vyr_coordinate_systems") +
                              " WHERE id = " + std::to_string(code)
                        : "SELECT count(*) FROM public.spatial_ref_sys WHERE srid = " + std::to_string(code);
  std::u16string w = from_utf8(sql);
  if (db_select_int64_secondary(inst, w.c_str(), &n) != 0 || n == 0) return QO_COORDSYS_UNREADABLE;
  if (kind == kKindStGeometry) return db_find_srid(inst, ref, kStorageStGeometry, srid);
  *srid = code;
  return 0;
}

// True only if all the values compared match exactly, so one changed unit or tolerance makes the
// reference count as set. With check_text the description must also be UNKNOWN, in any case of
// letters; a null reference gives 0.
int db_coordref_is_unset(const KxCoordRef* ref, int check_text) {
  if (!ref) return 0;
  bool unset = ref->srid == 0 && ref->falsex == 0 && ref->falsey == 0 && ref->falsez == 0 && ref->falsem == 0 &&
               ref->xyunits == 1 && ref->zunits == 1 && ref->munits == 1 && ref->xy_cluster_tol == 2.0 &&
               ref->z_cluster_tol == 0 && ref->m_cluster_tol == 0 && ref->object_flags == 1;
  if (unset && check_text) unset = ref->description && strcasecmp(ref->description, "UNKNOWN") == 0;
  return unset ? 1 : 0;
}

// The description has to be a writable buffer of at least kSrtextLen bytes, as OwnedRef provides,
// because the text of system 4326 (WGS 84) is written straight into it.
int db_coordref_set_geographic_default(KxCoordRef* ref) {
  if (!ref || !ref->description) return QO_INVALID_POINTER;
  std::unique_ptr<RqObject, void (*)(RqObject*)> gcs(rq_factory_geogcs(4326), rq_geogcs_del);
  if (!gcs || rq_geogcs_to_string(gcs.get(), ref->description, kSrtextLen) < 0) return QO_COORDSYS_UNKNOWN;
  KxCoordRefSetCoordSys(ref, gcs.get());
  // The same precision choice as in seed_flags, but z and m are left to the caller.
  if (ref->object_flags & KX_CR_PRECISION_64) ref->object_flags = (ref->object_flags & ~KX_CR_PRECISION_64) | 1;
  int rc = KxCoordRefSetOriginsUnits(ref, -400.0, -400.0, 1e9, -100000.0, 10000.0, -100000.0, 10000.0);
  ref->xy_cluster_tol = 8.983153e-9;
  ref->z_cluster_tol = ref->m_cluster_tol = 0.001;
  return rc;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_spatial_ref_delete(DB_INSTANCE* inst, int32_t srid) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = db_spatial_ref_exists(inst, srid);
  // The row is deleted only if it exists and no layer or raster column uses it. The cached copy is
  // dropped only once the delete has succeeded.
  if (rc == 0) rc = db_spatial_ref_not_in_use(inst, srid);
  if (rc != 0) return rc;
  rc = db_sql_run(inst, "SELECT " + db_systab_name(inst, "VYR_sref_def_delete") + " (" + std::to_string(srid) + ")",
                  0, 1);
  if (rc != 0) log_print(inst, 0, "DB_spatial_ref_delete Execute error (%d).\n", rc);
  else db_spatial_ref_cache_drop(inst, srid);
  return rc;
}

// Makes sure of the default geographic reference, then seeds references for the coordinate
// systems. The coordinate-system table has to be loaded before this, as an empty one ends a first
// run with QO_TABLE_NOEXIST.
int DB_spatial_ref_create_default(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  OwnedRef r;
  if (!r.ref) return QO_INVALID_POINTER;
  KxCoordRef* ref = r.ref;
  ref->srid = -1;
  int rc = db_coordref_set_geographic_default(ref);
  if (rc != 0) return rc;
  // With both axes set, the search below also compares the origins, units and tolerances of z and
  // m.
  ref->object_flags |= KX_CR_HAS_Z | KX_CR_HAS_M;
  int32_t found = -1;
  rc = db_spatial_ref_find_srid(inst, ref, kStorageStGeometry, &found);
  // No equal row is stored. If srid 0 is free the reference is inserted, otherwise row 0 is
  // overwritten with the default values.
  if (rc == QO_SRID_UNKNOWN || rc == QO_FAILURE) {
    rc = db_spatial_ref_exists(inst, 0);
    if (rc == QO_SRID_UNKNOWN) {
      if ((rc = db_spatial_ref_insert_row(inst, ref, -1, "", "", nullptr)) != 0) {
        db_trans_rollback(inst);
        return rc;
      }
      rc = db_trans_commit(inst);
    } else if (rc == 0) {
      rc = db_spatial_ref_update_row(inst, ref, 0, "", "");
    }
  }
  if (rc != 0) return rc;

  // Seed one reference per coordinate system the first time; the sequence then starts
  // above the seeded range.
  std::string csys = db_systab_name(inst, "vyr_coordinate_systems");
  SrefSeedMap seeds;
  db_coordsys_read_seeds(inst, &seeds);
  int64_t seeded = 0;
  if (count_srefs(inst,
               "Select count(*) From " + db_srid_table_name() + " Where srid >= " + std::to_string(kSeededLow) +
                   " And srid < " + std::to_string(kSeededHigh),
               &seeded) == 0 &&
      seeded == 0) {
    std::vector<std::pair<int32_t, std::string>> codes;
    if ((rc = read_codes(inst, " SELECT ID, DEFINITION FROM " + csys + "  WHERE ID > 0 AND ID <= 300000", &codes)) !=
        0)
      return rc;
    if (codes.empty()) return QO_TABLE_NOEXIST;
    // With bounds 0 and 1000000, all codes read here lie inside, so a system whose reference
    // equals a stored one in that range gets no second row.
    if ((rc = db_spatial_ref_seed(inst, codes, 0, 1000000, seeds)) != 0) return rc;
    if ((rc = db_sql_run(inst, "Alter SEQUENCE public.vyr_spatial_references_srid_seq restart with 300001 ", 1, 1)) !=
        0)
      return rc;
  }
  std::vector<std::pair<int32_t, std::string>> missing;
  // Runs on later calls too, so systems added since are picked up. A code skipped for an equal row
  // is listed again: above 2000 it is normally skipped again, while one up to 2000 lies outside
  // the narrower bounds and gets its own row. An empty list ends at once with success.
  if ((rc = read_codes(inst,
                       " SELECT ID, DEFINITION FROM " + csys +
                           "  WHERE ID > 0 AND ID < 500000 AND ID NOT IN  (Select SRID FROM " + db_srid_table_name() +
                           " WHERE  SRID < 300000)",
                       &missing)) != 0)
    return rc;
  return db_spatial_ref_seed(inst, missing, kSeededLow, kSeededHigh, seeds);
}

}  // extern "C"
