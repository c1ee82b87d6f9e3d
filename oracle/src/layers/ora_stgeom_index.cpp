/*
 * Creates, rebuilds and looks up the spatial index of an ST_Geometry column. The creating entry
 * points meet in create_index_on, which settles the statement's tail and srid, drops an index of
 * the same name, runs the PL/SQL block and has the outcome judged. When the values carry mixed
 * srids and a layer is behind the column, S_rebuild_domain_index may rewrite them to the listed
 * srid and try once more. Errors travel in the instance's shared error record, which is cleared
 * and restored at set points, so the order of those steps matters. The lookups read the type's own
 * catalogue or Oracle's all_indexes.
 */
#include "layers/ora_stgeom_index.h"

#include <utility>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_dbtune.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_stgeom_columns.h"
#include "layers/ora_stgeom_spref_create.h"
#include "layers/ora_stgeom_srids.h"
#include "statement/ora_catalog_describe.h"
#include "statement/ora_block_outcome.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "stream/ora_type_map.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using vyr::common::CursorParam;
using vyr::common::ParamDirection;

// Judged as success: the DROP before each create ignores its own failure, so an index may still be
// in place when the create runs.
constexpr int64_t kIndexExists = -29879;
// Codes in this range are turned into the library's own by adding 20000: -20001 becomes -1 and
// -20998 becomes -998.
constexpr int64_t kFirstUserCode = -20998, kLastUserCode = -20001;
constexpr int32_t kErrorUnits = 512;  // :error_str, 1,024 bytes
constexpr int32_t kPieceUnits = 1000;  // :str1 and :str2, 2,000 bytes

// Joins the two pieces around the grid sizes, srid and commit interval, and runs the
// statement; its failure comes back in :sql_code and :error_str.
constexpr const char16_t* kCreateBlock =
    u"declare str1      varchar2(1024);str2      varchar2(1024);grids     varchar2(256);g1 number := 0;"
    u"g2 number := 0;g3 number := 0;srid      integer;stmt      varchar2(2000);cur       integer;"
    u"nrows     integer; begin str1 := :str1; str2 := :str2; g1 := :g1; g2 := :g2; g3 := :g3; srid := :srid; "
    u"grids := 'ST_GRIDS = ' || to_char(g1); if g3 > 0 then grids := grids || ':' || to_char(g2) || ':' || "
    u"to_char(g3); elsif g2 > 0 then grids := grids || ':' || to_char(g2); end if; grids := grids || ' ST_SRID = ' "
    u"|| to_char(srid) || ' ST_COMMIT_ROWS = 10000 '; stmt := str1 || grids || str2; cur := dbms_sql.open_cursor; "
    u"dbms_sql.parse(cur, stmt, dbms_sql.native); nrows := dbms_sql.execute(cur); dbms_sql.close_cursor(cur); "
    u":sql_code := 0; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_str := SQLERRM; end;";

bool has(const std::u16string& text, const char16_t* what) { return text.find(what) != std::u16string::npos; }

// Runs the block: 0 with its :sql_code and :error_str, or the statement layer's failure.
int run_block(DB_INSTANCE* inst, const std::u16string& head, const std::u16string& tail, const QO_LAYER* l,
              int32_t srid, int64_t* code, std::u16string* error) {
  // The list follows the block's bind order: the two text pieces, three grids and the srid go in
  // as 1 to 6, then :sql_code and :error_str come out as 7 and 8. The set calls and
  // db_block_failed below rely on these positions.
  const CursorParam piece{DB_CT_NSTRING, kPieceUnits}, real{DB_CT_DOUBLE, 0}, number{DB_CT_INTEGER, 0};
  const std::vector<CursorParam> params = {piece, piece, real, real, real, number,
                                           {DB_CT_INTEGER, 0, ParamDirection::kOutput},
                                           {DB_CT_NSTRING, kErrorUnits, ParamDirection::kOutput}};
  OraCursor c;
  int rc = c.prepareCall(inst, nullptr, kCreateBlock, params, false);
  if (rc == 0) rc = c.setWString(1, 0, head.c_str());
  if (rc == 0) rc = c.setWString(2, 0, tail.c_str());
  // The block writes only the levels in use. Grids 10, 0, 0 give "ST_GRIDS = 10", while 10, 100,
  // 1000 give "ST_GRIDS = 10:100:1000". A third level above zero brings the second along whatever
  // its value.
  if (rc == 0) rc = c.setDouble(3, 0, l->gsize1);
  if (rc == 0) rc = c.setDouble(4, 0, l->gsize2);
  if (rc == 0) rc = c.setDouble(5, 0, l->gsize3);
  if (rc == 0) rc = c.setInt(6, 0, srid);
  if (rc == 0) rc = c.execute();
  // A lost connection keeps its code so that callers can tell it apart; other statement failures
  // become QO_DB_IO_ERROR.
  if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  VYRWCHAR text[kErrorUnits + 1] = {};
  *code = 0;
  error->clear();
  // The return of 0 says only that the block ran. Whether the index was made is in *code, which
  // callers pass to db_stgeom_judge_index_result.
  if (db_block_failed(c, 7, code, text, kErrorUnits + 1)) *error = text;
  return 0;
}

