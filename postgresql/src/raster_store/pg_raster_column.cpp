// dbRasterColumn: the raster-column rows (written through the admin schema's functions),
// their reads and cache, the verification of a new column, and the DDL of its side tables,
// views, user-table column, index and delete trigger.
#include "raster_store/pg_raster_store.h"

#include <cstdlib>
#include <cstring>
#include <vector>
#include <ctime>

#include "catalog/pg_dbtune.h"
#include "statement/pg_names.h"
#include "catalog/pg_systab_util.h"
#include "statement/pg_dbms.h"
#include "connection/pg_error.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_side_tables.h"
#include "tables/pg_table_privileges.h"
#include "tables/pg_table_util.h"
#include "vyr/common/raster_cache.h"
#include "vyr/shape/coordref.h"

namespace vyr::pg {

namespace {

// DBTUNE parameters of raster columns, by number.
constexpr int32_t kBIndexRaster = 3, kAIndexRaster = 10, kRasStorage = 27, kRasIndexId = 28, kBndStorage = 29,
                  kBndIndexId = 30, kBndIndexComposite = 31, kAuxStorage = 32, kAuxIndexComposite = 33,
                  kBlkStorage = 34, kBlkIndexComposite = 35, kRasterStorage = 36;

// PostgreSQL error states that tell an expected refusal, such as a column that already exists,
// from a real failure. They are compared as text with the state the server sent.
constexpr const char* kUndefinedTable = "42P01";
constexpr const char* kDuplicateColumn = "42701";
constexpr const char* kUndefinedColumn = "42703";
constexpr const char* kInsufficientPrivilege = "42501";

// Without the engine's raster-column table no column is a raster column.
void executeLookup(PgThrowingStatement& cur) {
  // A missing table is turned into the answer for a missing column, so that callers need to handle
  // one case only; any other error goes on unchanged.
  try {
    cur.execute();
  } catch (const VyrPGError& e) {
    if (std::strcmp(e.error.sqlstate, "42P01") == 0) throw int(QO_NO_RASTER_COLUMN);
    throw;
  }
}

RasterText num(int64_t v) { return from_utf8(std::to_string(v)); }

// The prefixes are indexed by the enum's value and must follow its order. Column 12 keeps its
// tiles in vyr_blk_12. As the name depends on the id alone, renaming the user's table or column
// leaves the side tables in place.
RasterText side_name(const QO_RASTERCOLUMN& c, RasterSideTable kind) {
  static const char16_t* const prefixes[] = {u"vyr_ras_", u"vyr_bnd_", u"vyr_aux_", u"vyr_blk_"};
  return prefixes[int(kind)] + num(c.rastercolumn_id);
}

bool ieq(const RasterText& a, const char16_t* b) { return db_lower(a) == db_lower(RasterText(b)); }

}  // namespace

// Identifiers cannot be bound as parameters, so names that go into SQL text pass through here:
// lowered, checked, then quoted. The lowering comes first because a quoted name is matched by
// case. A null name is treated as empty and left to the check.
RasterText db_raster_quoted(const VYRWCHAR* name) {
  RasterText n = db_lower(name ? RasterText(name) : RasterText());
  if (!db_identifier_ok(n)) throw int(QO_INVALID_NAME);
  return from_utf8(db_quote_ident(n));
}

// Side tables sit in the schema named after the column's owner, next to the user's table.
RasterText db_raster_side_table(const QO_RASTERCOLUMN& c, RasterSideTable kind) {
  return db_raster_quoted(c.owner) + u"." + from_utf8(db_quote_ident(side_name(c, kind)));
}

RasterText db_raster_user_table(const QO_RASTERCOLUMN& c) {
  return db_raster_quoted(c.owner) + u"." + db_raster_quoted(c.table_name);
}

RasterText db_raster_user_column(const QO_RASTERCOLUMN& c) { return db_raster_quoted(c.column_name); }

// Records a database error on the stream if there is one, otherwise on the instance, prints it
// under the entry point's name and returns its code. The code may have been changed on the way, as
// insertDef does for a refused id.
int db_raster_entry_failed(DB_INSTANCE* inst, DB_STREAM* stream, const char* name, const VyrPGError& e) {
  if (stream)
    db_stream_set_pg_xerr(stream, e.error);
  else if (inst)
    db_instance_set_pg_xerr(inst, e.error);
  std::string printed = std::string(name) + "()";
  e.print(printed.c_str());
  return e.code;
}

// coordref works as input as well as output: a non-null pointer asks for the coordinate reference
// to be filled in. Clearing it first means this lookup comes back without one.
void db_raster_column_by_id(DB_INSTANCE* inst, int32_t rastercolumn_id, QO_RASTERCOLUMN* out) {
  dbRasterColumn column(inst, nullptr);
  out->coordref = nullptr;
  column.getInfoById(rastercolumn_id, out);
}

dbRasterColumn::~dbRasterColumn() = default;

bool dbRasterColumn::keepsAllInValue() const {
  // Data-model types 3 and 4 are a kind of ST_Raster column the core library names; this
  // back-end stores neither, so every column here has its side tables.
  return false;
}

// Returns the configured storage text with a blank in front, or an empty string when there is no
// keyword or the text is blank, so it can be appended to DDL as it stands. keyword_ must have been
// loaded for the right table first. The text enters the statement unquoted, hence the check that
// throws when it is refused.
RasterText dbRasterColumn::storageClause(int32_t param) const {
  const VYRWCHAR* text = keyword_ ? db_dbtune_param_get_string(keyword_, param) : nullptr;
  std::string st = db_utf8(text ? text : u"");
  if (st.find_first_not_of(" \t") == std::string::npos) return RasterText();
  if (!db_storage_clause_is_safe(st)) throw int(QO_INVALID_PARAM_VALUE);
  return u" " + from_utf8(st);
}

// Prepares a call of a function in the admin schema; a count of 2 gives "SELECT name($1,$2)". The
// caller still binds each parameter and executes.
void dbRasterColumn::runFunction(const char* function, int count, PgThrowingStatement& cur) {
  std::string sql = "SELECT " + db_systab_name(instance_, function) + "(";
  for (int i = 1; i <= count; ++i) sql += (i > 1 ? ",$" : "$") + std::to_string(i);
  sql += ")";
  cur.setStatement(from_utf8(sql).c_str());
}

// Registers the column through the admin schema's function. The id must already be in the record,
// as nothing here draws one.
void dbRasterColumn::insertDef() {
  QO_RASTERCOLUMN& r = *record_;
  int32_t srid = 0;
  if (r.coordref) {
    // Units of 0 are replaced by 1 in the caller's own coordinate reference, before it is used to
    // look up the srid.
    if (r.coordref->xyunits == 0) r.coordref->xyunits = 1;
    if (r.coordref->zunits == 0) r.coordref->zunits = 1;
    if (int rc = db_find_srid(instance_, r.coordref, kStorageStGeometry, &srid)) throw int(rc);
  }
  // Names are stored in lower case, the form in which getInfoByName looks a column up.
  RasterText owner = db_lower(r.owner), table = db_lower(r.table_name), column = db_lower(r.column_name);
  PgThrowingStatement cur(instance_);
  runFunction("VYR_rascol_def_insert", 13, cur);
  cur.setInt(0, r.rastercolumn_id);
  cur.setWString(1, r.description);
  cur.setWString(2, r.database_name[0] ? r.database_name : db_current_database(instance_).c_str());
  // The function takes the owner's name in two successive parameters, and both get the same value.
  cur.setWString(3, owner.c_str());
  cur.setWString(4, owner.c_str());
  cur.setWString(5, table.c_str());
  cur.setWString(6, column.c_str());
  cur.setInt(7, db_raster_now());
  cur.setWString(8, r.config_keyword);
  cur.setInt(9, r.minimum_id);
  cur.setInt(10, r.base_rastercolumn_id);
  cur.setInt(11, r.rastercolumn_mask);
  // Without a coordinate reference srid is still 0, and the third argument is 1 instead of 0.
  cur.setInt(12, srid, r.coordref ? 0 : 1);
  try {
    // The exception is caught by reference, so the changed code travels on with the rethrow.
    cur.execute();
  } catch (VyrPGError& e) {
    // An id this connection did not draw is a refusal, not a fault of the database.
    if (std::strcmp(e.error.sqlstate, kInsufficientPrivilege) == 0) e.code = QO_NO_PERMISSIONS;
    throw;
  }
}

// The cached row is dropped before the stored one, as in every method here that changes the
// definition; otherwise a lookup could still be answered with the old row.
void dbRasterColumn::deleteDef(int32_t rastercolumn_id) {
  db_rastercolumn_cache_remove(instance_, nullptr, rastercolumn_id);
  PgThrowingStatement cur(instance_);
  runFunction("VYR_rascol_def_delete", 1, cur);
  cur.setInt(0, rastercolumn_id);
  cur.execute();
}

// Tells whether something besides this column uses its srid, by adding the distinct raster columns
// and distinct layers that refer to it, layers also by their secondary srid. The column counts
// itself, and COUNT(DISTINCT) ignores the nulls of the outer joins: alone it gives 1 + 0 = 1, not
// shared; with one layer 1 + 1 = 2, shared.
bool dbRasterColumn::sridIsShared() {
  std::string rascol = db_systab_name(instance_, "vyr_raster_columns");
  std::string layers = db_systab_name(instance_, "vyr_layers");
  std::string sql = "SELECT COUNT(DISTINCT r.rastercolumn_id) + COUNT(DISTINCT r.layer_id) FROM (SELECT "
                    "a.rastercolumn_id, b.layer_id FROM " + rascol + " a LEFT OUTER JOIN " + layers +
                    " b ON a.srid = b.srid WHERE a.srid = (SELECT srid FROM " + rascol +
                    " WHERE rastercolumn_id = $1) UNION SELECT a.rastercolumn_id, b.layer_id FROM " + rascol +
                    " a FULL OUTER JOIN " + layers + " b ON a.srid = b.secondary_srid WHERE a.srid = (SELECT srid FROM " +
                    rascol + " WHERE rastercolumn_id = $2)) AS r (rastercolumn_id,layer_id)";
  PgThrowingStatement cur(instance_);
  cur.setStatement(from_utf8(sql).c_str());
  // Both halves of the UNION look up the column's srid, so the same id is bound twice.
  cur.setInt(0, record_->rastercolumn_id);
  cur.setInt(1, record_->rastercolumn_id);
  cur.execute();
  return cur.getInt64(0) > 1;
}

// Writes the editable fields, then the coordinate reference if the record has one. Names are not
// touched here; renameDef and renameTable change those.
void dbRasterColumn::updateDef() {
  QO_RASTERCOLUMN& r = *record_;
  db_rastercolumn_cache_remove(instance_, nullptr, r.rastercolumn_id);
  PgThrowingStatement cur(instance_);
  runFunction("VYR_rascol_def_update", 5, cur);
  cur.setInt(0, r.rastercolumn_id);
  cur.setWString(1, r.description);
  cur.setWString(2, r.config_keyword);
  cur.setInt(3, r.minimum_id);
  cur.setInt(4, r.rastercolumn_mask);
  cur.execute();
  if (!r.coordref) return;
  PgThrowingStatement sref(instance_);
  // A shared srid must not be edited in place, since that would move the other columns and layers
  // with it, so this column is pointed at an srid found for the new reference. An srid used by
  // this column alone has its text rewritten instead.
  if (sridIsShared()) {
    int32_t srid = 0;
    if (int rc = db_find_srid(instance_, r.coordref, kStorageStGeometry, &srid)) throw int(rc);
    runFunction("VYR_rascol_srid_update", 2, sref);
    sref.setInt(0, r.rastercolumn_id);
    sref.setInt(1, srid);
  } else {
    runFunction("VYR_rascol_spatial_reference_update", 2, sref);
    sref.setInt(0, r.rastercolumn_id);
    sref.setString(1, r.coordref->description ? r.coordref->description : "");
  }
  sref.execute();
}

// Writes the new column name together with the description and mask. The id is the last parameter
// here, not the first as in updateDef.
void dbRasterColumn::renameDef() {
  QO_RASTERCOLUMN& r = *record_;
  db_rastercolumn_cache_remove(instance_, nullptr, r.rastercolumn_id);
  RasterText column = db_lower(r.column_name);
  PgThrowingStatement cur(instance_);
  runFunction("VYR_rascol_def_rename_column", 4, cur);
  cur.setWString(0, column.c_str());
  cur.setWString(1, r.description);
  cur.setInt(2, r.rastercolumn_mask);
  cur.setInt(3, r.rastercolumn_id);
  cur.execute();
}

// Changes the table name in the column's row only. The name is stored as passed, apart from
// lowering, so it should come without an owner.
void dbRasterColumn::renameTable(int32_t rastercolumn_id, const VYRWCHAR* new_table) {
  if (!new_table || !*new_table) throw int(QO_INVALID_POINTER);
  db_rastercolumn_cache_remove(instance_, nullptr, rastercolumn_id);
  RasterText table = db_lower(new_table);
  PgThrowingStatement cur(instance_);
  runFunction("VYR_rascol_def_rename", 2, cur);
  cur.setWString(0, table.c_str());
  cur.setInt(1, rastercolumn_id);
  cur.execute();
}

// The select list fixes the indexes readRow uses, 0 to 22, so the two change together. The casts
// to float8 give the numeric columns one type to read. The outer join keeps raster columns that
// have no spatial reference row. The condition is appended as it is and brings its own leading
// blank.
RasterText dbRasterColumn::selectText(const char16_t* condition) const {
  return from_utf8("SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, "
                   "config_keyword, minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex::float8, "
                   "falsey::float8, xyunits::float8, falsez::float8, zunits::float8, falsem::float8, munits::float8, "
                   "srtext, a.srid, xycluster_tol::float8, zcluster_tol::float8, mcluster_tol::float8 FROM " +
                   db_systab_name(instance_, "vyr_raster_columns") + " a LEFT OUTER JOIN " + db_srid_table_name() +
                   " b ON a.srid = b.srid") +
         condition;
}

// The owner in the current database gets 30 = 2 + 4 + 8 + 16, that is select, update and the
// insert and delete bits, without a catalog query. Anyone else gets what the privilege lookup
// reports for the table.
int32_t dbRasterColumn::permissionsOf(const QO_RASTERCOLUMN& rec) {
  RasterText user = db_current_user(instance_);
  RasterText database = db_current_database(instance_);
  if (db_compare_names(instance_, rec.database_name, database.c_str()) == 0 &&
      db_compare_names(instance_, rec.owner, user.c_str()) == 0)
    return 30;
  RasterText table = RasterText(rec.owner) + u"." + rec.table_name;
  int32_t mask = 0;
  if (int rc = DB_table_get_permissions(instance_, user.c_str(), table.c_str(), &mask)) throw int(rc);
  return mask;
}

// Turns a selectText() row into a record. The caller sets out->coordref beforehand to a structure
// to fill, or to null if it wants none; its description, when not null, must have room for
// RASTERCOLUMN_TEXT_BYTES.
void dbRasterColumn::readRow(PgThrowingStatement& cur, QO_RASTERCOLUMN* out) {
  // Saved ahead of the memset, which would wipe the caller's pointer.
  KxCoordRef* ref = out->coordref;
  std::memset(out, 0, sizeof *out);
  // Four bytes: the three letters and their terminating zero.
  std::memcpy(out->tag, "RaC", 4);
  out->rastercolumn_id = cur.getInt(0);
  cur.getWString(1, out->description, QO_RASTERCOLUMN_DESCRIPTION_LEN);
  cur.getWString(2, out->database_name, QO_RASTERCOLUMN_NAME_LEN);
  cur.getWString(3, out->owner, QO_RASTERCOLUMN_NAME_LEN);
  cur.getWString(4, out->table_name, QO_RASTERCOLUMN_TABLE_LEN);
  cur.getWString(5, out->column_name, QO_RASTERCOLUMN_NAME_LEN);
  out->cdate = cur.getInt(6);
  cur.getWString(7, out->config_keyword, QO_RASTERCOLUMN_NAME_LEN);
  cur.getIntOr(8, &out->minimum_id, 1);
  out->base_rastercolumn_id = cur.getInt(9);
  out->rastercolumn_mask = cur.getInt(10);
  int32_t srid = cur.getInt(19);
  // coordref is set again only for a column with an srid. For srid 0 it stays null from the
  // memset, which tells the caller there is no reference.
  if (ref && srid != 0) {
    cur.getDouble(11, &ref->falsex);
    cur.getDouble(12, &ref->falsey);
    cur.getDouble(13, &ref->xyunits);
    cur.getDouble(14, &ref->falsez);
    cur.getDouble(15, &ref->zunits);
    cur.getDouble(16, &ref->falsem);
    cur.getDouble(17, &ref->munits);
    if (ref->description) cur.getString(18, ref->description, RASTERCOLUMN_TEXT_BYTES);
    ref->srid = srid;
    cur.getDouble(20, &ref->xy_cluster_tol);
    cur.getDouble(21, &ref->z_cluster_tol);
    cur.getDouble(22, &ref->m_cluster_tol);
    out->coordref = ref;
  }
  // Comes last, because the check needs the database, owner and table names just read.
  out->permissions = permissionsOf(*out);
}

// Reads the row and adds it to the cache with its coordinate reference even when the caller did
// not ask for one. Otherwise the entry would lack the reference for a later caller who does.
void dbRasterColumn::readRowCached(PgThrowingStatement& cur, QO_RASTERCOLUMN* out, int64_t stamp) {
  const bool wanted = out->coordref != nullptr;
  KxCoordRef own{};
  std::vector<char> text(RASTERCOLUMN_TEXT_BYTES);
  if (!wanted) {
    own.description = text.data();
    out->coordref = &own;
  }
  readRow(cur, out);
  const int rc = db_rastercolumn_cache_add(instance_, out, stamp);
  if (!wanted) out->coordref = nullptr;
  if (rc) throw int(rc);
}

// Answers from the cache when it can. On a miss, the stamp the cache gave is passed back with the
// row that is read, so both calls must stay in this order around the query.
void dbRasterColumn::getInfoById(int32_t rastercolumn_id, QO_RASTERCOLUMN* out) {
  if (!out) throw int(QO_INVALID_POINTER);
  int64_t stamp = 0;
  if (db_rastercolumn_cache_find(instance_, rastercolumn_id, nullptr, nullptr, nullptr, nullptr, out, &stamp) == 0)
    return;
  PgThrowingStatement cur(instance_);
  cur.setStatement(selectText(u" WHERE rastercolumn_id = $1").c_str());
  cur.setInt(0, rastercolumn_id);
  executeLookup(cur);
  if (cur.getRowCount() == 0) throw int(QO_NO_RASTER_COLUMN);
  readRowCached(cur, out, stamp);
}

// Finds a column by table name and, if given, column name. The table may carry its database and
// owner; missing parts default to the current database and to the given or current user. Without a
// column name the first raster column found for the table is returned.
void dbRasterColumn::getInfoByName(const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* user,
                                   QO_RASTERCOLUMN* out) {
  if (!table || !out) throw int(QO_INVALID_POINTER);
  RasterText me = user && *user ? RasterText(user) : db_current_user(instance_);
  VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
  if (int rc = db_parse_table_name(instance_, table, me.c_str(), db, owner, tab)) throw int(rc);
  RasterText database = db[0] ? RasterText(db) : db_current_database(instance_);
  RasterText col = column && *column ? db_lower(column) : RasterText();
  // A name this long would not fit the record's field with its terminator, so no row can match it.
  if (col.size() >= QO_RASTERCOLUMN_NAME_LEN) throw int(QO_INVALID_NAME);
  int64_t stamp = 0;
  if (db_rastercolumn_cache_find(instance_, 0, database.c_str(), owner, tab, col.empty() ? nullptr : col.c_str(), out,
                                 &stamp) == 0)
    return;
  PgThrowingStatement cur(instance_);
  // The fourth parameter exists only in the longer text, so the bind below depends on the same
  // test.
  cur.setStatement(selectText(col.empty() ? u" WHERE database_name = $1 AND owner = $2 AND table_name = $3"
                                          : u" WHERE database_name = $1 AND owner = $2 AND table_name = $3 AND "
                                            u"raster_column = $4")
                       .c_str());
  cur.setWString(0, database.c_str());
  cur.setWString(1, owner);
  cur.setWString(2, tab);
  if (!col.empty()) cur.setWString(3, col.c_str());
  executeLookup(cur);
  if (cur.getRowCount() == 0) throw int(QO_NO_RASTER_COLUMN);
  readRowCached(cur, out, stamp);
}

// Returns the raster columns the current user may read, in id order. The result is a single heap
// block, released with one free of the list pointer.
void dbRasterColumn::getInfoList(QO_RASTERCOLUMN** list, int32_t* count) {
  if (!list || !count) throw int(QO_INVALID_POINTER);
  *list = nullptr;
  *count = 0;
  PgThrowingStatement cur(instance_);
  cur.executeQueryText(selectText(u" ORDER BY rastercolumn_id").c_str());
  // Holds a record with the structures its pointers refer to. Copying an entry into the vector
  // leaves those pointers aimed at the loop's local object, so they are rebuilt in the final block
  // and never followed from kept.
  struct Entry {
    QO_RASTERCOLUMN rec;
    KxCoordRef ref;
    char text[RASTERCOLUMN_TEXT_BYTES];
  };
  std::vector<Entry> kept;
  for (int rows = cur.getRowCount(), i = 0; i < rows; ++i, cur.nextRow()) {
    Entry e{};
    e.ref.description = e.text;
    e.rec.coordref = &e.ref;
    readRow(cur, &e.rec);
    // Bit 2 is the right to select.
    if (e.rec.permissions & 2) kept.push_back(e);
  }
  if (kept.empty()) return;
  // One block: the records, then their coordinate references, then their texts.
  size_t n = kept.size();
  // For n columns the references start at n * sizeof(QO_RASTERCOLUMN) and the texts after n
  // references more; the text of column i is i * RASTERCOLUMN_TEXT_BYTES into the last part.
  size_t bytes = n * (sizeof(QO_RASTERCOLUMN) + sizeof(KxCoordRef) + RASTERCOLUMN_TEXT_BYTES);
  auto* block = static_cast<unsigned char*>(std::calloc(1, bytes));
  if (!block) throw int(QO_OUT_OF_MEMORY);
  auto* recs = reinterpret_cast<QO_RASTERCOLUMN*>(block);
  auto* refs = reinterpret_cast<KxCoordRef*>(block + n * sizeof(QO_RASTERCOLUMN));
  auto* texts = reinterpret_cast<char*>(block + n * (sizeof(QO_RASTERCOLUMN) + sizeof(KxCoordRef)));
  for (size_t i = 0; i < n; ++i) {
    recs[i] = kept[i].rec;
    // Used as a yes or no only: readRow left it null for a column without an srid, and such a
    // record keeps its null pointer in the result.
    if (kept[i].rec.coordref) {
      refs[i] = kept[i].ref;
      std::memcpy(texts + i * RASTERCOLUMN_TEXT_BYTES, kept[i].text, RASTERCOLUMN_TEXT_BYTES);
      refs[i].description = texts + i * RASTERCOLUMN_TEXT_BYTES;
      recs[i].coordref = &refs[i];
    }
  }
  *list = recs;
  *count = int32_t(n);
}

// Lists the raster columns that name base_id as their base, which are those made for views of it.
// The caller frees the array; with no views the pointer stays null and the count 0.
void dbRasterColumn::getViewIds(int32_t base_id, int32_t* count, int32_t** ids) {
  if (!count || !ids) throw int(QO_INVALID_POINTER);
  *count = 0;
  *ids = nullptr;
  PgThrowingStatement cur(instance_);
  cur.setStatement(from_utf8("SELECT rastercolumn_id FROM " + db_systab_name(instance_, "vyr_raster_columns") +
                             " WHERE base_rastercolumn_id = $1")
                       .c_str());
  cur.setInt(0, base_id);
  cur.execute();
  int rows = cur.getRowCount();
  if (rows == 0) return;
  auto* out = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(rows)));
  if (!out) throw int(QO_OUT_OF_MEMORY);
  for (int i = 0; i < rows; ++i, cur.nextRow()) out[i] = cur.getInt(0);
  *ids = out;
  *count = rows;
}

