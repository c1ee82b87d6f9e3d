/*
 * Keeps DB2's spatial catalog in step with the engine by calling the Spatial Extender's ST_
 * procedures for spatial columns, reference systems, coordinate systems and indexes. The entry
 * points check their pointers, clear the instance's extended error, look up the names a procedure
 * wants and hand a GseCall with its input values to gse_call. That function binds and runs the
 * call, and db_gse_code_answer turns a reported code into the return value and the decision to
 * roll back. Inserting or altering a reference system first goes through locked_coordsys, whose
 * table lock lasts until the unit of work ends, so the steps after it must stay in that same unit.
 */
#include "catalog/db2_gse.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

// The highest srs_id the Spatial Extender leaves to users.
constexpr int32_t kUserSrsLimit = 1999999999;

// A listed code gives its own result and asks for a rollback unless that result is 0; an unlisted
// one gives other with a rollback. With the kRegister table, -6 yields 0 and keeps the work, -8
// yields QO_INVALID_SPATIAL_COLUMN and undoes it, and -5, not being listed, yields QO_DB_IO_ERROR
// and undoes it.
GseAnswer mapped(int32_t code, std::initializer_list<std::pair<int32_t, int>> table, int other = QO_DB_IO_ERROR) {
  for (const auto& [c, result] : table)
    if (c == code) return {result, result != 0 && code != 1};
  return {other, true};
}

}  // namespace

GseAnswer db_gse_code_answer(GseProcedure procedure, int32_t code) {
  switch (procedure) {
    case GseProcedure::kRegister:
      return mapped(code, {{1, 0}, {-6, 0}, {-8, QO_INVALID_SPATIAL_COLUMN}, {-1003, QO_ALREADY_REGISTERED}});
    case GseProcedure::kUnregister: {
      // Not registered is an answer the callers go on from, without a rollback.
      if (code == -1006 || code == -1009) return {QO_LAYER_NOEXIST, false};
      return mapped(code, {{1, 0}});
    }
    case GseProcedure::kCreateSrs:
    case GseProcedure::kAlterSrs:
    case GseProcedure::kAlterCoordsys:
      return mapped(code, {{1, 0}});
    case GseProcedure::kDropSrs:
      return mapped(code, {{1, 0}, {-7, QO_SRID_UNKNOWN}, {-1045, QO_SRID_IN_USE}});
    case GseProcedure::kCreateCoordsys:
      return {QO_DB_IO_ERROR, code != 1};
    case GseProcedure::kCreateIndex:
      return mapped(code, {{1, 0}, {-1006, QO_LAYER_NOEXIST}, {-1009, QO_LAYER_NOEXIST}, {-219, QO_INDEX_EXISTS}});
  }
  return {QO_DB_IO_ERROR, true};
}

