// A raster column's DBMS objects by storage kind: the side tables (or views of a view's
// column), the business table's column with its index or unique constraint, the
// trigger, truncation, drops and grants. Every name reaching a statement passes the
// identifier check first; the GeoRaster trigger's arguments are bound. A create that
// fails midway drops what it made.
#include <initializer_list>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_dbtune.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_table_grants.h"
#include "layers/ora_layer_grants.h"
#include "raster_store/ora_raster_column.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "stream/ora_describe.h"
#include "tables/ora_table_privileges.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;


// DBTUNE parameters of a raster column's objects.
enum : int32_t {
  // Supplies the options for the index or unique constraint on the business table's column; the
  // next one does the same for the adds table.
  kBIndexRaster = 13,
  kAIndexRaster = 21,
  kRasStorage = 111,
  kRasIndexId = 112,
  kBndStorage = 113,
  kBndIndexId = 114,
  kBndIndexComposite = 115,
  kAuxStorage = 116,
  kAuxIndexComposite = 117,
  kBlkStorage = 118,
  kBlkIndexComposite = 119,
  // Its value is no storage clause but the name of a kind: verifyTable() compares it with BLOB,
  // SDO_GEORASTER and ST_RASTER.
  kRasterStorage = 121,
  kRdtStorage = 122,
  kRdtIndexComposite = 123,
};

// Oracle's answers a step passes over.
constexpr int32_t kOraColumnExists = 1430, kOraNoTable = 942, kOraNoColumn = 904, kOraNoTrigger = 4080,
                  kOraBusy = 54;

// DDL without binds: 0, or Oracle's code (the DBMS error kept in the instance).
int32_t ddl(DB_INSTANCE* inst, const Text& sql) { return db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction); }
// For LOCK TABLE and the UPDATEs, which must not end the transaction as ddl() does: a lock would
// be gone before the drop it protects.
int32_t dml(DB_INSTANCE* inst, const Text& sql) { return db_execute_immediate(inst, sql.c_str(), 0, kExecDefault); }

// An Oracle code as the product's: 0 stays 0, a tolerated code is 0, anything else -51.
int product(DB_INSTANCE* inst, int32_t ora, std::initializer_list<int32_t> tolerated = {}) {
  // Example: 942 is 0 when kOraNoTable is tolerated and QO_DB_IO_ERROR when it is not, while a
  // negative value is a product code already and passes through unchanged.
  if (ora == 0) return 0;
  for (int32_t t : tolerated)
    if (ora == t) {
      // The error record is cleared too, so a tolerated answer does not show up later as the
      // instance's last error.
      inst->common.xerr = DB_XERR{};
      return 0;
    }
  if (ora < 0) return ora;
  // Just the code is replaced; the rest of the error record keeps what Oracle reported.
  inst->common.xerr.code = QO_DB_IO_ERROR;
  return QO_DB_IO_ERROR;
}

// The side tables of a kind in creation order.
std::vector<RasterTable> tables_of(const QO_RASTERCOLUMN& c) {
  // The callers use the length of the list: four entries mean a block kind, whose tables they then
  // put in an order of their own. A value-only ST_Raster column has no side tables, so loops over
  // the list do nothing.
  switch (db_raster_storage_kind(c)) {
    case kRasterGeoRaster: return {RasterTable::data};
    case kRasterStRaster: return db_raster_value_only(c) ? std::vector<RasterTable>{}
                                                         : std::vector<RasterTable>{RasterTable::aux, RasterTable::blocks};
    default: return {RasterTable::raster, RasterTable::band, RasterTable::aux, RasterTable::blocks};
  }
}

// Cuts to `units` characters first, then raises a to z and leaves other characters as they are.
// "gis_a" with 3 units gives "GIS".
Text upper(std::u16string_view s, size_t units) {
  Text t(s.substr(0, units));
  for (char16_t& ch : t)
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
  return t;
}

}  // namespace

// The name depends on the column's id and owner and not on the business table, so creates, grants
// and drops arrive at the same name from the record alone.
Text dbRasterColumn::tableName(RasterTable table) const {
  return db_make_raster_object_name(table, record_->rastercolumn_id, record_->owner);
}

Text dbRasterColumn::businessTable() const { return Text(record_->owner) + u"." + Text(record_->table_name); }

// Must run before a method puts the record's names into SQL text. An empty name is refused here,
// ahead of the identifier check.
int dbRasterColumn::checkNames() const {
  for (const VYRWCHAR* part : {record_->owner, record_->table_name, record_->column_name}) {
    if (!part[0]) return QO_INVALID_NAME;
    if (int rc = db_ddl_name_check(part)) return rc;
  }
  return 0;
}

// Loads the DBTUNE keyword once for the life of the object; later calls return at once. Until it
// has run, param() finds nothing and clause() yields empty text. A record without a keyword passes
// null to the lookup.
int dbRasterColumn::keyword() {
  if (dbtune_) return 0;
  return vyr::common::db_dbtune_get_keyword(inst_, 0, record_->config_keyword[0] ? record_->config_keyword : nullptr, &dbtune_);
}