// Checks that a raster column may be added to the table and completes the record on the way:
// owner, database, storage kind and the bare table name. It also settles QO_RASTERCOLUMN_MAY_EXIST
// by whether a usable column is already there.
void dbRasterColumn::verifyTable() {
  QO_RASTERCOLUMN& r = *record_;
  RasterText user = db_current_user(instance_);
  VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, table[PG_TABLE_PART_LEN] = {};
  if (int rc = db_parse_table_name(instance_, r.table_name, user.c_str(), db, owner, table)) throw int(rc);
  // Only the table's owner may add a raster column, and an owner or database already set in the
  // record must agree with the current user and the parsed name.
  if (db_compare_names(instance_, owner, user.c_str()) != 0) throw int(QO_NOT_OWNER);
  if (!r.owner[0])
    wcopy(r.owner, QO_RASTERCOLUMN_NAME_LEN, user.c_str());
  else if (db_compare_names(instance_, r.owner, user.c_str()) != 0)
    throw int(QO_NOT_OWNER);
  if (!r.database_name[0]) wcopy(r.database_name, QO_RASTERCOLUMN_NAME_LEN, db_current_database(instance_).c_str());
  if (db[0] && db_compare_names(instance_, db, r.database_name) != 0) throw int(QO_INVALID_DATABASE);

  // With the storage bits unset, the configuration keyword decides: ST_RASTER selects that type,
  // and any other or missing setting leaves the kind 0, the integer column with side tables.
  if ((r.rastercolumn_mask & QO_RASTERCOLUMN_STORAGE_MASK) == 0) {
    DB_DBTUNE_KEYWORD* kw = nullptr;
    if (int rc = db_dbtune_get_keyword(instance_, 0, r.config_keyword, &kw)) throw int(rc);
    const VYRWCHAR* storage = kw ? db_dbtune_param_get_string(kw, kRasterStorage) : nullptr;
    int32_t kind = storage && ieq(storage, u"ST_RASTER") ? kRasterStorageStRaster : 0;
    // The storage kind occupies the mask from bit 16 up, so the old bits are cleared before the
    // shifted kind is put in.
    r.rastercolumn_mask = (r.rastercolumn_mask & ~QO_RASTERCOLUMN_STORAGE_MASK) | (kind << 16) |
                          QO_RASTERCOLUMN_MAY_EXIST;
  }

  if (db_lower(table) == db_lower(r.column_name)) throw int(QO_TABLE_NAMED_LIKE_COLUMN);
  // Stores the name without database and owner, since db_raster_user_table puts the owner in front
  // itself.
  wcopy(r.table_name, QO_RASTERCOLUMN_TABLE_LEN, table);
  RasterText qualified = RasterText(owner) + u"." + table;
  int16_t count = 0;
  DB_COLUMN_DEF* columns = nullptr;
  if (int rc = DB_table_describe_from_dbms(instance_, qualified.c_str(), nullptr, &count, &columns)) throw int(rc);
  int rc = 0;
  RasterText wanted = db_lower(r.column_name);
  // Looks for a column of the wanted name. A raster column is accepted for ST_Raster storage or
  // when the mask did not carry MAY_EXIST, an integer one only if nullable; any other type is
  // refused. Accepting a column clears MAY_EXIST. When no name matches, the mask stays as it was
  // and alterUserTable adds the column.
  for (int16_t i = 0; i < count; ++i) {
    if (db_lower(columns[i].name) != wanted) continue;
    if (columns[i].type == DB_CT_RASTER) {
      if (!(r.rastercolumn_mask & QO_RASTERCOLUMN_MAY_EXIST) || db_raster_storage_kind(r) == kRasterStorageStRaster)
        r.rastercolumn_mask &= ~QO_RASTERCOLUMN_MAY_EXIST;
      else
        rc = QO_INVALID_COLUMN_KIND;
    } else if (columns[i].type == DB_CT_INTEGER) {
      // The column must take nulls, as rows without a raster hold null and setNullInTables writes
      // it.
      if (columns[i].nullable)
        r.rastercolumn_mask &= ~QO_RASTERCOLUMN_MAY_EXIST;
      else
        rc = QO_COLUMN_NOT_NULLABLE;
    } else {
      rc = QO_INVALID_COLUMN_KIND;
    }
    break;
  }
  // The result is kept in rc through the loop so that the description is freed before any throw.
  std::free(columns);
  if (rc) throw int(rc);
}

