// The four tables of a raster column (created with its keyword's storage, dropped,
// truncated) and the views a raster column on a view reads its base column's tables by.
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "raster/mss_raster_column.h"
#include "schema/mss_privileges.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

using vyr::common::db_dbtune_param_get_int;
using vyr::common::db_dbtune_param_get_string;

// DBTUNE parameters of the raster tables, by number.
constexpr int32_t kRtRasStorage = 82, kRtRasIndexId = 84, kRtBndStorage = 85, kRtBndIndexId = 88,
                  kRtBndIndexComposite = 89, kRtBndPartitionId = 92, kRtBndPartitionComposite = 93,
                  kRtAuxStorage = 94, kRtAuxIndexComposite = 96, kRtAuxClusterComposite = 97, kRtBlkStorage = 98,
                  kRtBlkIndexComposite = 100, kRtBlkClusterComposite = 101, kRtBlkOutOfRow = 102,
                  kRtRasClusterId = 188;
// The out-of-row option already set.
constexpr int32_t kRtOptionAlreadySet = 15386;

// Empty when k is null or the keyword has no such parameter, so callers can paste the result into
// a statement without testing the keyword first.
std::u16string rt_param(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  const VYRWCHAR* v = k ? db_dbtune_param_get_string(k, id) : nullptr;
  return v ? vyr::core::wstr(v) : std::u16string();
}

int rt_int(const DB_DBTUNE_KEYWORD* k, int32_t id) { return k ? db_dbtune_param_get_int(k, id) : 0; }

// An index text (left out on Azure SQL Database), the closing parenthesis, the storage text.
std::u16string rt_clauses(const DB_INSTANCE* inst, const std::u16string& index, const std::u16string& storage) {
  std::u16string s;
  if (!inst->azure && !index.empty()) s += index + u" ";
  s += u") ";
  s += storage;
  return s;
}

// Turns the one expected error code, ignored, into success and passes other codes through, so a
// table that is not there does not stop the caller's loop.
int rt_run_dropping(DB_INSTANCE* inst, const std::u16string& sql, int ignored) {
  const int rc = db_execute_immediate(inst, sql, true, 1);
  return rc == ignored ? 0 : rc;
}

}  // namespace

// Fills out in creation order and returns the count. out needs room for four entries; the
// ST_Raster kind sets only the first two, so callers must loop to the returned count and not to
// four.
int db_raster_tables_of_kind(int32_t kind, RasterTable* out) {
  if (kind == kRasterKindStRaster) {
    out[0] = RasterTable::aux;
    out[1] = RasterTable::block;
    return 2;
  }
  out[0] = RasterTable::raster;
  out[1] = RasterTable::band;
  out[2] = RasterTable::aux;
  out[3] = RasterTable::block;
  return 4;
}

// Joins the parts that are not empty with dots. A database without an owner still needs the
// owner's place held: d, empty and t give d..t (brackets aside), which the server resolves through
// the default schema, whereas d.t would be read as owner and table.
std::u16string db_raster_qualified(std::u16string_view database, std::u16string_view owner,
                                   std::u16string_view object) {
  std::u16string s;
  if (!database.empty()) s += db_bracket_identifier(database) + u".";
  if (!owner.empty()) s += db_bracket_identifier(owner) + u".";
  else if (!database.empty()) s += u".";
  return s + db_bracket_identifier(object);
}

// int(table) indexes prefixes, so the enumerators must keep the values raster 0, band 1, aux 2 and
// block 3. The block table of column 7 is VYR_blk_7.
std::u16string db_raster_table_bare(RasterTable table, int32_t rastercolumn_id) {
  static const char16_t* const prefixes[] = {u"VYR_ras_", u"VYR_bnd_", u"VYR_aux_", u"VYR_blk_"};
  return prefixes[int(table)] + vyr::core::widen(std::to_string(rastercolumn_id));
}

RasterColumnOperation::~RasterColumnOperation() = default;