void set_error(DB_INSTANCE* inst, int32_t code, int32_t dbms_code, const char* message) {
  vyr_xerr_clear(&inst->common.xerr);
  inst->common.xerr.code = code;
  inst->common.xerr.dbms_code = dbms_code;
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, vyr::core::widen(message).c_str());
}

}  // namespace

// Closes the PARAMETERS literal that the head opens. Storage "TABLESPACE IDX" gives " TABLESPACE
// IDX') ", and no keyword or no storage gives just "') ". LOCAL has to stand after the closing
// parenthesis, since it belongs to CREATE INDEX and not to the parameters.
int32_t db_stgeom_index_tail(const DB_DBTUNE_KEYWORD* k, std::u16string* out) {
  const VYRWCHAR* storage = k ? vyr::common::db_dbtune_param_get_string(k, kS_STORAGE) : nullptr;
  const VYRWCHAR* local = k ? vyr::common::db_dbtune_param_get_string(k, kST_INDEX_PARTITION_LOCAL) : nullptr;
  const std::u16string s = storage ? storage : u"";
  // The storage text lands inside a quoted literal, where a single quote would end it early; text
  // with a quote or a semicolon is refused before any SQL is built.
  if (s.find_first_of(u"';") != std::u16string::npos) return QO_UNKNOWN_DBTUNE_PARAMETER;
  std::u16string t = s.empty() ? u"" : u" " + s;
  t += u"')";
  if (local && vyr::core::wequal_nocase(local, u"TRUE")) t += u" LOCAL ";
  *out = t + u" ";
  return 0;
}

// Turns the block's code and text into an outcome, a return code and the instance's error record.
// Only kMixedSrids invites a retry, and *rc is already set to the failure in that case too.
OraStgeomIndexOutcome db_stgeom_judge_index_result(DB_INSTANCE* inst, int64_t sql_code, const std::u16string& error,
                                                  const char* operation, int32_t* rc) {
  *rc = 0;
  if (sql_code == 0 || sql_code == kIndexExists) return OraStgeomIndexOutcome::kMade;
  const std::string message = std::string("Error executing PL/SQL Block ") + operation;
  // For example, -20085 is stored as code -85 with no database code, while -1031 is stored as
  // QO_DB_IO_ERROR with -1031 kept as the database code.
  if (sql_code >= kFirstUserCode && sql_code <= kLastUserCode)
    set_error(inst, int32_t(sql_code + 20000), 0, message.c_str());
  else
    set_error(inst, QO_DB_IO_ERROR, int32_t(sql_code), message.c_str());
  *rc = inst->common.xerr.code;
  if (error.empty()) return OraStgeomIndexOutcome::kFailed;
  // The text is searched rather than sql_code compared, so the number is also found when it sits
  // in a message nested under another code.
  if (has(error, u"20092")) {
    set_error(inst, QO_GRID_SIZE_TOO_SMALL, 0, "");
    *rc = QO_GRID_SIZE_TOO_SMALL;
    return OraStgeomIndexOutcome::kFailed;
  }
  vyr::core::wcopy(inst->common.xerr.text, DB_XERR_TEXT_LEN, error.c_str());
  // The record already holds the error and its text here, so a caller that does not retry can
  // return *rc as it is.
  return has(error, u"20085") ? OraStgeomIndexOutcome::kMixedSrids : OraStgeomIndexOutcome::kFailed;
}