// Gives a side table or view the grants the user's table has, so that whoever may use the table
// can reach its rasters too.
void dbRasterColumn::copyGrants(const RasterText& target) {
  const VYRWCHAR* targets[1] = {target.c_str()};
  if (int rc = db_table_copy_grants(instance_, record_->owner, db_lower(record_->table_name).c_str(), 1, targets, 0, 0))
    throw int(rc);
}

namespace {

// A grantee writes a raster's rows (raster, bands, tiles, auxiliary objects) only where
// the adds rows that hold the raster are in states it may edit, as it writes those rows;
// reading stays open. The table's owner is not bound by them. Tiles and auxiliary
// objects name their raster through their band: its row in the band table, or for
// ST_Raster storage the values that list it.
void create_row_policies(DB_INSTANCE* inst, const QO_RASTERCOLUMN& r, RasterSideTable kind, PgThrowingStatement& cur) {
  // Raster and band tables have a raster_id column; tile and auxiliary tables know only the band.
  // The check function takes both ids and gets a typed NULL for the one the table lacks.
  const bool by_raster = kind == RasterSideTable::raster || kind == RasterSideTable::band;
  const RasterText edits = from_utf8(db_admin_schema(inst)) + u".VYR_raster_user_can_edit(" + num(r.rastercolumn_id) +
                           (by_raster ? u", raster_id, NULL::integer)" : u", NULL::integer, rasterband_id)");
  const RasterText table = db_raster_side_table(r, kind);
  // Once row security is on, PostgreSQL hides each row that no policy admits, hence the open read
  // policy. For updates the condition is tested on the old row and on the new one, so a row can be
  // neither taken from nor moved to a raster outside the user's reach.
  for (const RasterText& sql :
       {u"ALTER TABLE " + table + u" ENABLE ROW LEVEL SECURITY",
        u"CREATE POLICY vyr_read ON " + table + u" FOR SELECT USING (true)",
        u"CREATE POLICY vyr_insert ON " + table + u" FOR INSERT WITH CHECK (" + edits + u")",
        u"CREATE POLICY vyr_update ON " + table + u" FOR UPDATE USING (" + edits + u") WITH CHECK (" + edits + u")",
        u"CREATE POLICY vyr_delete ON " + table + u" FOR DELETE USING (" + edits + u")"})
    cur.executeQueryText(sql.c_str());
}

}  // namespace