// A missing parameter and an empty one both answer null, so callers have one case to test.
const VYRWCHAR* dbRasterColumn::param(int32_t id) const {
  const VYRWCHAR* v = dbtune_ ? vyr::common::db_dbtune_param_get_string(dbtune_, id) : nullptr;
  return v && v[0] ? v : nullptr;
}

// prefix + the parameter's value, or nothing when it has none.
Text dbRasterColumn::clause(const char16_t* prefix, int32_t id) const {
  // Leaving out the prefix together with the value keeps the SQL valid: the value "TABLESPACE T1"
  // gives " USING INDEX TABLESPACE T1", and no value gives no USING INDEX at all.
  const VYRWCHAR* v = param(id);
  return v ? Text(prefix) + v : Text();
}

// `made` turns true between the CREATE and the copying of grants. After a failure it tells the
// caller whether this table exists and has to be dropped as well.
int dbRasterColumn::createTable(const Text& sql, RasterTable table, bool* made) {
  *made = false;
  if (int rc = product(inst_, ddl(inst_, sql))) return rc;
  *made = true;
  return db_table_copy_grants(inst_, record_->table_name, tableName(table), true);
}

// Checks the record and rewrites it in normal form: owner, storage kind, column and table name.
// `r` must be the record this object was built on, because keyword() and checkNames() read it
// through record_.
int dbRasterColumn::verifyTable(QO_RASTERCOLUMN* r) {
  const Text me = db_connected_user(inst_);
  OraTableName name;
  if (int rc = db_parse_table_name(r->table_name, me, &name)) return rc;
  if (db_strip_identifier_quotes(name.owner) != me) return QO_NOT_OWNER;
  // An owner given in the record is compared in upper case, so "gis" passes for the user GIS; an
  // empty one is filled in with the connected user.
  if (r->owner[0]) {
    const Text owner = upper(r->owner, QO_RASTERCOLUMN_NAME_LEN - 1);
    if (owner != me) return QO_NOT_OWNER;
    vyr::core::wcopy(r->owner, QO_RASTERCOLUMN_NAME_LEN, owner);
  } else {
    vyr::core::wcopy(r->owner, QO_RASTERCOLUMN_NAME_LEN, me);
  }
  // The keyword decides the kind only when the caller set no storage bits. A missing or different
  // value leaves the bits at zero.
  if ((r->rastercolumn_mask & QO_RASTERCOLUMN_STORAGE_MASK) == 0) {
    if (int rc = keyword()) return rc;
    const Text storage = upper(param(kRasterStorage) ? param(kRasterStorage) : u"", 64);
    if (storage == u"BLOB") db_raster_set_kind(r, kRasterBlob);
    else if (storage == u"SDO_GEORASTER") db_raster_set_kind(r, kRasterGeoRaster);
    else if (storage == u"ST_RASTER") db_raster_set_kind(r, kRasterStRaster);
  }
  const Text column = upper(r->column_name, QO_RASTERCOLUMN_NAME_LEN - 1);
  const Text table = db_strip_identifier_quotes(name.table);
  if (column == table) return QO_TABLE_NAMED_LIKE_COLUMN;
  vyr::core::wcopy(r->column_name, QO_RASTERCOLUMN_NAME_LEN, column);
  vyr::core::wcopy(r->table_name, QO_RASTERCOLUMN_TABLE_LEN, name.table);
  // Runs after the normalised names are stored and before they go into the SELECT below.
  if (int rc = checkNames()) return rc;
  OraDescribed described;
  // Describing a one-column SELECT shows whether the column exists and of what type, without
  // reading rows.
  const int rc = db_describe_sql(inst_, (u"SELECT t." + column + u" FROM " + name.owner + u"." + name.table + u" t").c_str(),
                                 &described);
  // For a new column this is the expected answer, so its error is cleared and the checks on an
  // existing column are skipped.
  if (rc == QO_COLUMN_NOEXIST) {
    inst_->common.xerr = DB_XERR{};
  } else if (rc != 0) {
    return rc;
  } else if (!described.columns.empty()) {
    const DB_COLUMN_DEF& c = described.columns[0];
    const int32_t kind = db_raster_storage_kind(*r);
    if (c.type == DB_CT_RASTER) {
      // A column of a raster type cannot take the INTEGER raster ids that the LONG RAW and BLOB
      // kinds store in it.
      if (r->rastercolumn_mask & QO_RASTERCOLUMN_MAY_EXIST) {
        if (kind == kRasterLongRaw || kind == kRasterBlob) return QO_INVALID_COLUMN_KIND;
      }
      // An existing GeoRaster column is marked as taken over. Because of this mark the methods
      // that create, alter, truncate or drop its objects return 0 without touching them.
      if (kind == kRasterGeoRaster) r->rastercolumn_mask |= QO_RASTERCOLUMN_TAKEN_OVER;
    } else if (c.type == DB_CT_INTEGER) {
      // The column must accept NULL: that is the value of a row without a raster, and
      // setColumnNull() writes it to all rows.
      if (!c.nullable) return QO_COLUMN_NOT_NULLABLE;
    } else {
      return QO_INVALID_COLUMN_KIND;
    }
  }
  // The bit is a request to this check alone and is taken out before the record is used further.
  r->rastercolumn_mask &= ~QO_RASTERCOLUMN_MAY_EXIST;
  return 0;
}