// Builds the name from the column's geom_id: 42 under owner GIS gives "GIS.S42_IDX$". *out is
// cleared first and filled only after the existence check returns 0, so it stays empty on every
// failure.
int db_stgeom_get_spix_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                  std::u16string* out) {
  if (!inst || !owner || !table || !out) return QO_INVALID_POINTER;
  out->clear();
  const std::u16string st = db_stgeom_type_owner(inst);
  if (st.empty()) return QO_TYPE_MISSING;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT geom_id FROM " + st +
                         u".st_geometry_columns WHERE owner = :owner_name AND table_name = :table_name");
  if (rc == 0) rc = c.setWString(1, 0, owner);
  if (rc == 0) rc = c.setWString(2, 0, table);
  if (rc == 0) rc = c.execute();
  int ind = vyr::common::kCursorNull;
  int32_t geom_id = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &geom_id);
  // No row and a NULL geom_id are treated alike, since neither yields a name.
  if (rc == QO_NO_MORE_ROWS || (rc == 0 && ind == vyr::common::kCursorNull)) return QO_TABLE_NOEXIST;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_stgeom_get_spix_table_name: (%d)\n",
                     inst->common.xerr.dbms_code);
    return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  }
  const std::u16string name = u"S" + vyr::core::widen(std::to_string(geom_id)) + u"_IDX$";
  int32_t is_view = 0;
  uint32_t object_id = 0;
  if (int32_t e = db_table_object_exists(inst, owner, name.c_str(), &is_view, &object_id)) return e;
  *out = std::u16string(owner) + u"." + name;
  return 0;
}

int db_stgeom_get_column_grid(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                              double* grid1, double* grid2, double* grid3) {
  if (!inst || !owner || !table || !column || !grid1 || !grid2 || !grid3) return QO_INVALID_POINTER;
  *grid1 = *grid2 = *grid3 = 0;
  const std::u16string st = db_stgeom_type_owner(inst);
  if (st.empty()) return QO_TYPE_MISSING;
  std::u16string o = owner;
  // The bound owner is compared as plain text, so enclosing quotes must go: "Gis" in quotes is
  // looked up as Gis, with its case kept. The size test keeps a lone quote character from being
  // cut.
  if (o.size() >= 2 && o.front() == u'"' && o.back() == u'"') o = o.substr(1, o.size() - 2);
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"select a.grid.grid1,a.grid.grid2,a.grid.grid3 from " + st +
                         u".st_geometry_index a where owner = :owner_name and table_name = :table_name and "
                         u"column_name = :column_name");
  if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  if (rc == 0) rc = c.setWString(1, 0, o.c_str());
  if (rc == 0) rc = c.setWString(2, 0, table);
  if (rc == 0) rc = c.setWString(3, 0, column);
  if (rc != 0) return QO_DB_IO_ERROR;
  if (c.execute() != 0) return QO_INDEX_NOEXIST;
  // Read into a local array so that the caller's grids change only after all three have been
  // fetched; until then they hold the zeros set at the start. A NULL level is reported as 0.
  double g[3] = {};
  for (int i = 0; i < 3; ++i) {
    int ind = vyr::common::kCursorNull;
    if (c.getDouble(i + 1, &ind, &g[i]) != 0) return QO_DB_IO_ERROR;
    if (ind == vyr::common::kCursorNull) g[i] = 0;
  }
  *grid1 = g[0], *grid2 = g[1], *grid3 = g[2];
  return 0;
}

// Answers 1 for an index, 0 for none and an error code otherwise, so the result must not be tested
// as a plain true or false.
int db_stgeom_has_index(DB_INSTANCE* inst, const QO_LAYER* l) {
  if (!inst || !l) return QO_INVALID_POINTER;
  const std::u16string st = db_stgeom_type_owner(inst);
  if (st.empty()) return QO_TYPE_MISSING;
  std::u16string o = l->owner;
  if (o.size() >= 2 && o.front() == u'"' && o.back() == u'"') o = o.substr(1, o.size() - 2);
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"select 1 from " + st + u".st_geometry_index where owner = :owner_name and table_name = :table_name");
  if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  if ((rc = c.setWString(1, 0, o.c_str())) == 0) rc = c.setWString(2, 0, l->table_name);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stgeom_has_index OCI bind error (%d).\n",
                     c.lastError().native);
    return QO_DB_IO_ERROR;
  }
  rc = c.execute();
  if (rc == 0) return 1;
  if (rc == QO_NO_MORE_ROWS) return 0;
  // A lookup that failed says nothing of the index: it is no reason to make one.
  return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
}