// Creates the side tables: raster, band, auxiliary and block for the integer form, the last two
// alone for ST_Raster.
void dbRasterColumn::createTables() {
  const QO_RASTERCOLUMN& r = *record_;
  if (keepsAllInValue()) return;
  // Must come before the statements are put together, because storageClause reads keyword_.
  if (int rc = db_dbtune_get_keyword(instance_, 0, r.config_keyword, &keyword_)) throw int(rc);
  PgThrowingStatement cur(instance_);
  const bool binary = db_raster_storage_kind(r) != kRasterStorageStRaster;
  // Each table gets its grants and policies right after it is made. The grants open it to others;
  // the policies then limit which rows they may write.
  auto create = [&](RasterSideTable kind, const RasterText& sql) {
    cur.executeQueryText(sql.c_str());
    copyGrants(db_raster_side_table(r, kind));
    create_row_policies(instance_, r, kind, cur);
  };
  if (binary) {
    RasterText t = db_raster_side_table(r, RasterSideTable::raster), u = side_name(r, RasterSideTable::raster);
    // storageClause begins with a blank when it is not empty. The text before it already ends in
    // one, so substr(1) drops the extra blank; an empty clause needs substr(0), since substr(1)
    // would throw on it.
    create(RasterSideTable::raster,
           u"CREATE TABLE " + t + u" (raster_id INTEGER NOT NULL, raster_flags INTEGER, description VARCHAR(65), " +
               u"CONSTRAINT " + u + u"_uk UNIQUE (raster_id)" + storageClause(kRasIndexId) + u") " +
               storageClause(kRasStorage).substr(storageClause(kRasStorage).empty() ? 0 : 1));
    t = db_raster_side_table(r, RasterSideTable::band);
    u = side_name(r, RasterSideTable::band);
    // Two constraints: a band id occurs once in the column, and within a raster each sequence
    // number occurs once.
    create(RasterSideTable::band,
           u"CREATE TABLE " + t +
               u" (rasterband_id INTEGER NOT NULL, sequence_nbr INTEGER NOT NULL, raster_id INTEGER NOT NULL, name "
               u"VARCHAR(65), band_flags INTEGER NOT NULL, band_width INTEGER NOT NULL, band_height INTEGER NOT NULL, "
               u"band_types INTEGER NOT NULL, block_width INTEGER NOT NULL, block_height INTEGER NOT NULL, "
               u"block_origin_x FLOAT8 NOT NULL, block_origin_y FLOAT8 NOT NULL, eminx FLOAT8 NOT NULL, eminy FLOAT8 "
               u"NOT NULL, emaxx FLOAT8 NOT NULL, emaxy FLOAT8 NOT NULL, cdate INTEGER NOT NULL, mdate INTEGER NOT "
               u"NULL, " +
               u"CONSTRAINT " + u + u"_uk1 UNIQUE (rasterband_id)" + storageClause(kBndIndexId) + u", CONSTRAINT " +
               u + u"_uk2 UNIQUE (raster_id, sequence_nbr)" + storageClause(kBndIndexComposite) + u") " +
               storageClause(kBndStorage).substr(storageClause(kBndStorage).empty() ? 0 : 1));
  }
  RasterText t = db_raster_side_table(r, RasterSideTable::aux), u = side_name(r, RasterSideTable::aux);
  // One object for each band and type, the pair by which db_rasterband_set_serialized_object
  // chooses between update and insert.
  create(RasterSideTable::aux,
         u"CREATE TABLE " + t + u" (rasterband_id INTEGER NOT NULL, type INTEGER NOT NULL, object BYTEA NOT NULL, " +
             u"CONSTRAINT " + u + u"_uk UNIQUE (rasterband_id, type)" + storageClause(kAuxIndexComposite) + u") " +
             storageClause(kAuxStorage).substr(storageClause(kAuxStorage).empty() ? 0 : 1));
  t = db_raster_side_table(r, RasterSideTable::block);
  // The key contains the band id with its sign, so a saved tile under -7 can stand beside the
  // current one under 7 at the same level, row and column.
  create(RasterSideTable::block,
         u"CREATE TABLE " + t +
             u" (rasterband_id INTEGER NOT NULL, rrd_factor INTEGER NOT NULL, row_nbr INTEGER NOT NULL, col_nbr "
             u"INTEGER NOT NULL, block_data BYTEA NOT NULL, " +
             u"CONSTRAINT vyr_blk_" + num(r.rastercolumn_id) +
             u"_uk UNIQUE (rasterband_id, rrd_factor, row_nbr, col_nbr)" + storageClause(kBlkIndexComposite) + u") " +
             storageClause(kBlkStorage).substr(storageClause(kBlkStorage).empty() ? 0 : 1));
}