std::u16string RasterColumnOperation::tableName(RasterTable table) const {
  return db_raster_qualified(vyr::core::wstr(record_->database_name), vyr::core::wstr(record_->owner),
                             db_raster_table_bare(table, record_->rastercolumn_id));
}

std::u16string RasterColumnOperation::grantTable() const {
  return db_raster_qualified(u"", vyr::core::wstr(record_->owner), vyr::core::wstr(record_->table_name));
}

std::u16string RasterColumnOperation::businessTable() const {
  return db_raster_qualified(vyr::core::wstr(record_->database_name), vyr::core::wstr(record_->owner),
                             vyr::core::wstr(record_->table_name));
}

// Fetches the keyword once per operation and keeps it in dbtune_; later calls return at once. An
// empty keyword in the record means DEFAULTS. It has to run before createTable, which reads
// dbtune_ directly and would take a null one as a keyword with no parameters set.
int RasterColumnOperation::keyword() {
  if (dbtune_) return 0;
  const VYRWCHAR* k = record_->config_keyword[0] ? record_->config_keyword : u"DEFAULTS";
  return db_dbtune_get_raster_keyword(inst_, k, &dbtune_);
}

// The source of the grants is the record's own business table, so a newly made table or view is
// opened to the same grantees as the table it serves.
int RasterColumnOperation::reissueGrants(const std::u16string& target) {
  return db_table_copy_grants(inst_, record_->owner, record_->table_name, {target}, true, 0);
}

std::u16string RasterColumnOperation::grantName(RasterTable table) const {
  // GRANT takes no database part: the tables of the current database, by owner.
  return db_raster_qualified(u"", vyr::core::wstr(record_->owner), db_raster_table_bare(table, record_->rastercolumn_id));
}