namespace {

// One input of a procedure call. An integer travels in number too, which loses nothing because a
// double holds every 32-bit integer exactly. The type must be right even for a null, since it
// selects the setter and the declared size.
struct GseValue {
  int32_t type;  // DB_CT_NSTRING, DB_CT_STRING, DB_CT_INTEGER, DB_CT_DOUBLE
  std::u16string text;
  double number = 0;
  bool null = false;
};
GseValue wide(std::u16string v) { return {DB_CT_NSTRING, std::move(v)}; }
GseValue wide_null() { return {DB_CT_NSTRING, u"", 0, true}; }
// The text stays UTF-16 here and is narrowed when it is bound; the type is what makes the
// parameter a narrow string.
GseValue narrow(std::u16string v) { return {DB_CT_STRING, std::move(v)}; }
GseValue integer(int32_t v, bool null = false) { return {DB_CT_INTEGER, u"", double(v), null}; }
GseValue real(double v) { return {DB_CT_DOUBLE, u"", v}; }

// What differs between procedures apart from their inputs. The two flags do not cover a code the
// procedure reports: whether that is rolled back is decided by db_gse_code_answer. With commit
// false the work stays in the caller's unit of work.
struct GseCall {
  GseProcedure procedure;
  const char16_t* name;
  const char* failed_message;  // printed when the procedure reports a code
  bool commit;                 // on success
  bool roll_back_cli;          // on a failure of the call itself
};

// Runs one procedure and returns 0 or an engine error. Failure comes in two kinds: the CLI call
// itself fails, handled by roll_back_cli, or the call works and the procedure reports a code in
// its first output. Both leave their cause in the instance's extended error.
int gse_call(DB_INSTANCE* inst, const GseCall& c, const std::vector<GseValue>& in) {
  using vyr::common::CursorParam;
  using vyr::common::ParamDirection;
  std::vector<CursorParam> params;
  std::u16string sql = u"call " + std::u16string(kGseProcedureSchema) + u"." + c.name + u" (";
  // The inputs must stand in the procedure's own order, as they are bound by position. Each adds a
  // marker with a trailing comma, so three inputs and the two outputs give "(?,?,?,?,?)".
  for (const GseValue& v : in) {
    // An empty text, such as that of a null, is still declared with a size of 1.
    const int32_t size = v.type == DB_CT_INTEGER ? 4 : v.type == DB_CT_DOUBLE ? 8 : int32_t(std::max<size_t>(v.text.size(), 1));
    params.push_back({v.type, size, ParamDirection::kInput});
    sql += u"?,";
  }
  // The procedure's code and its message text follow the inputs as the last two parameters.
  params.push_back({DB_CT_INTEGER, 4, ParamDirection::kOutput});
  params.push_back({DB_CT_NSTRING, 1024, ParamDirection::kOutput});
  sql += u"?,?)";
  vyr::odbc::CliCursor st;
  int rc = st.prepareCall(inst, nullptr, sql, params, false, vyr::common::CursorRole::kPrimary);
  // Markers count from 1. The first setter that fails ends the loop, and its code then skips the
  // execution.
  for (size_t i = 0; i < in.size() && rc == 0; ++i) {
    const GseValue& v = in[i];
    const int marker = int(i + 1);
    if (v.type == DB_CT_INTEGER) rc = st.setInt(marker, v.null, static_cast<int32_t>(v.number));
    else if (v.type == DB_CT_DOUBLE) rc = st.setDouble(marker, v.null, v.number);
    else if (v.type == DB_CT_STRING) rc = st.setString(marker, v.null, vyr::core::narrow(v.text).c_str());
    else rc = st.setWString(marker, v.null, v.text.c_str());
  }
  if (rc == 0) rc = st.execute();
  // A procedure call need not yield a row, so the end of rows counts as success.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) {
    const vyr::common::CursorError& e = st.lastError();
    db_instance_set_cursor_xerr(inst, e);
    // Refusal of a registration with this SQLSTATE is blamed on the column; the other failures of
    // a call become a plain I/O error.
    const bool bad_column = c.procedure == GseProcedure::kRegister && strncasecmp(e.sqlstate, "23512", 5) == 0;
    if (c.roll_back_cli) {
      // The extended error is saved around the rollback so that the caller sees why the call
      // failed, whatever the rollback leaves there.
      const DB_XERR kept = inst->common.xerr;
      (void)db_rollback_ddlsql(inst);
      inst->common.xerr = kept;
    }
    return bad_column ? QO_INVALID_SPATIAL_COLUMN : QO_DB_IO_ERROR;
  }
  // With three inputs the code is parameter 4 and the message parameter 5.
  const int first_output = int(in.size()) + 1;
  int64_t code = 0;
  int null = 0;
  (void)st.getParamInt64(first_output, &null, &code);
  // A null code means the same as zero: nothing to report. This is the one path that commits, and
  // a failed commit becomes the result.
  if (null || code == 0) {
    st.close();
    return c.commit ? db_commit_ddlsql(inst) : 0;
  }
  DB_CLI_ERROR record{};
  (void)st.getParamWString(first_output + 1, &null, record.message, kCliMessageLen);
  record.native = static_cast<int32_t>(code);
  // The message has been copied into record by now, so the cursor can be closed before a possible
  // rollback.
  st.close();
  const GseAnswer answer = db_gse_code_answer(c.procedure, record.native);
  // A column that was not registered is no error worth a line.
  const bool quiet = c.procedure == GseProcedure::kUnregister && (record.native == -1006 || record.native == -1009);
  if (c.failed_message && !quiet) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s", c.failed_message);
  // The procedure's code and text are the extended error, whatever the answer.
  db_cli_set_instance_xerr(inst, record);
  if (answer.roll_back) {
    const DB_XERR kept = inst->common.xerr;
    (void)db_rollback_ddlsql(inst);
    inst->common.xerr = kept;
  }
  // The result can be 0 even though the procedure reported a code, as with -6 from a registration;
  // the extended error then still holds that code and text.
  return answer.result;
}