// Runs a statement and passes over the one error state named; with a null state every error is
// thrown on. The immediate form sends the text directly, the other one prepares it first.
void dbRasterColumn::runIgnoring(const RasterText& sql, const char* sqlstate, bool immediate) {
  PgThrowingStatement cur(instance_);
  try {
    if (immediate) {
      cur.executeQueryText(sql.c_str());
    } else {
      cur.setStatement(sql.c_str());
      cur.execute();
    }
  } catch (const VyrPGError& e) {
    if (!sqlstate || std::strcmp(e.error.sqlstate, sqlstate) != 0) throw;
  }
}

void dbRasterColumn::dropTables() {
  const QO_RASTERCOLUMN& r = *record_;
  if (keepsAllInValue()) return;
  const bool binary = db_raster_storage_kind(r) != kRasterStorageStRaster;
  std::vector<RasterSideTable> kinds;
  // ST_Raster columns never had these two tables.
  if (binary) kinds = {RasterSideTable::raster, RasterSideTable::band};
  kinds.push_back(RasterSideTable::block);
  kinds.push_back(RasterSideTable::aux);
  // Each DROP names one table: a table dropped by hand is passed over, not an error.
  for (RasterSideTable kind : kinds)
    runIgnoring(u"DROP TABLE " + db_raster_side_table(r, kind), kUndefinedTable, false);
}