// Builds one CREATE TABLE text, runs it and then copies the grants. The constraints are declared
// inside the statement and named after the bare table name, such as VYR_aux_7_pk for column 7.
int RasterColumnOperation::createTable(RasterTable table) {
  const DB_DBTUNE_KEYWORD* k = dbtune_;
  const bool azure = inst_->azure != 0;
  const bool st_raster = db_raster_storage_kind(*record_) == kRasterKindStRaster;
  const std::u16string name = tableName(table);
  const std::u16string t = db_raster_table_bare(table, record_->rastercolumn_id);
  std::u16string sql;
  switch (table) {
    case RasterTable::raster:
      sql = u"CREATE TABLE " + name +
            u" (raster_id     INTEGER      NOT NULL,       raster_flags  INTEGER          NULL,      description   "
            u"NVARCHAR(65)     NULL,      CONSTRAINT " +
            t + u"_pk PRIMARY KEY " + (azure || rt_int(k, kRtRasClusterId) > 0 ? u" CLUSTERED " : u" NONCLUSTERED ") +
            u"(raster_id) " + rt_clauses(inst_, rt_param(k, kRtRasIndexId), rt_param(k, kRtRasStorage));
      break;
    case RasterTable::band: {
      // The two lists are the fixed columns of the band table's two keys. What the lookups return
      // is appended straight after those columns, so a text that is not empty must bring its own
      // leading comma. Both lookups run before the statement is built, so their failure leaves no
      // band table behind.
      const std::u16string id_list = u"rasterband_id", composite_list = u"raster_id, sequence_nbr";
      std::u16string extra_id, extra_composite;
      if (int rc = db_dbtune_get_extra_index_column(inst_, k, kRtBndPartitionId, name, &id_list, 1, &extra_id))
        return rc;
      if (int rc = db_dbtune_get_extra_index_column(inst_, k, kRtBndPartitionComposite, name, &composite_list, 1,
                                                    &extra_composite))
        return rc;
      // A table can have only one clustered index. On Azure the primary key takes it by default:
      // with both parameters 0 the primary key is CLUSTERED. With kBND_CLUSTER_COMPOSITE 1 and
      // kBND_CLUSTER_ID 0 the primary key becomes NONCLUSTERED and the _uk2 constraint CLUSTERED.
      const bool cluster_id = (azure && rt_int(k, kBND_CLUSTER_COMPOSITE) <= 0) || rt_int(k, kBND_CLUSTER_ID) > 0;
      const std::u16string index_id = rt_param(k, kRtBndIndexId);
      sql = u"CREATE TABLE " + name +
            u"   (rasterband_id  INTEGER      NOT NULL,   sequence_nbr   INTEGER      NOT NULL,   raster_id      "
            u"INTEGER      NOT NULL,   name           NVARCHAR(65)     NULL,   band_flags     INTEGER      NOT NULL,  "
            u" band_width     INTEGER      NOT NULL,   band_height    INTEGER      NOT NULL,   band_types     INTEGER  "
            u"    NOT NULL,   block_width    INTEGER      NOT NULL,   block_height   INTEGER      NOT NULL,   "
            u"block_origin_x DOUBLE PRECISION   NOT NULL,   block_origin_y DOUBLE PRECISION   NOT NULL,   eminx        "
            u"  DOUBLE PRECISION   NOT NULL,   eminy          DOUBLE PRECISION   NOT NULL,   emaxx          DOUBLE "
            u"PRECISION   NOT NULL,   emaxy          DOUBLE PRECISION   NOT NULL,   cdate          INTEGER      NOT "
            u"NULL,   mdate          INTEGER      NOT NULL,   CONSTRAINT " +
            t + u"_pk PRIMARY KEY " + (cluster_id ? u"CLUSTERED " : u"NONCLUSTERED ") + u"(rasterband_id" + extra_id +
            u") " + (index_id.empty() ? u"" : index_id + u" ") + u", " + u" CONSTRAINT " + t + u"_uk2 UNIQUE " +
            (rt_int(k, kBND_CLUSTER_COMPOSITE) > 0 ? u"CLUSTERED " : u"") + u"(raster_id, sequence_nbr" +
            extra_composite + u") " + rt_clauses(inst_, rt_param(k, kRtBndIndexComposite), rt_param(k, kRtBndStorage));
      break;
    }
    case RasterTable::aux:
      sql = u"CREATE TABLE " + name +
            u"   (rasterband_id   INTEGER   NOT NULL,   type            INTEGER   NOT NULL,   object          " +
            (st_raster ? u"VARBINARY(MAX) NOT NULL" : u"VARBINARY(MAX)  NOT NULL") + u",   CONSTRAINT " + t +
            u"_pk PRIMARY KEY " + (azure || rt_int(k, kRtAuxClusterComposite) > 0 ? u"CLUSTERED " : u"NONCLUSTERED ") +
            u"(rasterband_id, type) " + rt_clauses(inst_, rt_param(k, kRtAuxIndexComposite), rt_param(k, kRtAuxStorage));
      break;
    case RasterTable::block:
      // The key order keeps the blocks of one band and rrd_factor together, by row and then
      // column, so reading them is a range of the key. The key also refuses a second block at the
      // same position.
      sql = u"CREATE TABLE " + name +
            u"  (rasterband_id   INTEGER   NOT NULL,   rrd_factor      INTEGER   NOT NULL,   row_nbr         INTEGER   "
            u"NOT NULL,   col_nbr         INTEGER   NOT NULL,   block_data      " +
            (st_raster ? u"VARBINARY(MAX) NOT NULL" : u"VARBINARY(MAX)  NOT NULL") + u",   CONSTRAINT " + t +
            u"_pk PRIMARY KEY  " + (azure || rt_int(k, kRtBlkClusterComposite) > 0 ? u"CLUSTERED " : u"NONCLUSTERED ") +
            u"(rasterband_id, rrd_factor, row_nbr, col_nbr) " +
            rt_clauses(inst_, rt_param(k, kRtBlkIndexComposite), rt_param(k, kRtBlkStorage));
      break;
  }
  vyr::odbc::CliCursor cursor;
  if (int rc = cursor.prepareAndExecute(inst_, nullptr, sql, kCursorPrimaryDefault)) {
    // Much of the statement comes from keyword texts, so the whole of it is logged on a failure to
    // show a bad storage or index clause in its place.
    MUB_print_vyrerr(inst_->common.log, VYR_LOG_DIAG, "SQL Stmt: <%s>\n", vyr::core::narrow(sql).c_str());
    return rc;
  }
  return reissueGrants(grantName(table));
}