std::u16string srs_table(DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kSpatialReferenceSystems); }
std::u16string coordsys_table(DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kCoordinateSystems); }

// A one-column text of the first row of a query with one marker; 100 without a row.
int lookup_text(DB_INSTANCE* inst, const std::u16string& sql, const vyr::common::CursorParam& param,
                const GseValue& value, std::u16string* out, bool* is_null) {
  // The caller's param gives the declared type and width, value the content; the two types have to
  // agree.
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, sql, std::span(&param, 1), false);
  if (rc == 0)
    rc = value.type == DB_CT_INTEGER ? st.setInt(1, 0, static_cast<int32_t>(value.number))
                                     : st.setString(1, 0, vyr::core::narrow(value.text).c_str());
  if (rc == 0) rc = st.execute();
  // execute already stands on the first row, which is why the text is read without a fetch and a
  // missing row shows up here.
  if (rc == QO_NO_MORE_ROWS) return kDb2NoRow;
  if (rc == 0) rc = calls.text(st, 1, is_null, out);
  // No rollback is made here: whether the unit of work can go on is for the caller to decide.
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  return 0;
}

int srs_name_of(DB_INSTANCE* inst, int32_t srid, std::u16string* name, bool* is_null) {
  return lookup_text(inst, u"SELECT srs_name FROM " + srs_table(inst) + u" WHERE srs_id = ?", {DB_CT_INTEGER, 4},
                     integer(srid), name, is_null);
}

// A missing reference, a null description and an empty one all count as "UNKNOWN", so references
// without a definition share one coordinate system. Lookup, creation and comparison must all use
// this form, or a stored definition would not be found again.
std::u16string definition_of(const KxCoordRef* ref) {
  return ref && ref->description && ref->description[0] ? vyr::core::widen(ref->description) : u"UNKNOWN";
}

// The name after the highest name that is a number: names a deletion freed are not taken
// again while a higher one stands.
int next_coordsys_name(DB_INSTANCE* inst, std::u16string* name) {
  // The result is unique only while the caller holds the lock taken in locked_coordsys; otherwise
  // two sessions could read the same highest number.
  vyr::odbc::CliCursor st;
  int rc = db2_primary_calls().prepare(st, inst, u"SELECT coordsys_name FROM " + coordsys_table(inst), {}, false);
  if (rc == 0) rc = st.execute();
  int64_t highest = 0;
  // The first pass reads the row execute brought, later ones those of fetch. An empty table skips
  // the loop, and the first name is then "1".
  for (; rc == 0; rc = st.fetch()) {
    std::u16string text;
    bool null = false;
    if ((rc = db2_primary_calls().text(st, 1, &null, &text)) != 0) break;
    // The limit of 10 characters keeps std::stoll in range, and the empty text must go because the
    // digit test below would accept it. From "7", "12" and "WGS84" the highest is 12, so the new
    // name is "13".
    if (null || text.empty() || text.size() > 10) continue;
    if (!std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) continue;
    highest = std::max<int64_t>(highest, std::stoll(vyr::core::narrow(text)));
  }
  // Anything but the end of rows means the scan stopped early, and a name built from a partial
  // highest could already be taken.
  if (rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  *name = vyr::core::widen(std::to_string(highest + 1));
  return 0;
}

// The lock under which new srs ids and coordinate-system names are taken, released by
// the unit of work's end; then the coordinate system of the reference's definition,
// found or made.
int locked_coordsys(DB_INSTANCE* inst, const KxCoordRef* ref, std::u16string* coordsys) {
  // kDb2KeepOpen leaves the unit of work open, as a commit would release the lock at once. The
  // failures handled in this function roll back, which gives the lock up.
  int rc = db_execute_ddlsql(
      inst, u"LOCK TABLE " + db_make_system_table_name(inst, SystemTable::kSpatialReferenceAux) + u" IN EXCLUSIVE MODE",
      true, kDb2KeepOpen);
  if (rc != 0) return rc;
  const std::u16string definition = definition_of(ref);
  bool null = false;
  rc = lookup_text(inst, u"SELECT coordsys_name FROM " + coordsys_table(inst) + u" WHERE definition = ?",
                   {DB_CT_STRING, int32_t(std::max<size_t>(definition.size(), 1))}, narrow(definition), coordsys,
                   &null);
  if (rc != 0 && rc != kDb2NoRow) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_db_odbc_get_coordsys() Execute error (%d).\n", rc);
    (void)db_rollback_ddlsql(inst);
    return rc;
  }
  // A row whose name is null is of no use to the caller and is treated like no row: a new
  // coordinate system is made.
  if (rc == 0 && !null) return 0;
  if ((rc = next_coordsys_name(inst, coordsys)) != 0) {
    (void)db_rollback_ddlsql(inst);
    return rc;
  }
  // coordsys already holds the new name when this succeeds. There is no commit, so the new
  // coordinate system and the reference system that will use it stand or fall together, and the
  // lock stays held between them.
  return gse_call(inst,
                  {GseProcedure::kCreateCoordsys, u"ST_create_coordsys",
                   "\nS_db_odbc_insert_coordsys: Error executing stored procedure ST_create_coordsys\n", false, true},
                  {wide(*coordsys), narrow(definition), wide_null(), integer(0, true), wide_null()});
}