// Tries all four tables for both storage kinds; the two that an ST_Raster column lacks are passed
// over as undefined.
void dbRasterColumn::truncateTables() {
  const QO_RASTERCOLUMN& r = *record_;
  for (RasterSideTable kind : {RasterSideTable::raster, RasterSideTable::band, RasterSideTable::block,
                               RasterSideTable::aux})
    runIgnoring(u"TRUNCATE TABLE " + db_raster_side_table(r, kind), kUndefinedTable, false);
}

void dbRasterColumn::setNullInTables(const DB_REGINFO& registration) {
  const QO_RASTERCOLUMN& r = *record_;
  // For a column marked as taken over, the user's values are left alone.
  if (r.rastercolumn_mask & QO_RASTERCOLUMN_TAKEN_OVER) return;
  PgThrowingStatement cur(instance_);
  cur.setStatement((u"UPDATE " + db_raster_user_table(r) + u" SET " + db_raster_user_column(r) + u" = NULL").c_str());
  cur.execute();
  // Bit 8 marks a versioned table, whose adds table has the column as well and must be emptied
  // with it.
  if (registration.object_flags & 8) {
    VYRWCHAR adds[PG_OBJECT_NAME_LEN] = {};
    if (int rc = db_make_adds_table_name(instance_, registration.registration_id, r.owner, adds)) throw int(rc);
    PgThrowingStatement a(instance_);
    a.setStatement((u"UPDATE " + RasterText(adds) + u" SET " + db_raster_user_column(r) + u" = NULL").c_str());
    a.execute();
  }
}

// Deleting a user row does not delete its raster at once. The trigger marks it by setting
// raster_flags to the raster's id, so deleting the row of raster 42 stores 42 there, and
// db_rastercolumn_delete_orphans later removes each raster whose flag is not null.
void dbRasterColumn::createDeleteTrigger() {
  const QO_RASTERCOLUMN& r = *record_;
  RasterText n = num(r.rastercolumn_id);
  // The text includes the parentheses and so serves both CREATE FUNCTION and the trigger's call.
  // The function must exist before the trigger that names it.
  RasterText function = db_raster_quoted(r.owner) + u".raster_layer_" + n + u"_proc()";
  PgThrowingStatement cur(instance_);
  cur.executeQueryText((u"CREATE OR REPLACE FUNCTION " + function + u" RETURNS TRIGGER AS $$BEGIN IF (TG_OP = " +
                        u"'DELETE') THEN UPDATE " + db_raster_side_table(r, RasterSideTable::raster) +
                        u" SET raster_flags = raster_id WHERE raster_id = OLD." + db_raster_user_column(r) + u"; " +
                        u"RETURN OLD; END IF; RETURN NULL; END; $$ LANGUAGE plpgsql;")
                           .c_str());
  cur.executeQueryText((u"CREATE TRIGGER raster_layer_" + n + u" AFTER DELETE ON " + db_raster_user_table(r) +
                        u" FOR EACH ROW EXECUTE PROCEDURE " + function + u";")
                           .c_str());
}

// Sets up the insert, update and delete triggers of an ST_Raster column on the user's table or,
// when a table is passed, on that one with an _a in the trigger names. They call shared functions
// of the admin schema, which learn from their argument which raster column they serve.
void dbRasterColumn::createStRasterTriggers(const RasterText& table) {
  const QO_RASTERCOLUMN& r = *record_;
  if (keepsAllInValue()) return;
  const RasterText target = table.empty() ? db_raster_user_table(r) : table;
  const RasterText n = num(r.rastercolumn_id), suffix = table.empty() ? u" " : u"_a ";
  static const char16_t* const operations[] = {u"insert", u"update", u"delete"};
  const RasterText procedure = from_utf8(db_admin_schema(instance_)) + u".st_raster_util_trigger_";
  // One statement at a time: a prepared statement takes no list of them.
  PgThrowingStatement cur(instance_);
  // Old triggers go first, so the method can be run again on a table that already has them.
  for (const char16_t* op : operations)
    cur.executeQueryText(
        (u"drop trigger if exists raster_layer_" + RasterText(op) + u"_" + n + suffix + u"on " + target).c_str());
  for (const char16_t* op : operations)
    cur.executeQueryText((u"create trigger raster_layer_" + RasterText(op) + u"_" + n + suffix + u"before " + op +
                          u" on " + target + u" for each row EXECUTE PROCEDURE " + procedure + op + u" (" + n + u")")
                             .c_str());
}

