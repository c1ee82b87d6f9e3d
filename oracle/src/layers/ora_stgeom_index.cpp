#include "layers/ora_stgeom_index.h"

#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_dbtune.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_stgeom_columns.h"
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

constexpr int64_t kIndexExists = -29879;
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

void set_error(DB_INSTANCE* inst, int32_t code, int32_t dbms_code, const char* message) {
  vyr_xerr_clear(&inst->common.xerr);
  inst->common.xerr.code = code;
  inst->common.xerr.dbms_code = dbms_code;
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, vyr::core::widen(message).c_str());
}

}  // namespace

int32_t db_stgeom_index_tail(const DB_DBTUNE_KEYWORD* k, std::u16string* out) {
  const VYRWCHAR* storage = k ? vyr::common::db_dbtune_param_get_string(k, kS_STORAGE) : nullptr;
  const VYRWCHAR* local = k ? vyr::common::db_dbtune_param_get_string(k, kST_INDEX_PARTITION_LOCAL) : nullptr;
  const std::u16string s = storage ? storage : u"";
  if (s.find_first_of(u"';") != std::u16string::npos) return QO_UNKNOWN_DBTUNE_PARAMETER;
  std::u16string t = s.empty() ? u"" : u" " + s;
  t += u"')";
  if (local && vyr::core::wequal_nocase(local, u"TRUE")) t += u" LOCAL ";
  *out = t + u" ";
  return 0;
}

OraStgeomIndexOutcome db_stgeom_judge_index_result(DB_INSTANCE* inst, int64_t sql_code, const std::u16string& error,
                                                  const char* operation, int32_t* rc) {
  *rc = 0;
  if (sql_code == 0 || sql_code == kIndexExists) return OraStgeomIndexOutcome::kMade;
  const std::string message = std::string("Error executing PL/SQL Block ") + operation;
  if (sql_code >= kFirstUserCode && sql_code <= kLastUserCode)
    set_error(inst, int32_t(sql_code + 20000), 0, message.c_str());
  else
    set_error(inst, QO_DB_IO_ERROR, int32_t(sql_code), message.c_str());
  *rc = inst->common.xerr.code;
  if (error.empty()) return OraStgeomIndexOutcome::kFailed;
  if (has(error, u"20092")) {
    set_error(inst, QO_GRID_SIZE_TOO_SMALL, 0, "");
    *rc = QO_GRID_SIZE_TOO_SMALL;
    return OraStgeomIndexOutcome::kFailed;
  }
  vyr::core::wcopy(inst->common.xerr.text, DB_XERR_TEXT_LEN, error.c_str());
  return has(error, u"20085") ? OraStgeomIndexOutcome::kMixedSrids : OraStgeomIndexOutcome::kFailed;
}

int db_stgeom_create_index(DB_INSTANCE* inst, QO_LAYER* l, const DB_DBTUNE_KEYWORD* k) {
  if (!inst || !l) return QO_INVALID_POINTER;
  if (l->gsize1 == -1) return 0;
  const std::u16string st = db_stgeom_type_owner(inst);
  if (st.empty()) return QO_TYPE_MISSING;
  try {
    const Name index = db_make_attr_index_name(l->layer_id, l->owner);
    const std::u16string table = std::u16string(l->owner) + u"." + l->table_name;
    if (db_ddl_name_check(index) != 0 || db_ddl_name_check(table) != 0 || db_ddl_name_check(l->spatial_column) != 0 ||
        db_ddl_name_check(st) != 0)
      return QO_INVALID_NAME;
    std::u16string tail;
    if (int32_t rc = db_stgeom_index_tail(k, &tail)) return rc;
    int32_t srid = 0;
    if (int rc = db_stgeom_get_layer_srid(inst, l, &srid)) return rc;
    // The index may not be there.
    db_execute_immediate(inst, (u"DROP INDEX " + index).c_str(), 1, kExecEndsTransaction);
    vyr_xerr_clear(&inst->common.xerr);
    const std::u16string head = u"CREATE INDEX " + index + u" ON " + table + u"(" + l->spatial_column +
                                u") INDEXTYPE IS " + st + u".ST_SPATIAL_INDEX PARAMETERS('";
    const CursorParam piece{DB_CT_NSTRING, kPieceUnits}, real{DB_CT_DOUBLE, 0}, number{DB_CT_INTEGER, 0};
    const std::vector<CursorParam> params = {piece, piece, real, real, real, number,
                                             {DB_CT_INTEGER, 0, ParamDirection::kOutput},
                                             {DB_CT_NSTRING, kErrorUnits, ParamDirection::kOutput}};
    OraCursor c;
    int rc = c.prepareCall(inst, nullptr, kCreateBlock, params, false);
    if (rc == 0) rc = c.setWString(1, 0, head.c_str());
    if (rc == 0) rc = c.setWString(2, 0, tail.c_str());
    if (rc == 0) rc = c.setDouble(3, 0, l->gsize1);
    if (rc == 0) rc = c.setDouble(4, 0, l->gsize2);
    if (rc == 0) rc = c.setDouble(5, 0, l->gsize3);
    if (rc == 0) rc = c.setInt(6, 0, srid);
    if (rc == 0) rc = c.execute();
    if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
    int64_t code = 0;
    VYRWCHAR text[kErrorUnits + 1] = {};
    if (!db_block_failed(c, 7, &code, text, kErrorUnits + 1)) return 0;
    int32_t result = 0;
    db_stgeom_judge_index_result(inst, code, text, "db_stgeom_create_index", &result);
    return result;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