// A registration of a spatial column under the srid's spatial reference system.
int register_column(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                    int32_t srid, const char* failed_message) {
  // Clearing comes first so that an early return does not show an error left from an earlier
  // operation.
  db_instance_xerr_clear(inst);
  std::u16string srs_name;
  bool null = false;
  int rc = srs_name_of(inst, srid, &srs_name, &null);
  // The procedure takes the reference system by name, so a srid without a row or without a name
  // ends here, before anything is changed.
  if (rc == kDb2NoRow || (rc == 0 && null)) return QO_NO_MORE_ROWS;
  if (rc != 0) return rc;
  // Neither commit nor rollback on a failed call: the registration belongs to the caller's unit of
  // work. A code the procedure reports can still roll that unit back.
  return gse_call(inst, {GseProcedure::kRegister, u"ST_register_spatial_column", failed_message, false, false},
                  {wide(vyr::core::wstr(owner)), wide(vyr::core::wstr(table)), wide(vyr::core::wstr(column)),
                   wide(srs_name)});
}

}  // namespace

// The layer, plain column and raster column variants share register_column and differ in where the
// names come from and in the logged message.
int db_sp_gselayers_def_insert(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t srid) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  return register_column(inst, layer->owner, layer->table_name, layer->spatial_column, srid,
                         "\ndb_sp_gselayers_def_insert: Error executing stored procedure ST_register_spatial_column\n");
}

int db_sp_gsecolumn_def_register(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 const VYRWCHAR* column, int32_t srid) {
  if (!inst || !owner || !table || !column) return QO_INVALID_POINTER;
  return register_column(inst, owner, table, column, srid,
                         "\ndb_table_register_spatial_column: Error executing stored procedure ST_register_spatial_column\n");
}

int db_sp_gselayers_def_raster_insert(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t srid) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return register_column(
      inst, column->owner, column->table_name, column->column_name, srid,
      "\ndb_sp_gselayers_def_raster_insert: Error executing stored procedure ST_register_spatial_column\n");
}

int db_sp_gselayers_def_raster_delete(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                      const VYRWCHAR* column) {
  // Raster and layer columns are unregistered by the same call, which also checks the pointers.
  return db_sp_gselayers_def_delete(inst, owner, table, column);
}

int db_sp_gselayers_def_delete(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                               const VYRWCHAR* column) {
  if (!inst || !owner || !table || !column) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  // Success is committed here, unlike a registration. A column that was not registered gives
  // QO_LAYER_NOEXIST without a log line or a rollback, so a caller can carry on with its work.
  return gse_call(inst,
                  {GseProcedure::kUnregister, u"ST_unregister_spatial_column",
                   "\ndb_sp_gselayers_def_delete: Error executing stored procedure ST_unregister_spatial_column\n",
                   true, false},
                  {wide(owner), wide(table), wide(column)});
}