// Drops the trigger's function, and CASCADE takes the trigger with it. The object's record is used
// if it is for this column; otherwise the row is read to learn the owner.
void dbRasterColumn::dropDeleteTrigger(int32_t rastercolumn_id) {
  QO_RASTERCOLUMN column{};
  const QO_RASTERCOLUMN* r = record_ && record_->rastercolumn_id == rastercolumn_id ? record_ : nullptr;
  if (!r) {
    try {
      db_raster_column_by_id(instance_, rastercolumn_id, &column);
      r = &column;
    } catch (...) {
      return;  // without its owner there is no function to name
    }
  }
  PgThrowingStatement cur(instance_);
  try {
    cur.executeQueryText((u"DROP FUNCTION IF EXISTS " + db_raster_quoted(r->owner) + u".raster_layer_" +
                          num(rastercolumn_id) + u"_proc() CASCADE;")
                             .c_str());
  } catch (...) {
    // Any failure of the drop is passed over: the trigger goes with its table anyway.
  }
}

// Adds the raster column and its index to the user's table and, when it is versioned, to the adds
// table. For the integer form it also creates the delete trigger, which needs the raster side
// table to be of use.
void dbRasterColumn::alterUserTable(const DB_REGINFO& registration) {
  const QO_RASTERCOLUMN& r = *record_;
  const bool versioned = registration.object_flags & 8;
  // The index is unique unless this registration flag is set.
  const bool unique = !(registration.object_flags & 0x100000);
  VYRWCHAR adds[PG_OBJECT_NAME_LEN] = {};
  if (versioned)
    if (int rc = db_make_adds_table_name(instance_, registration.registration_id, r.owner, adds)) throw int(rc);
  RasterText index = u"vyr_rix_" + num(r.rastercolumn_id);
  // Index storage follows the keyword of the table's registration, not the raster column's own as
  // in createTables.
  if (int rc = db_dbtune_get_keyword(instance_, registration.object_flags, registration.config_keyword, &keyword_))
    throw int(rc);
  const RasterText table = db_raster_user_table(r), column = db_raster_user_column(r);
  const bool st_raster = db_raster_storage_kind(r) == kRasterStorageStRaster;
  const RasterText type = st_raster ? u" ST_RASTER DEFAULT NULL" : u" INTEGER DEFAULT NULL";
  // An ST_Raster value is indexed by the raster id inside it, through an expression index; an
  // integer column already is that id.
  const RasterText key = st_raster ? u" ( raster_id(" + column + u") )" : u" (" + column + u")";
  // A column that exists already is fine here, since verifyTable has accepted its type.
  runIgnoring(u"ALTER TABLE " + table + u" ADD " + column + type, kDuplicateColumn, true);
  // With no state to ignore, any failure is thrown, such as duplicate raster ids in an existing
  // column under the unique form.
  runIgnoring(RasterText(unique ? u"CREATE UNIQUE INDEX " : u"CREATE INDEX ") + index + u" ON " + table + key +
                  storageClause(kBIndexRaster),
              nullptr, true);
  if (!st_raster) createDeleteTrigger();
  if (versioned) {
    // Both forms index the adds table without uniqueness: a versioned update writes a
    // new adds row that keeps the raster id of the row it replaces.
    runIgnoring(u"ALTER TABLE " + RasterText(adds) + u" ADD " + column + type, st_raster ? kDuplicateColumn : nullptr,
                true);
    // The _a keeps this index's name apart from the one on the user's table, as index names are
    // unique within a schema.
    runIgnoring(u"CREATE INDEX " + index + u"_a ON " + RasterText(adds) + key + storageClause(kAIndexRaster), nullptr,
                true);
  }
}

// Drops the column from the user's table and then from the adds table of a versioned one. CASCADE
// also removes what depends on the column, such as views that select it.
void dbRasterColumn::dropColumn(const DB_REGINFO& registration) {
  const QO_RASTERCOLUMN& r = *record_;
  PgThrowingStatement cur(instance_);
  cur.setStatement(
      (u"ALTER TABLE " + db_raster_user_table(r) + u" DROP COLUMN " + db_raster_user_column(r) + u" CASCADE").c_str());
  cur.execute();
  if (registration.object_flags & 8) {
    VYRWCHAR adds[PG_OBJECT_NAME_LEN] = {};
    if (int rc = db_make_adds_table_name(instance_, registration.registration_id, r.owner, adds)) throw int(rc);
    PgThrowingStatement a(instance_);
    a.setStatement((u"ALTER TABLE " + RasterText(adds) + u" DROP COLUMN " + db_raster_user_column(r) + u" CASCADE").c_str());
    a.execute();
  }
}

// A raster column of a view gets views in place of side tables, under its own id. For column 20
// over base column 12, vyr_bnd_20 reads vyr_bnd_12.
void dbRasterColumn::createViews() {
  const QO_RASTERCOLUMN& r = *record_;
  // Just the id is swapped in the copy, so the base tables are looked for under the view column's
  // own owner.
  QO_RASTERCOLUMN base = r;
  base.rastercolumn_id = r.base_rastercolumn_id;
  std::vector<RasterSideTable> kinds;
  if (db_raster_storage_kind(r) != kRasterStorageStRaster)
    kinds = {RasterSideTable::raster, RasterSideTable::band, RasterSideTable::aux, RasterSideTable::block};
  else
    kinds = {RasterSideTable::aux, RasterSideTable::block};
  PgThrowingStatement cur(instance_);
  for (RasterSideTable kind : kinds) {
    RasterText view = db_raster_side_table(r, kind);
    cur.executeQueryText((u"CREATE VIEW " + view + sideViewQuery(base, kind)).c_str());
    copyGrants(view);
  }
}

// A side view reads the base column's table with its maker's rights, as the view it
// serves does, so that a grantee of the view reads its rasters. A write through it would
// run with those rights too, past the grants and row policies the base table holds for
// the writer: the WITH form keeps the view from being updatable, and its query is inlined
// as the plain one is.
RasterText dbRasterColumn::sideViewQuery(const QO_RASTERCOLUMN& base, RasterSideTable kind) {
  return u" AS WITH b AS (SELECT * FROM " + db_raster_side_table(base, kind) + u") SELECT * FROM b";
}