// Builds the statements for the kind first and then runs them in order, so that a failure at any
// step knows which tables came before it. Taken-over and value-only columns need no tables.
int dbRasterColumn::createTables() {
  if (db_raster_taken_over(*record_) || db_raster_value_only(*record_)) return 0;
  if (int rc = checkNames()) return rc;
  if (int rc = keyword()) return rc;
  const int32_t id = record_->rastercolumn_id;
  const int32_t kind = db_raster_storage_kind(*record_);
  // An empty owner gives the name used for constraints, which stand in the CREATE TABLE without a
  // schema.
  auto short_name = [&](RasterTable t) { return db_make_raster_object_name(t, id, u""); };
  std::vector<std::pair<RasterTable, Text>> steps;
  if (kind == kRasterGeoRaster) {
    // An object table of Oracle's own block type. The five key columns identify one block: raster,
    // pyramid level, band block, row and column.
    steps.push_back({RasterTable::data,
                     u"CREATE TABLE " + tableName(RasterTable::data) + u" OF MDSYS.SDO_RASTER (CONSTRAINT " +
                         short_name(RasterTable::data) +
                         u"_pk PRIMARY KEY (rasterId, pyramidLevel, bandBlockNumber, rowBlockNumber, columnBlockNumber)" +
                         clause(u" USING INDEX ", kRdtIndexComposite) + u") " + clause(u"", kRdtStorage)});
  } else {
    // One type serves both the auxiliary objects and the block data, so a column never mixes LONG
    // RAW and BLOB when created here.
    const Text t = kind == kRasterStRaster || kind == kRasterBlob ? u"BLOB" : u"LONG RAW";
    // ST_Raster columns get no raster and band tables, just the auxiliary and block tables below.
    if (kind != kRasterStRaster) {
      // raster_flags must allow NULL: NULL means in use, and the trigger writes the raster's id
      // there once its row is gone, which is what the orphan sweep looks for.
      steps.push_back({RasterTable::raster,
                       u"CREATE TABLE " + tableName(RasterTable::raster) +
                           u" (raster_id INTEGER NOT NULL, raster_flags INTEGER NULL, description NVARCHAR2(65) NULL, "
                           u"CONSTRAINT " +
                           short_name(RasterTable::raster) + u"_uk UNIQUE (raster_id)" +
                           clause(u" USING INDEX ", kRasIndexId) + u") " + clause(u"", kRasStorage)});
      // Two rules are kept by constraints: a band id occurs once in the table, and a sequence
      // number once within its raster. Raster 3 may have bands 1 and 2, and so may raster 4, but a
      // second (3, 1) is refused.
      steps.push_back(
          {RasterTable::band,
           u"CREATE TABLE " + tableName(RasterTable::band) +
               u" (rasterband_id INTEGER NOT NULL, sequence_nbr INTEGER NOT NULL, raster_id INTEGER NOT NULL, name "
               u"NVARCHAR2(65) NULL, band_flags INTEGER NOT NULL, band_width INTEGER NOT NULL, band_height INTEGER NOT "
               u"NULL, band_types INTEGER NOT NULL, block_width INTEGER NOT NULL, block_height INTEGER NOT NULL, "
               u"block_origin_x FLOAT(64) NOT NULL, block_origin_y FLOAT(64) NOT NULL, eminx FLOAT(64) NOT NULL, eminy "
               u"FLOAT(64) NOT NULL, emaxx FLOAT(64) NOT NULL, emaxy FLOAT(64) NOT NULL, cdate INTEGER NOT NULL, mdate "
               u"INTEGER NOT NULL, CONSTRAINT " +
               short_name(RasterTable::band) + u"_uk1 UNIQUE (rasterband_id)" +
               clause(u" USING INDEX ", kBndIndexId) + u", CONSTRAINT " + short_name(RasterTable::band) +
               u"_uk2 UNIQUE (raster_id, sequence_nbr)" + clause(u" USING INDEX ", kBndIndexComposite) + u") " +
               clause(u"", kBndStorage)});
    }
    // The constraint allows one auxiliary object of a given type for a band.
    steps.push_back({RasterTable::aux,
                     u"CREATE TABLE " + tableName(RasterTable::aux) + u" (rasterband_id INTEGER NOT NULL, " +
                         u"type INTEGER NOT NULL, object " + t + u" NOT NULL, CONSTRAINT " +
                         short_name(RasterTable::aux) + u"_uk UNIQUE (rasterband_id, type)" +
                         clause(u" USING INDEX ", kAuxIndexComposite) + u") " + clause(u"", kAuxStorage)});
    // Band, rrd_factor, row and column together identify a block, so storing the same block twice
    // fails instead of leaving two versions.
    steps.push_back({RasterTable::blocks,
                     u"CREATE TABLE " + tableName(RasterTable::blocks) +
                         u" (rasterband_id INTEGER NOT NULL, rrd_factor INTEGER NOT NULL, row_nbr INTEGER NOT NULL, "
                         u"col_nbr INTEGER NOT NULL, block_data " +
                         t + u" NOT NULL, CONSTRAINT " + db_make_raster_blocks_uk_name(id) +
                         u" UNIQUE (rasterband_id, rrd_factor, row_nbr, col_nbr)" +
                         clause(u" USING INDEX ", kBlkIndexComposite) + u") " + clause(u"", kBlkStorage)});
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    bool made = false;
    const int rc = createTable(steps[i].second, steps[i].first, &made);
    if (rc == 0) continue;
    // What was made goes again, the failure's error kept.
    const DB_XERR kept = inst_->common.xerr;
    // If the third table (i = 2) fails at its CREATE, tables 0 and 1 are dropped; if it fails
    // while grants are copied, made is true and table 2 goes too.
    for (size_t j = 0; j < i + (made ? 1 : 0); ++j) ddl(inst_, u"DROP TABLE " + tableName(steps[j].first));
    // The drops can overwrite the instance's error, and the caller needs the one that explains the
    // failure.
    inst_->common.xerr = kept;
    return rc;
  }
  return 0;
}