// Adds a reference system and gives its new id in srid, which is 0 after any failure past the
// pointer check. The lock, the coordinate system, the choice of id and the creation form one unit
// of work.
int db_sp_gsespatialref_def_insert(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid,
                                   const std::u16string& description) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  *srid = 0;
  db_instance_xerr_clear(inst);
  std::u16string coordsys;
  int rc = locked_coordsys(inst, ref, &coordsys);
  if (rc != 0) return rc;
  int32_t highest = 0;
  // Ids at or above the limit are left out, so a high reserved one does not push the next id past
  // the user range.
  rc = db2_primary_calls().fetch_int(
      inst, u"SELECT MAX(SRS_ID) FROM " + srs_table(inst) + u" WHERE SRS_ID < " + vyr::core::widen(std::to_string(kUserSrsLimit)),
      &highest);
  if (rc != 0) {
    (void)db_rollback_ddlsql(inst);
    return QO_DB_IO_ERROR;
  }
  // One above the highest: 1000 in the table gives 1001. The lock keeps another session running
  // this code from computing the same id before the commit.
  const int32_t id = highest + 1;
  // The id in decimal also serves as the name. xyunits goes in twice, once after falsex and once
  // after falsey, because x and y are passed as separate pairs. The commit publishes the new row
  // and frees the lock.
  rc = gse_call(inst,
                {GseProcedure::kCreateSrs, u"ST_create_srs",
                 "\ndb_sp_gsespatialref_def_insert: Error executing stored procedure ST_create_srs\n", true, true},
                {wide(vyr::core::widen(std::to_string(id))), integer(id), real(ref->falsex), real(ref->xyunits),
                 real(ref->falsey), real(ref->xyunits), real(ref->falsez), real(ref->zunits), real(ref->falsem),
                 real(ref->munits), wide(coordsys), wide(description)});
  if (rc == 0) *srid = id;
  return rc;
}

// Gives an existing reference system the offsets, units and definition of the record. Its
// coordinate system is not edited: the one matching the definition is found or made, and the
// reference system is pointed at it.
int db_sp_gsespatialref_def_alter(DB_INSTANCE* inst, const DB_SREFINFO* record) {
  if (!inst || !record || !record->coordref) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  const KxCoordRef* ref = record->coordref;
  std::u16string coordsys;
  int rc = locked_coordsys(inst, ref, &coordsys);
  if (rc != 0) return rc;
  std::u16string name, description;
  bool name_null = false, description_null = false;
  {
    // Name and description are read because the procedure is passed both; the description goes
    // back unchanged, a null as a null. The block ends the cursor's life before the procedure
    // runs.
    const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
    const vyr::common::CursorParam param{DB_CT_INTEGER, 4};
    vyr::odbc::CliCursor st;
    rc = calls.prepare(st, inst, u"SELECT srs_name, description FROM " + srs_table(inst) + u" WHERE srs_id = ?",
                       std::span(&param, 1), false);
    if (rc == 0) rc = st.setInt(1, 0, record->srid);
    if (rc == 0) rc = st.execute();
    if (rc == 0) rc = calls.text(st, 1, &name_null, &name);
    if (rc == 0) rc = calls.text(st, 2, &description_null, &description);
    if (rc != 0) {
      // No row is a failure of the call: the srid is not the Spatial Extender's.
      if (rc != QO_NO_MORE_ROWS) db_instance_set_cursor_xerr(inst, st.lastError());
      // The rollback also frees the lock taken by locked_coordsys; the saved error outlives it.
      const DB_XERR kept = inst->common.xerr;
      (void)db_rollback_ddlsql(inst);
      inst->common.xerr = kept;
      return QO_DB_IO_ERROR;
    }
  }
  if (name_null) return QO_SRID_UNKNOWN;
  return gse_call(inst,
                  {GseProcedure::kAlterSrs, u"ST_alter_srs",
                   "\ndb_sp_gsespatialref_def_alter: Error executing stored procedure ST_alter_srs\n", true, true},
                  {wide(name), integer(record->srid), real(ref->falsex), real(ref->xyunits), real(ref->falsey),
                   real(ref->xyunits), real(ref->falsez), real(ref->zunits), real(ref->falsem), real(ref->munits),
                   wide(coordsys), description_null ? wide_null() : wide(description)});
}