// Mirrors createViews: four views for the integer form, two for ST_Raster, with one that is
// already gone passed over.
void dbRasterColumn::dropViews() {
  const QO_RASTERCOLUMN& r = *record_;
  std::vector<RasterSideTable> kinds;
  if (db_raster_storage_kind(r) != kRasterStorageStRaster)
    kinds = {RasterSideTable::raster, RasterSideTable::band, RasterSideTable::block, RasterSideTable::aux};
  else
    kinds = {RasterSideTable::aux, RasterSideTable::block};
  for (RasterSideTable kind : kinds) runIgnoring(u"DROP VIEW " + db_raster_side_table(r, kind), kUndefinedTable, false);
}

// Grants on the user's table first, then on each side table the storage kind has. An error stops
// the run at that table.
void dbRasterColumn::grantAccess(int32_t privileges, int32_t with_grant_option, const VYRWCHAR* grantee) {
  const QO_RASTERCOLUMN& r = *record_;
  // 0x1c is 4 + 8 + 16, so any right to write brings the right to read. A request for update
  // alone, 4, becomes 6 on the user's table and 6 + 8 + 16 = 30 on the side tables.
  if (privileges & 0x1c) privileges |= 2;
  RasterText user_table = RasterText(r.owner) + u"." + r.table_name;
  if (int rc = db_table_grant_access(instance_, user_table.c_str(), privileges, with_grant_option, grantee))
    throw int(rc);
  // Updating a raster rewrites its bands and tiles: update brings insert and delete.
  int32_t side = (privileges & 4) ? (privileges | 8 | 16) : privileges;
  for (RasterSideTable kind : db_raster_storage_kind(r) != kRasterStorageStRaster
                                  ? std::vector<RasterSideTable>{RasterSideTable::raster, RasterSideTable::aux,
                                                                 RasterSideTable::band, RasterSideTable::block}
                                  : std::vector<RasterSideTable>{RasterSideTable::aux, RasterSideTable::block}) {
    // Built from the plain names, not the quoted form used in SQL text, like the user's table name
    // above.
    RasterText t = RasterText(r.owner) + u"." + side_name(r, kind);
    if (int rc = db_table_grant_access(instance_, t.c_str(), side, with_grant_option, grantee)) throw int(rc);
  }
}

// Takes exactly the given privileges from the user's table and then from each side table; 0 is
// nothing to do. An error ends the run before the tables that follow.
void dbRasterColumn::revokeAccess(int32_t privileges, const VYRWCHAR* grantee) {
  const QO_RASTERCOLUMN& r = *record_;
  if (!privileges) return;
  RasterText user_table = RasterText(r.owner) + u"." + r.table_name;
  if (int rc = db_table_revoke(instance_, user_table.c_str(), privileges, grantee)) throw int(rc);
  for (RasterSideTable kind : db_raster_storage_kind(r) != kRasterStorageStRaster
                                  ? std::vector<RasterSideTable>{RasterSideTable::raster, RasterSideTable::aux,
                                                                 RasterSideTable::band, RasterSideTable::block}
                                  : std::vector<RasterSideTable>{RasterSideTable::aux, RasterSideTable::block}) {
    RasterText t = RasterText(r.owner) + u"." + side_name(r, kind);
    if (int rc = db_table_revoke(instance_, t.c_str(), privileges, grantee)) throw int(rc);
  }
}

// Deletes the rasters that the delete trigger has marked. ST_Raster columns have no raster table
// to mark and return 0 at once.
int db_rastercolumn_delete_orphans(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!column) return QO_INVALID_POINTER;
  if (db_raster_storage_kind(*column) == kRasterStorageStRaster) return 0;
  // The ids are gathered before the first delete, so the query is finished by the time its table
  // is changed.
  std::vector<int32_t> ids;
  int rc = db_raster_entry(inst, nullptr, "db_rastercolumn_delete_orphans", [&] {
    PgThrowingStatement cur(inst);
    cur.executeQueryText((u"SELECT raster_id FROM " + db_raster_side_table(*column, RasterSideTable::raster) +
                          u" WHERE raster_flags is NOT NULL")
                             .c_str());
    for (int rows = cur.getRowCount(), i = 0; i < rows; ++i, cur.nextRow()) ids.push_back(cur.getInt(0));
  });
  // Stops at the first failure and returns it. Rasters not reached keep their mark and are picked
  // up by the next call.
  for (size_t i = 0; rc == 0 && i < ids.size(); ++i)
    rc = DB_raster_def_delete(inst, column->rastercolumn_id, ids[i], 1);
  return rc;
}

// Brings the side objects of an existing column up to the present form: row policies on tables,
// the WITH query on views. Objects already current are skipped, which makes repeated calls
// harmless. Names that cannot be altered are appended to left, and changed is increased for each
// object redone, so the caller sets its starting value.
int db_rastercolumn_secure_side_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const QO_RASTERCOLUMN* base,
                                       std::vector<std::string>* left, int32_t* changed) {
  // For a view's column the base column is needed too, since the views are rebuilt over the base's
  // side tables.
  const bool of_view = column && (column->rastercolumn_mask & QO_RASTERCOLUMN_OF_VIEW);
  if (!inst || !column || !left || !changed || (of_view && !base)) return QO_INVALID_POINTER;
  const QO_RASTERCOLUMN& r = *column;
  std::vector<RasterSideTable> kinds = {RasterSideTable::aux, RasterSideTable::block};
  if (db_raster_storage_kind(r) != kRasterStorageStRaster)
    kinds.insert(kinds.begin(), {RasterSideTable::raster, RasterSideTable::band});
  return db_raster_entry(inst, nullptr, "db_rastercolumn_secure_side_tables", [&] {
    PgThrowingStatement cur(inst);
    for (RasterSideTable kind : kinds) {
      const RasterText table = db_raster_side_table(r, kind);
      SideTableState state = SideTableState::absent;
      bool view = false;
      // The state is looked up by the bare lower-case names, without the quoting that SQL text
      // needs.
      if (int rc = db_side_table_state(inst, db_utf8(db_lower(r.owner)), db_utf8(side_name(r, kind)), &state, &view))
        throw int(rc);
      // Passed over too: an object of the other kind, which this column did not make.
      if (state == SideTableState::absent || state == SideTableState::current || view != of_view) continue;
      // Reported through left and not treated as an error, so the remaining tables are still
      // handled.
      if (state == SideTableState::not_alterable) {
        left->push_back(db_utf8(table));
        continue;
      }
      if (view) {
        // Replacing a view in place keeps the grants it has, so copyGrants is not needed here as
        // it is in createViews.
        cur.executeQueryText((u"CREATE OR REPLACE VIEW " + table + dbRasterColumn::sideViewQuery(*base, kind)).c_str());
      } else {
        // Existing policies are removed first, because CREATE POLICY fails on a name the table
        // already has.
        if (int rc = db_side_table_drop_policies(inst, db_utf8(table))) throw int(rc);
        create_row_policies(inst, r, kind, cur);
      }
      ++*changed;
    }
  });
}

}  // namespace vyr::pg