// Takes the tables in one statement and without waiting, so a table in use is reported before the
// caller has dropped or truncated anything.
int dbRasterColumn::lockTables(std::initializer_list<RasterTable> tables) {
  Text list;
  for (RasterTable t : tables) list += (list.empty() ? u"" : u", ") + tableName(t);
  // A lock is no DDL: it holds until the drops or truncations end the transaction.
  const int32_t ora = dml(inst_, u"LOCK TABLE " + list + u" IN EXCLUSIVE MODE NOWAIT");
  if (ora == kOraBusy) {
    inst_->common.xerr.code = QO_RASTER_TABLES_IN_USE;
    return QO_RASTER_TABLES_IN_USE;
  }
  // A missing table counts as success, which lets a drop that stopped halfway be run again.
  return product(inst_, ora, {kOraNoTable});
}

// The lock request covers the kind's tables before the first DROP, because a DROP commits and
// cannot be taken back if a later table turns out to be busy.
int dbRasterColumn::dropTables() {
  if (db_raster_taken_over(*record_)) return 0;
  if (int rc = checkNames()) return rc;
  const int32_t kind = db_raster_storage_kind(*record_);
  std::vector<RasterTable> drops;
  if (kind == kRasterGeoRaster) {
    if (int rc = lockTables({RasterTable::data})) return rc;
    drops = {RasterTable::data};
  } else if (kind == kRasterStRaster) {
    if (db_raster_value_only(*record_)) return 0;
    if (int rc = lockTables({RasterTable::aux, RasterTable::blocks})) return rc;
    drops = {RasterTable::aux, RasterTable::blocks};
  } else {
    if (int rc = lockTables({RasterTable::raster, RasterTable::band, RasterTable::blocks, RasterTable::aux})) return rc;
    drops = {RasterTable::raster, RasterTable::band, RasterTable::blocks, RasterTable::aux};
  }
  // Ends at the first real error. A repeated call passes over the tables already gone and goes on
  // with the rest.
  for (RasterTable t : drops)
    if (int rc = product(inst_, ddl(inst_, u"DROP TABLE " + tableName(t)), {kOraNoTable})) return rc;
  return 0;
}

// Clears the column in the business table and, for a multiversioned registration, in the adds
// table. A null reg means the business table alone.
int dbRasterColumn::setColumnNull(const DB_REGINFO* reg) {
  const Text set = u" SET " + Text(record_->column_name) + u" = NULL";
  if (int rc = product(inst_, dml(inst_, u"UPDATE " + businessTable() + set))) return rc;
  if (reg && (reg->object_flags & DB_REG_MULTIVERSION))
    return product(inst_, dml(inst_, u"UPDATE " + db_make_adds_table_name(reg->registration_id, record_->owner) + set));
  return 0;
}

// GeoRaster skips the truncation; its column is just set to NULL, and the DBMS trigger looks after
// its raster data.
int dbRasterColumn::truncateTables(const DB_REGINFO* reg) {
  if (db_raster_taken_over(*record_)) return 0;
  if (int rc = checkNames()) return rc;
  if (db_raster_storage_kind(*record_) != kRasterGeoRaster) {
    if (int rc = lockTables({RasterTable::raster, RasterTable::band, RasterTable::blocks, RasterTable::aux})) return rc;
    for (RasterTable t : {RasterTable::raster, RasterTable::band, RasterTable::blocks, RasterTable::aux})
      if (int rc = product(inst_, ddl(inst_, u"TRUNCATE TABLE " + tableName(t) + u" DROP STORAGE"), {kOraNoTable}))
        return rc;
  }
  // Comes after the truncation: for block kinds the row trigger then finds no raster left to mark,
  // and no row goes on naming a raster that is gone.
  return setColumnNull(reg);
}