// Asks Oracle's all_indexes, where db_stgeom_has_index asks the type's catalogue. Found and not
// found both come back as codes, QO_INDEX_EXISTS and QO_INDEX_NOEXIST.
int db_stogeom_verify_spatial_index(DB_INSTANCE* inst, const QO_LAYER* l) {
  if (!inst || !l) return QO_INVALID_POINTER;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"select 1 from all_indexes where owner = :owner and table_name = :tab and ityp_name = "
                     u"'ST_SPATIAL_INDEX'");
  if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  if ((rc = c.setWString(1, 0, l->owner)) == 0) rc = c.setWString(2, 0, l->table_name);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stogeom_verify_spatial_index() OCI bind error (%d).\n",
                     c.lastError().native);
    return QO_DB_IO_ERROR;
  }
  rc = c.execute();
  if (rc == 0) return QO_INDEX_EXISTS;
  if (rc == QO_NO_MORE_ROWS) return QO_INDEX_NOEXIST;
  // A lookup that failed says nothing of the index: the caller sees the DBMS code.
  DB_OCI_ERROR e;
  db_instance_get_oci_error(&e, inst);
  // The cursor's native code, when it has one, replaces the code taken from the instance, because
  // it belongs to the statement that just failed.
  if (c.lastError().native) e.code = int32_t(c.lastError().native);
  db_instance_set_dbms_error(inst, &e);
  return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
}

int db_stgeom_create_area_len_indexes(DB_INSTANCE* inst, const QO_LAYER* l) {
  if (!inst || !l) return QO_INVALID_POINTER;
  // A layer with this flag is a success with nothing made.
  if (l->eflags & kStgeomNoAreaLenIndexes) return 0;
  const std::u16string owner = l->owner, table = l->table_name, column = l->spatial_column;
  for (const std::u16string* part : {&owner, &table, &column})
    if (int rc = db_ddl_name_check(*part)) return rc;
  const std::u16string id = vyr::core::widen(std::to_string(l->layer_id));
  // Layer 17 gets st_area_idx17$ on the column's area attribute and st_len_idx17$ on len. The loop
  // stops at the first failure, and an index made before it stays.
  for (const auto& [name, attribute] : {std::pair{u"st_area_idx", u"area"}, std::pair{u"st_len_idx", u"len"}}) {
    const std::u16string sql = u"CREATE INDEX " + std::u16string(name) + id + u"$ ON " + owner + u"." + table + u"(" +
                               column + u"." + attribute + u")";
    if (int32_t rc = db_execute_ddl(inst, sql)) return rc;
  }
  return 0;
}