int RasterColumnOperation::createTables() {
  if (db_raster_taken_over(*record_)) return 0;
  if (int rc = keyword()) return rc;
  RasterTable tables[4];
  const int n = db_raster_tables_of_kind(db_raster_storage_kind(*record_), tables);
  for (int i = 0; i < n; ++i)
    if (int rc = createTable(tables[i])) return rc;
  if (rt_int(dbtune_, kRtBlkOutOfRow) > 0) {
    // After this commit a rollback can no longer remove the tables, so the failure paths below
    // have to drop them explicitly.
    if (int rc = db_trans_commit(inst_)) return rc;
    const std::u16string block = tableName(RasterTable::block);
    // The table's name is bound, never pasted into the literal.
    const int32_t spec[] = {DB_CT_NSTRING, 400, kParamInput};
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareCallWithDirections(inst_, nullptr, u"sp_tableoption ?,'large value types out of row','1' ",
                                              1, spec, kCursorPrimaryDefault);
    if (rc == 0) rc = cursor.setWString(1, 0, block.c_str());
    if (rc) {
      MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR,
                       db_raster_storage_kind(*record_) == kRasterKindStRaster
                           ? "blk table set text in row option error\n"
                           : "blk table out of row option error\n");
      // dropTables runs statements of its own that can overwrite the instance's error, so the
      // error of the option call is saved and put back. The result of the drop is ignored and rc
      // stays that of the first failure.
      DB_XERR kept = inst_->common.xerr;
      dropTables();
      inst_->common.xerr = kept;
      return rc;
    }
    rc = cursor.execute();
    if (rc && inst_->common.xerr.dbms_code != kRtOptionAlreadySet) {
      MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR, "blk table Set text in row option error\n");
      DB_XERR kept = inst_->common.xerr;
      dropTables();
      inst_->common.xerr = kept;
      return rc;
    }
  }
  return db_trans_commit(inst_);
}

// Can be run again after a partial drop, because a missing table counts as dropped. Another
// failure returns at once, before the commit. createTables also uses it as its cleanup.
int RasterColumnOperation::dropTables() {
  if (db_raster_taken_over(*record_)) return 0;
  // Kind 3 drops block, then aux; binary raster, band, block, aux.
  const bool st_raster = db_raster_storage_kind(*record_) == kRasterKindStRaster;
  const std::vector<RasterTable> order =
      st_raster ? std::vector<RasterTable>{RasterTable::block, RasterTable::aux}
                : std::vector<RasterTable>{RasterTable::raster, RasterTable::band, RasterTable::block, RasterTable::aux};
  for (RasterTable table : order)
    if (int rc = rt_run_dropping(inst_, u"drop table " + tableName(table), QO_TABLE_NOEXIST)) return rc;
  return db_trans_commit(inst_);
}

// Empties the tables behind the column, then sets the column to NULL where rows refer to them, so
// that no row keeps pointing at raster data that is gone. Unlike createTables and dropTables it
// does not commit, which is left to the caller.
int RasterColumnOperation::truncateTables(const DB_REGINFO* registration) {
  if (db_raster_taken_over(*record_)) return 0;
  inst_->common.xerr = DB_XERR{};
  // All four tables are tried whatever the kind. An ST_Raster column has no raster or band table,
  // and QO_TABLE_NOEXIST from those two statements is ignored.
  for (RasterTable table : {RasterTable::raster, RasterTable::band, RasterTable::block, RasterTable::aux})
    if (int rc = rt_run_dropping(inst_, u"TRUNCATE TABLE " + tableName(table), QO_TABLE_NOEXIST)) return rc;
  const std::u16string column = db_bracket_identifier(vyr::core::wstr(record_->column_name));
  if (int rc = db_execute_immediate(inst_, u"UPDATE " + businessTable() + u" SET " + column + u" = NULL", false, 1))
    return rc;
  // Without a registration or its multiversion flag the work ends with the business table. With
  // the flag, registration 12 has the column set to NULL in table a12 as well.
  if (!registration || !(registration->object_flags & DB_REG_MULTIVERSION)) return 0;
  const std::u16string adds =
      db_raster_qualified(vyr::core::wstr(record_->database_name), vyr::core::wstr(record_->owner),
                          u"a" + vyr::core::widen(std::to_string(registration->registration_id)));
  return db_execute_immediate(inst_, u"UPDATE " + adds + u" SET " + column + u" = NULL", false, 1);
}