// Keeps the INTEGER column and the raster table in step. Inserting id 7, or changing NULL to 7,
// requires raster 7 to exist; deleting the row or setting it to NULL marks raster 7; changing 7 to
// 8 is refused. Refusals reach the client as error -20015.
int dbRasterColumn::rasterIdTrigger() {
  const Text n = db_raster_number(record_->rastercolumn_id), c = record_->column_name, ras = tableName(RasterTable::raster);
  // The table is named without its owner, so the statement works on the connected user's table.
  // CREATE OR REPLACE lets the step be repeated.
  const Text sql =
      u"CREATE OR REPLACE TRIGGER RASTER_LAYER_" + n + u" AFTER INSERT OR DELETE OR UPDATE OF " + c + u" ON " +
      Text(record_->table_name) +
      u" FOR EACH ROW DECLARE CURSOR rasterID_cursor (newID NUMBER) IS SELECT raster_id FROM " + ras +
      u" WHERE newID = raster_id; rid NUMBER; e EXCEPTION; BEGIN IF INSERTING AND (:new." + c +
      u" IS NOT NULL) OR UPDATING AND (:new." + c + u" IS NOT NULL AND :old." + c +
      u" IS NULL) THEN OPEN rasterID_cursor (:new." + c +
      u"); FETCH rasterID_cursor INTO rid; IF rasterID_cursor%NOTFOUND THEN RAISE e; END IF; CLOSE rasterID_cursor; "
      u"END IF; IF DELETING OR UPDATING AND (:new." +
      c + u" IS NULL AND :old." + c + u" IS NOT NULL) THEN UPDATE " + ras +
      u" SET raster_flags = raster_id WHERE raster_id = :old." + c + u"; END IF; IF UPDATING AND (:new." + c +
      u" IS NOT NULL AND :old." + c + u" IS NOT NULL AND :new." + c + u" != :old." + c +
      u") THEN RAISE e; END IF; EXCEPTION WHEN e THEN raise_application_error (-20015, 'Invalid raster ID '||TO_CHAR(:new." +
      c + u")); END;";
  return product(inst_, ddl(inst_, sql));
}

// Without a table the trigger goes on the business table. For another table the name gets "_a", so
// column 12 can have RASTER_LAYER_12 and RASTER_LAYER_12_a side by side.
int dbRasterColumn::stRasterTrigger(const VYRWCHAR* table) {
  // checkNames() covers the record's names but not this argument, which also becomes SQL text.
  if (table && table[0])
    if (int rc = db_ddl_name_check(table)) return rc;
  const Text n = db_raster_number(record_->rastercolumn_id), c = record_->column_name;
  const bool other = table && table[0];
  // The trigger leaves the work to the vyr.st_raster_util package. Insert and update pass the
  // column id along with the values; delete passes the old value alone.
  const Text sql = u"create or replace trigger RASTER_LAYER_" + n + (other ? u"_a " : u" ") +
                   u"before insert or delete or update of " + c + u" on " +
                   (other ? Text(table) : Text(record_->table_name)) +
                   u" for each row begin if inserting then vyr.st_raster_util.triggerInsert (:new." + c + u", " + n +
                   u"); end if; if updating then vyr.st_raster_util.triggerUpdate (:new." + c + u", :old." + c + u", " +
                   n + u"); end if; if deleting then vyr.st_raster_util.triggerDelete (:old." + c + u"); end if; end;";
  return product(inst_, ddl(inst_, sql));
}