// Despite its name nothing is deleted: the definition of the coordinate system behind the
// reference's srid is replaced. Other reference systems naming that coordinate system get the new
// definition too, since the change is made in the shared row.
int db_sp_gsecoordsysref_def_delete(DB_INSTANCE* inst, const KxCoordRef* ref) {
  if (!inst || !ref) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  std::u16string name, organization, description, definition;
  bool name_null = true, organization_null = true, description_null = true, definition_null = true;
  int64_t organization_id = 0;
  bool organization_id_null = true;
  {
    const vyr::common::CursorParam param{DB_CT_INTEGER, 4};
    vyr::odbc::CliCursor st;
    // The join goes from the srid to its coordinate system and reads the columns the alteration
    // has to hand back.
    int rc = calls.prepare(st, inst,
                           u"SELECT cr.coordsys_name, cr.organization, cr.organization_coordsys_id, cr.description, "
                           u"cr.definition FROM " +
                               srs_table(inst) + u" sr, " + coordsys_table(inst) +
                               u" cr WHERE sr.srs_id = ? AND sr.coordsys_name = cr.coordsys_name",
                           std::span(&param, 1), false);
    if (rc == 0) rc = st.setInt(1, 0, ref->srid);
    if (rc == 0) rc = st.execute();
    if (rc == QO_NO_MORE_ROWS) return QO_SRID_UNKNOWN;
    if (rc == 0) rc = calls.text(st, 1, &name_null, &name);
    if (rc == 0) rc = calls.text(st, 2, &organization_null, &organization);
    if (rc == 0) rc = calls.int64(st, 3, &organization_id_null, &organization_id);
    if (rc == 0) rc = calls.text(st, 4, &description_null, &description);
    if (rc == 0) rc = calls.text(st, 5, &definition_null, &definition);
    if (rc != 0) {
      db_instance_set_cursor_xerr(inst, st.lastError());
      const DB_XERR kept = inst->common.xerr;
      (void)db_rollback_ddlsql(inst);
      inst->common.xerr = kept;
      return QO_DB_IO_ERROR;
    }
  }
  if (name_null) return QO_SRID_UNKNOWN;
  const std::u16string wanted = definition_of(ref);
  // An unchanged definition needs no call, and a null one counts as different even from "UNKNOWN".
  if (!definition_null && definition == wanted) return 0;
  // Just the definition is new; organization, its id and the description are passed as they were
  // read, nulls included. Nothing is committed here.
  return gse_call(inst,
                  {GseProcedure::kAlterCoordsys, u"ST_alter_coordsys",
                   "\ndb_sp_gsecoordsysref_def_delete: Error executing stored procedure ST_alter_coordsys\n", false,
                   true},
                  {wide(name), narrow(wanted), organization_null ? wide_null() : wide(organization),
                   integer(static_cast<int32_t>(organization_id), organization_id_null),
                   description_null ? wide_null() : wide(description)});
}

// Looks up the name, since the procedure drops by name and not by id. The drop is left uncommitted
// for the caller.
int db_sp_gsespatialref_def_delete(DB_INSTANCE* inst, int32_t srid) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  std::u16string name;
  bool null = false;
  int rc = srs_name_of(inst, srid, &name, &null);
  // A srid without a row is an I/O error here, while a null name, or the procedure's own -7, is
  // QO_SRID_UNKNOWN.
  if (rc == kDb2NoRow) return QO_DB_IO_ERROR;
  if (rc != 0) return rc;
  if (null) return QO_SRID_UNKNOWN;
  return gse_call(inst,
                  {GseProcedure::kDropSrs, u"ST_drop_srs",
                   "\ndb_sp_gsespatialref_def_delete: Error executing stored procedure ST_drop_srs\n", false, false},
                  {wide(name)});
}

int db_sp_gsespatialindex_def_create(DB_INSTANCE* inst, const QO_LAYER* layer, const VYRWCHAR* table,
                                     const VYRWCHAR* index) {
  if (!inst || !layer || !table || !index) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  // The column name alone is cut to 32 characters and has its a to z raised, so "shape" is sent as
  // "SHAPE"; owner, table and index go as given.
  std::u16string column = vyr::core::wstr(layer->spatial_column).substr(0, 32);
  for (char16_t& ch : column)
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
  const std::u16string owner = vyr::core::wstr(layer->owner);
  // The owner is passed twice, before the table and again before the index, so the index gets the
  // same owner as the layer. Success is committed at once; -219 is reported as QO_INDEX_EXISTS
  // after a rollback.
  return gse_call(inst,
                  {GseProcedure::kCreateIndex, u"ST_create_index",
                   "\ndb_sp_gsespatialindex_def_create: Error executing stored procedure ST_create_index \n", true,
                   false},
                  {wide(owner), wide(table), wide(column), wide(owner), wide(index), wide_null(), real(layer->gsize1),
                   real(layer->gsize2), real(layer->gsize3)});
}

}  // namespace vyr::db2