// Second attempt after a mixed-srid failure. kRebuildRefused means the values cannot be brought to
// one srid, and create_index_on then reports the first failure; any other result replaces that
// failure. The checks come before the drops and the UPDATE, so a refusal leaves index and values
// as they were.
int S_rebuild_domain_index(DB_INSTANCE* inst, QO_LAYER* l, const std::u16string& index, const std::u16string& head,
                           const std::u16string& tail, int32_t used) {
  int32_t registered = 0, properties = 0;
  if (db_stgeom_get_column_properties(inst, l->owner, l->table_name, l->spatial_column, &registered, &properties) !=
          0 ||
      registered == kStgeomColumnNotListed)
    return kRebuildRefused;
  // The listed srid is the one the index will be built with, so a layer that used another is first
  // pointed at it.
  if (used != registered)
    if (int rc = db_fix_layers_srid(inst, l->owner, l->table_name, l->spatial_column, registered)) return rc;
  int32_t d1 = kStgeomNoSrid, d2 = kStgeomNoSrid;
  if (db_stgeom_get_stored_srids(inst, l->owner, l->table_name, l->spatial_column, &d1, &d2) != 0)
    return kRebuildRefused;
  // Picks the pair to compare. Two stored srids, say 5 and 7, are compared with each other. A
  // single stored 5 with 7 listed compares 5 with 7. Otherwise the srid of the first attempt is
  // compared with the listed one if they differ, and failing that d1 with itself.
  int32_t a = d1, b = d1;
  if (d1 != kStgeomNoSrid && d2 != kStgeomNoSrid)
    b = d2;
  else if (d1 != kStgeomNoSrid && d1 != registered)
    b = registered;
  else if (used != registered)
    a = used, b = registered;
  int32_t equal = 0;
  // The UPDATE below changes only the srid attribute and never the coordinates, so it is right
  // only between srids that mean the same reference.
  if (db_stgeom_srids_equal(inst, a, b, &equal) != 0 || !equal) return kRebuildRefused;
  // Whatever is left of the index goes; failures mean it is not there.
  db_execute_immediate(inst, (u"DROP INDEX " + index).c_str(), 1, kExecEndsTransaction);
  std::u16string spix;
  if (db_stgeom_get_spix_table_name(inst, l->owner, l->table_name, &spix) == 0 && !spix.empty())
    db_execute_immediate(inst, (u"DROP TABLE " + spix).c_str(), 1, kExecEndsTransaction);
  // Only values with another, non-NULL srid are touched. The statement's result is not read here;
  // the create that follows decides what is returned.
  const std::u16string column(l->spatial_column), r = vyr::core::widen(std::to_string(registered));
  db_execute_immediate(inst,
                       (u"UPDATE " + std::u16string(l->owner) + u"." + l->table_name + u" x set x." + column +
                        u".srid = " + r + u" where x." + column + u".srid is not null and x." + column +
                        u".srid <> " + r + u" ")
                           .c_str(),
                       1, kExecPlain);
  // The drops and the UPDATE may leave errors in the record, and these must not be taken for the
  // outcome of the create.
  vyr_xerr_clear(&inst->common.xerr);
  int64_t code = 0;
  std::u16string error;
  if (int rc = run_block(inst, head, tail, l, registered, &code, &error)) return rc;
  int32_t result = 0;
  // The outcome is ignored on purpose of control flow: a second mixed-srid answer is an ordinary
  // failure here, so there is never a third attempt.
  db_stgeom_judge_index_result(inst, code, error, "S_rebuild_domain_index", &result);
  if (result == 0) vyr_xerr_clear(&inst->common.xerr);
  return result;
}

namespace {

// The index `index` on `table` (owner.table) over the layer's spatial column, with the
// layer's grids and ST srid.
// A column of no layer comes with its srid, and a mixed-srid failure is its answer: there
// is no layer to point at the column's own srid.
int create_index_on(DB_INSTANCE* inst, QO_LAYER* l, const DB_DBTUNE_KEYWORD* k, const std::u16string& index,
                    const std::u16string& table, const char16_t* parameters, const char* operation,
                    const int32_t* given_srid = nullptr) {
  // A first grid of -1 means the layer is to have no spatial index, which counts as success.
  if (l->gsize1 == -1) return 0;
  const std::u16string st = db_stgeom_type_owner(inst);
  if (st.empty()) return QO_TYPE_MISSING;
  if (db_ddl_name_check(index) != 0 || db_ddl_name_check(table) != 0 || db_ddl_name_check(l->spatial_column) != 0 ||
      db_ddl_name_check(st) != 0)
    return QO_INVALID_NAME;
  // Tail and srid are settled before the DROP, so refused storage text or a failed srid lookup
  // leaves the existing index in place.
  std::u16string tail;
  if (int32_t rc = db_stgeom_index_tail(k, &tail)) return rc;
  int32_t srid = given_srid ? *given_srid : 0;
  if (!given_srid)
    if (int rc = db_stgeom_get_layer_srid(inst, l, &srid)) return rc;
  // The index may not be there.
  db_execute_immediate(inst, (u"DROP INDEX " + index).c_str(), 1, kExecEndsTransaction);
  vyr_xerr_clear(&inst->common.xerr);
  // The head stops inside the open PARAMETERS quote. With the block's middle and the tail it reads
  // CREATE INDEX I ON GIS.ROADS(SHAPE) INDEXTYPE IS ST.ST_SPATIAL_INDEX PARAMETERS('ST_GRIDS = 10
  // ST_SRID = 5 ST_COMMIT_ROWS = 10000 ').
  const std::u16string head = u"CREATE INDEX " + index + u" ON " + table + u"(" + l->spatial_column +
                              u") INDEXTYPE IS " + st + u".ST_SPATIAL_INDEX" + parameters;
  int64_t code = 0;
  std::u16string error;
  if (int rc = run_block(inst, head, tail, l, srid, &code, &error)) return rc;
  int32_t result = 0;
  if (db_stgeom_judge_index_result(inst, code, error, operation, &result) != OraStgeomIndexOutcome::kMixedSrids ||
      given_srid)
    return result;
  // Values of several srids: rewritten to the column's own when those agree in substance.
  const DB_XERR failure = inst->common.xerr;
  // The rebuild clears and reuses the shared error record, hence the copy taken just before; a
  // refusal puts it back so that code and message still match.
  const int rebuilt = S_rebuild_domain_index(inst, l, index, head, tail, srid);
  if (rebuilt == kRebuildRefused) {
    inst->common.xerr = failure;
    return result;
  }
  return rebuilt;
}

}  // namespace