// The DBMS makes and keeps the GeoRaster trigger: the table and column go as values.
int dbRasterColumn::geoRasterTrigger() {
  OraCursor c;
  int rc = c.prepare(inst_, nullptr, u"BEGIN MDSYS.SDO_GEOR_UTL.createDMLTrigger (:table_name, :column_name); END;");
  if (rc == 0) rc = c.setWString(1, 0, record_->table_name);
  if (rc == 0) rc = c.setWString(2, 0, record_->column_name);
  if (rc == 0) rc = c.execute();
  // A PL/SQL block returns no rows, so "no more rows" from the execute means it ran.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// `table` matters for ST_Raster alone; the other kinds put their trigger on the record's own
// table. A value-only column gets none.
int dbRasterColumn::createUserTrigger(const VYRWCHAR* table) {
  if (int rc = checkNames()) return rc;
  switch (db_raster_storage_kind(*record_)) {
    case kRasterGeoRaster: return geoRasterTrigger();
    case kRasterStRaster: return db_raster_value_only(*record_) ? 0 : stRasterTrigger(table);
    default: return rasterIdTrigger();
  }
}

// Works from the id and must not use record_: DB_rastercolumn_drop_user_trigger builds the object
// with a null record. A trigger that does not exist counts as dropped.
int dbRasterColumn::dropUserTrigger(int32_t id) {
  return product(inst_, ddl(inst_, u"DROP TRIGGER RASTER_LAYER_" + db_raster_number(id)), {kOraNoTrigger});
}

// Adds the column, its index or unique constraint and the trigger to the business table, then the
// column and index to the adds table of a multiversioned registration. Unlike createTables() it
// does not undo earlier steps on failure.
int dbRasterColumn::alterUserTable(const DB_REGINFO* reg) {
  if (db_raster_taken_over(*record_)) return 0;
  if (int rc = checkNames()) return rc;
  // For column 12 the business table's index is vyr_rix_12 and the adds table's vyr_rix_12_a.
  const Text index = u"vyr_rix_" + db_raster_number(record_->rastercolumn_id);
  const bool versioned = reg && (reg->object_flags & DB_REG_MULTIVERSION);
  const bool history = reg && (reg->object_flags & DB_REG_HISTORY);
  const Text adds = versioned ? db_make_adds_table_name(reg->registration_id, record_->owner) : Text();
  // Needed before the clause() calls below, which would otherwise leave out the index options.
  if (int rc = keyword()) return rc;
  const Text table = businessTable(), c = record_->column_name;
  switch (db_raster_storage_kind(*record_)) {
    case kRasterStRaster: {
      // Column and constraint are added by one statement, so both come or neither. Uniqueness is
      // on the raster_id attribute of the value.
      int32_t ora = ddl(inst_, u"ALTER TABLE " + table + u" ADD (" + c + u" VYR.ST_RASTER DEFAULT NULL, CONSTRAINT " +
                                   index + u" UNIQUE (" + c + u".raster_id)" +
                                   clause(u" USING INDEX ", kBIndexRaster) + u")");
      if (ora == kOraColumnExists) {
        // The column is there: it must be an ST_Raster column.
        OraCursor probe;
        // The attribute raster_id resolves on an ST_Raster column but not on a plain one such as
        // INTEGER, which then answers QO_COLUMN_NOEXIST. An empty table is fine.
        int rc = probe.prepare(inst_, nullptr, u"SELECT t." + c + u".raster_id FROM " + table + u" t");
        if (rc == 0) rc = probe.execute();
        if (rc == QO_COLUMN_NOEXIST) return QO_INVALID_COLUMN_TYPE;
        if (rc != 0 && rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
        // Removes the "column exists" error left by the ALTER, now that the column has proved
        // usable.
        inst_->common.xerr = DB_XERR{};
        ora = 0;
      }
      if (int rc = product(inst_, ora)) return rc;
      if (!db_raster_value_only(*record_))
        if (int rc = stRasterTrigger(nullptr)) return rc;
      if (versioned)
        return product(inst_, ddl(inst_, u"ALTER TABLE " + adds + u" ADD (" + c +
                                             u" VYR.ST_RASTER DEFAULT NULL, CONSTRAINT " + index + u"_a UNIQUE (" + c +
                                             u".raster_id)" + clause(u" USING INDEX ", kAIndexRaster) + u")"));
      return 0;
    }
    case kRasterGeoRaster: {
      // An existing column is an error for this kind: columns that were there before are taken
      // over and have returned above.
      if (int rc = product(inst_, ddl(inst_, u"ALTER TABLE " + table + u" ADD (" + c +
                                                 u" SDO_GEORASTER DEFAULT NULL, CONSTRAINT " + index + u" UNIQUE (" +
                                                 c + u".rasterid)" + clause(u" USING INDEX ", kBIndexRaster) + u")")))
        return rc;
      if (int rc = geoRasterTrigger()) return rc;
      if (!versioned) return 0;
      if (int rc = product(inst_, ddl(inst_, u"ALTER TABLE " + adds + u" ADD (" + c + u" SDO_GEORASTER DEFAULT NULL)")))
        return rc;
      return product(inst_, ddl(inst_, u"CREATE INDEX " + index + u"_a ON " + adds + u" (" + c + u")" +
                                           clause(u" ", kAIndexRaster)));
    }
    default: {
      // An existing column is accepted, as verifyTable() lets a nullable INTEGER column through.
      if (int rc = product(inst_, ddl(inst_, u"ALTER TABLE " + table + u" ADD (" + c + u" INTEGER DEFAULT NULL)"),
                           {kOraColumnExists}))
        return rc;
      // The unique index keeps two rows from naming one raster; rows with NULL do not collide, as
      // Oracle does not index them here. With history the index is plain, so that several rows may
      // name the same raster.
      if (int rc = product(inst_, ddl(inst_, Text(history ? u"CREATE INDEX " : u"CREATE UNIQUE INDEX ") + index +
                                                 u" ON " + table + u" (" + c + u")" + clause(u" ", kBIndexRaster))))
        return rc;
      // The trigger's body reads and updates the raster table, so createTables() has to come
      // before this method.
      if (int rc = rasterIdTrigger()) return rc;
      if (!versioned) return 0;
      if (int rc = product(inst_, ddl(inst_, u"ALTER TABLE " + adds + u" ADD (" + c + u" INTEGER DEFAULT NULL)"),
                           {kOraColumnExists}))
        return rc;
      // Not unique, with or without history: rows of different states in the adds table may name
      // the same raster.
      return product(inst_, ddl(inst_, u"CREATE INDEX " + index + u"_a ON " + adds + u" (" + c + u")" +
                                           clause(u" ", kAIndexRaster)));
    }
  }
}

// Works on Oracle's raw code until the end, so that a missing table can be told from other
// failures and reported as QO_TABLE_NOEXIST. The adds table is altered only after the business
// table's drop succeeded.
int dbRasterColumn::dropColumn(const DB_REGINFO* reg) {
  if (db_raster_taken_over(*record_)) return 0;
  if (int rc = checkNames()) return rc;
  const Text drop = u" DROP COLUMN " + Text(record_->column_name);
  int32_t ora = ddl(inst_, u"ALTER TABLE " + businessTable() + drop);
  if (ora == 0 && db_raster_storage_kind(*record_) != kRasterGeoRaster && reg &&
      (reg->object_flags & DB_REG_MULTIVERSION))
    ora = ddl(inst_, u"ALTER TABLE " + db_make_adds_table_name(reg->registration_id, record_->owner) + drop);
  if (ora == kOraNoTable) return QO_TABLE_NOEXIST;
  return product(inst_, ora);
}

// Gives a view's raster column side objects under its own id that read the base column's tables.
// If the base is column 5 and this one is 9, the views named for 9 select from the tables named
// for 5, and code that forms names from an id works for both.
int dbRasterColumn::createViews() {
  if (int rc = checkNames()) return rc;
  QO_RASTERCOLUMN base{};
  if (int rc = DB_rastercolumn_get_info_by_id(inst_, nullptr, record_->base_rastercolumn_id, &base)) return rc;
  std::vector<RasterTable> order = tables_of(*record_);
  if (order.size() == 4) order = {RasterTable::raster, RasterTable::band, RasterTable::aux, RasterTable::blocks};
  for (size_t i = 0; i < order.size(); ++i) {
    const Text view = tableName(order[i]);
    int rc = product(inst_, ddl(inst_, u"CREATE VIEW " + view + u" AS SELECT * FROM " +
                                           db_make_raster_object_name(order[i], base.rastercolumn_id, base.owner)));
    const bool made = rc == 0;
    if (rc == 0) rc = db_table_copy_grants(inst_, record_->table_name, view, true);
    if (rc == 0) continue;
    const DB_XERR kept = inst_->common.xerr;
    // The same undoing as in createTables(): view i is included when it was created but its grants
    // failed.
    for (size_t j = 0; j < i + (made ? 1 : 0); ++j) ddl(inst_, u"DROP VIEW " + tableName(order[j]));
    inst_->common.xerr = kept;
    return rc;
  }
  return 0;
}

// Oracle answers 942 for a missing view as it does for a table, so dropping twice is harmless.
int dbRasterColumn::dropViews() {
  if (int rc = checkNames()) return rc;
  std::vector<RasterTable> order = tables_of(*record_);
  if (order.size() == 4) order = {RasterTable::raster, RasterTable::band, RasterTable::blocks, RasterTable::aux};
  for (RasterTable t : order)
    if (int rc = product(inst_, ddl(inst_, u"DROP VIEW " + tableName(t)), {kOraNoTable})) return rc;
  return 0;
}

int dbRasterColumn::grantAccess(int32_t privileges, int32_t grant_option, const VYRWCHAR* grantee) {
  if (int rc = checkNames()) return rc;
  // Writing rights bring SELECT with them, on the business table and the side tables alike.
  if (privileges & (kPrivUpdate | kPrivInsert | kPrivDelete)) privileges |= kPrivSelect;
  const Text table = businessTable();
  if (int rc = db_grant_privileges(inst_, table.c_str(), privileges, grant_option, grantee)) return rc;
  if (db_raster_taken_over(*record_)) return 0;
  // Updating a raster rewrites rows in the side tables, so UPDATE becomes full writing rights
  // there. A grant of UPDATE gives the business table SELECT and UPDATE, the side tables INSERT
  // and DELETE as well; a grant of INSERT gives both SELECT and INSERT.
  const int32_t side = privileges & kPrivUpdate ? privileges | kPrivUpdate | kPrivInsert | kPrivDelete : privileges;
  std::vector<RasterTable> order = tables_of(*record_);
  if (order.size() == 4) order = {RasterTable::raster, RasterTable::aux, RasterTable::band, RasterTable::blocks};
  for (RasterTable t : order)
    if (int rc = db_grant_privileges(inst_, tableName(t).c_str(), side, grant_option, grantee)) return rc;
  return 0;
}

// An empty mask does nothing. Otherwise the mask goes as given to the business table first and
// then to the side tables, ending at the first failure.
int dbRasterColumn::revokeAccess(int32_t privileges, const VYRWCHAR* grantee) {
  if (privileges == 0) return 0;
  if (int rc = checkNames()) return rc;
  const Text table = businessTable();
  if (int rc = db_revoke_privileges(inst_, table.c_str(), privileges, grantee)) return rc;
  if (db_raster_taken_over(*record_)) return 0;
  std::vector<RasterTable> order = tables_of(*record_);
  if (order.size() == 4) order = {RasterTable::raster, RasterTable::aux, RasterTable::band, RasterTable::blocks};
  for (RasterTable t : order)
    if (int rc = db_revoke_privileges(inst_, tableName(t).c_str(), privileges, grantee)) return rc;
  return 0;
}

// The form that can name another table for the ST_Raster trigger; the extern "C" call passes null
// and so means the business table.
int db_rastercolumn_create_user_trigger(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const VYRWCHAR* table) {
  if (!inst || !column) return QO_INVALID_POINTER;
  dbRasterColumn op(inst, column);
  return db_raster_export_result(inst, "db_rastercolumn_create_user_trigger", op.createUserTrigger(table));
}

}  // namespace vyr::ora

using namespace vyr::ora;

namespace {

// Common frame of the exports that get a column record: null checks, then an object that lives for
// this one call, then the result reported under the export's name. A DBTUNE keyword loaded by one
// export is therefore not shared with the next.
template <class Work>
int rastercolumn_export(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const char* name, Work&& work) {
  if (!inst) return QO_INVALID_POINTER;
  if (!column) return QO_INVALID_POINTER;
  dbRasterColumn op(inst, column);
  return db_raster_export_result(inst, name, work(op));
}

// The grant exports take the column by id.
template <class Work>
int rastercolumn_by_id(DB_INSTANCE* inst, int32_t id, const char* name, Work&& work) {
  if (!inst) return QO_INVALID_POINTER;
  QO_RASTERCOLUMN column{};
  // A failed lookup returns its code directly, without passing through db_raster_export_result.
  if (int rc = DB_rastercolumn_get_info_by_id(inst, nullptr, id, &column)) return rc;
  // The object points at the local record, so the work must be finished before this function
  // returns.
  dbRasterColumn op(inst, &column);
  return db_raster_export_result(inst, name, work(op));
}

}  // namespace

extern "C" {

// The record is passed twice, to the object for reading and to verifyTable() for writing; the
// caller gets it back normalised.
int DB_rastercolumn_verify_table(DB_INSTANCE* inst, QO_RASTERCOLUMN* column) {
  return rastercolumn_export(inst, column, "DB_rastercolumn_verify_table",
                             [&](dbRasterColumn& op) { return op.verifyTable(column); });
}

int DB_rastercolumn_create_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return rastercolumn_export(inst, column, "DB_rastercolumn_create_tables",
                             [](dbRasterColumn& op) { return op.createTables(); });
}

int DB_rastercolumn_drop_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return rastercolumn_export(inst, column, "DB_rastercolumn_drop_tables",
                             [](dbRasterColumn& op) { return op.dropTables(); });
}