// Gives the column its own names over the base column's tables: for column 9 on base 4, VYR_blk_9
// selects from VYR_blk_4. The kind is read from this record and the table names from the base's,
// so the two columns must be of the same kind.
int RasterColumnOperation::createViews() {
  QO_RASTERCOLUMN base{};
  if (int rc = DB_rastercolumn_get_info_by_id(inst_, nullptr, record_->base_rastercolumn_id, &base)) return rc;
  // base_op works on the address of base, so base has to outlive it.
  RasterColumnOperation base_op(inst_, &base);
  RasterTable tables[4];
  const int n = db_raster_tables_of_kind(db_raster_storage_kind(*record_), tables);
  for (int i = 0; i < n; ++i) {
    // made from the id alone: one identifier without brackets
    const std::u16string view = db_raster_table_bare(tables[i], record_->rastercolumn_id);
    if (int rc = db_execute_immediate(inst_, u"CREATE VIEW " + view + u" as select * from " + base_op.tableName(tables[i]),
                                      true, 1))
      return rc;
    if (int rc = reissueGrants(view)) return rc;  // in the default schema, as made
  }
  return 0;
}

// A view that is already gone is passed over, so a partial drop can be repeated. There is no
// commit here, unlike in dropTables.
int RasterColumnOperation::dropViews() {
  const bool st_raster = db_raster_storage_kind(*record_) == kRasterKindStRaster;
  const std::vector<RasterTable> order =
      st_raster ? std::vector<RasterTable>{RasterTable::block, RasterTable::aux}
                : std::vector<RasterTable>{RasterTable::raster, RasterTable::band, RasterTable::block, RasterTable::aux};
  for (RasterTable table : order) {
    const std::u16string view = tableName(table);
    const int rc = DB_view_drop(inst_, view.c_str());
    if (rc && rc != QO_VIEW_NOEXIST) return rc;
  }
  return 0;
}

// Returns rc unchanged so that an export can wrap its result in one expression. message is used as
// a format and must hold exactly one %d, for rc.
int db_raster_export(DB_INSTANCE* inst, const char* message, int rc) {
  if (rc && inst) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, message, rc);
  return rc;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// The pointers are checked before the operation is built, since it works through both of them. A
// null argument returns without a log line, as there may be no instance to log to.
int DB_rastercolumn_create_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  RasterColumnOperation op(inst, column);
  return db_raster_export(inst, "DB_rastercolumn_create_tables error %d\n", op.createTables());
}

int DB_rastercolumn_drop_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  RasterColumnOperation op(inst, column);
  return db_raster_export(inst, "DB_rastercolumn_drop_tables error %d\n", op.dropTables());
}

int DB_rastercolumn_truncate_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column,
                                    const DB_REGINFO* registration) {
  if (!inst || !column) return QO_INVALID_POINTER;
  RasterColumnOperation op(inst, column);
  return db_raster_export(inst, "DB_rastercolumn_truncate_tables error %d\n", op.truncateTables(registration));
}

int DB_rastercolumn_create_views(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  RasterColumnOperation op(inst, column);
  return db_raster_export(inst, "DB_rastercolumn_create_views error %d\n", op.createViews());
}

int DB_rastercolumn_drop_views(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  RasterColumnOperation op(inst, column);
  return db_raster_export(inst, "DB_rastercolumn_drop_views error %d\n", op.dropViews());
}

}  // extern "C"