int db_stgeom_create_index(DB_INSTANCE* inst, QO_LAYER* l, const DB_DBTUNE_KEYWORD* k) {
  if (!inst || !l) return QO_INVALID_POINTER;
  // The string building below can run out of memory; the exception is turned into a code here and
  // does not leave the function.
  try {
    return create_index_on(inst, l, k, db_make_attr_index_name(l->layer_id, l->owner),
                           std::u16string(l->owner) + u"." + l->table_name, u" PARAMETERS('",
                           "db_stgeom_create_index");
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_stgeom_create_index_by_schema(DB_INSTANCE* inst, const VYRWCHAR* table, const std::u16string& index,
                                     const DB_DBTUNE_KEYWORD* k, QO_LAYER* l) {
  if (!inst || !table || !l) return QO_INVALID_POINTER;
  // Tested here as well as in create_index_on, so that a layer without an index writes no log line
  // and its table name is not parsed.
  if (l->gsize1 == -1) return 0;
  try {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "\nSQL_TYPE Domain Index: %U on Table: %U\n", index.c_str(),
                     table);
    OraTableName name;
    if (int rc = db_parse_table_name(table, l->owner, &name)) return rc;
    const int rc = create_index_on(inst, l, k, index, std::u16string(l->owner) + u"." + name.table, u" PARAMETERS ('",
                                   "db_stgeom_create_index_by_schema");
    if (rc != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "\nSQL_TYPE Domain Index Error: %U\n", inst->common.xerr.text);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_stgeom_create_domain_index_by_schema(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                            const VYRWCHAR* column, const std::u16string& index, int32_t srid,
                                            const double grids[3]) {
  if (!inst || !owner || !table || !column || !grids) return QO_INVALID_POINTER;
  try {
    // A zeroed record carries just the fields that create_index_on reads. Passing &srid is
    // essential: it skips the layer srid lookup and the rebuild, both of which need a real layer.
    QO_LAYER l{};
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, owner);
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, table);
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, column);
    l.gsize1 = grids[0], l.gsize2 = grids[1], l.gsize3 = grids[2];
    DB_DBTUNE_KEYWORD defaults{};
    if (int rc = db_dbtune_keyword_init(&defaults)) return rc;
    const int rc = create_index_on(inst, &l, &defaults, index, std::u16string(owner) + u"." + table, u" PARAMETERS('",
                                   "db_stgeom_create_domain_index_by_schema", &srid);
    // The result is held in rc so that the defaults are freed after success and failure alike.
    vyr::common::db_dbtune_keyword_free(&defaults);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_stgeom_create_layer_index(DB_INSTANCE* inst, QO_LAYER* l) {
  if (!inst || !l) return QO_INVALID_POINTER;
  DB_DBTUNE_KEYWORD* keyword = nullptr;
  DB_DBTUNE_KEYWORD defaults{};
  if (l->layer_config[0]) {
    const int rc = vyr::common::db_dbtune_get_keyword(inst, 0, l->layer_config, &keyword);
    // A lookup that succeeds without giving a keyword is reported as not found, so the null
    // pointer goes no further.
    if (rc != 0 || !keyword) return rc != 0 ? rc : QO_DBTUNE_KEYWORD_NOTFOUND;
  } else {
    if (int rc = db_dbtune_keyword_init(&defaults)) return rc;
    keyword = &defaults;
  }
  const int rc = db_stgeom_create_index(inst, l, keyword);
  // Only the defaults initialised here are freed; a keyword that came from db_dbtune_get_keyword
  // is left alone.
  if (keyword == &defaults) vyr::common::db_dbtune_keyword_free(&defaults);
  return rc;
}

}  // namespace vyr::ora