int DB_rastercolumn_truncate_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const DB_REGINFO* registration) {
  return rastercolumn_export(inst, column, "DB_rastercolumn_truncate_tables",
                             [&](dbRasterColumn& op) { return op.truncateTables(registration); });
}

int DB_rastercolumn_alter_user_table(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const DB_REGINFO* registration) {
  return rastercolumn_export(inst, column, "DB_rastercolumn_alter_user_table",
                             [&](dbRasterColumn& op) { return op.alterUserTable(registration); });
}

int DB_rastercolumn_create_user_trigger(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return rastercolumn_export(inst, column, "DB_rastercolumn_create_user_trigger",
                             [](dbRasterColumn& op) { return op.createUserTrigger(nullptr); });
}

int DB_rastercolumn_drop_user_trigger(DB_INSTANCE* inst, int32_t rastercolumn_id) {
  if (!inst) return QO_INVALID_POINTER;
  // No record is at hand, just the id, so dropUserTrigger() is the one method this object may be
  // asked for.
  dbRasterColumn op(inst, nullptr);
  return db_raster_export_result(inst, "DB_rastercolumn_drop_user_trigger", op.dropUserTrigger(rastercolumn_id));
}

// Drops the column from the business table, and from the adds table where there is one to alter.
// Setting the values to NULL is done by DB_rastercolumn_truncate_tables instead.
int DB_rastercolumn_set_null(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const DB_REGINFO* registration) {
  if (!inst) return QO_INVALID_POINTER;
  if (!column) return QO_INVALID_POINTER;
  dbRasterColumn op(inst, column);
  const int rc = op.dropColumn(registration);
  // A table already gone is nothing to do for the caller: no print.
  return rc == QO_TABLE_NOEXIST ? rc : db_raster_export_result(inst, "DB_rastercolumn_set_null", rc);
}

int DB_rastercolumn_create_views(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return rastercolumn_export(inst, column, "DB_rastercolumn_create_views",
                             [](dbRasterColumn& op) { return op.createViews(); });
}

int DB_rastercolumn_drop_views(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return rastercolumn_export(inst, column, "DB_rastercolumn_drop_views",
                             [](dbRasterColumn& op) { return op.dropViews(); });
}

int DB_rastercolumn_grant_access(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t privileges,
                                 int32_t with_grant_option, const VYRWCHAR* grantee) {
  // The mask is the caller's; grantAccess() widens it before the grants are made.
  return rastercolumn_by_id(inst, rastercolumn_id, "DB_rastercolumn_grant_access", [&](dbRasterColumn& op) {
    return op.grantAccess(privileges, with_grant_option, grantee);
  });
}

int DB_rastercolumn_revoke_access(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t privileges,
                                  const VYRWCHAR* grantee) {
  return rastercolumn_by_id(inst, rastercolumn_id, "DB_rastercolumn_revoke_access",
                            [&](dbRasterColumn& op) { return op.revokeAccess(privileges, grantee); });
}

}  // extern "C"
