// The ST_Geometry column catalogue on Oracle: its rows are read with a query and written
// only through the type's st_geom_cols_util package.
#include "layers/ora_stgeom_columns.h"

#include <string>
#include <vector>

#include "statement/ora_cursor.h"
#include "stream/ora_type_map.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using vyr::common::CursorParam;
using vyr::common::kCursorNull;
using vyr::common::ParamDirection;

constexpr int32_t kBlockErrorUnits = 512;  // :error_string, 1,024 bytes

std::u16string strip_quotes(const VYRWCHAR* name) {
  std::u16string s = name;
  if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') s = s.substr(1, s.size() - 2);
  return s;
}

// How the catalogue's lookup compares names: quotes off, upper case.
std::u16string folded(const VYRWCHAR* name) {
  std::u16string s = strip_quotes(name);
  for (char16_t& ch : s)
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
  return s;
}

// The block's refusal: -51 with its code as the DBMS's and its text as the message.
int block_failure(DB_INSTANCE* inst, int64_t code, const VYRWCHAR* text) {
  vyr_xerr_clear(&inst->common.xerr);
  inst->common.xerr.code = QO_DB_IO_ERROR;
  inst->common.xerr.dbms_code = int32_t(code);
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, text);
  return QO_DB_IO_ERROR;
}

}  // namespace

int db_stgeom_get_column_properties(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                    const VYRWCHAR* column, int32_t* srid, int32_t* properties) {
  if (!inst || !owner || !table || !column || !srid || !properties) return QO_INVALID_POINTER;
  const std::u16string st = db_stgeom_type_owner(inst);
  if (st.empty()) return QO_TYPE_MISSING;  // no type, no catalogue: nothing is sent
  const std::u16string owner_name = strip_quotes(owner);
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"select srid, properties from " + st +
                         u".ST_GEOMETRY_COLUMNS where owner = upper(:owner_name) and table_name = upper(:table_name) "
                         u"and column_name = upper(:spatial_column)");
  if (rc == 0) rc = c.setWString(1, 0, owner_name.c_str());
  if (rc == 0) rc = c.setWString(2, 0, table);
  if (rc == 0) rc = c.setWString(3, 0, column);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) {
    *srid = kStgeomColumnNotListed;
    *properties = 0;
    return 0;
  }
  int ind = 0, pind = 0;
  int32_t s = 0, p = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &s);
  if (rc == 0) rc = c.getInt(2, &pind, &p);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stgeom_get_srid() OCI bind error (%d).\n",
                     inst->common.xerr.dbms_code);
    return QO_DB_IO_ERROR;
  }
  *srid = ind == kCursorNull ? kStgeomColumnNotListed : s;
  *properties = pind == kCursorNull ? 0 : p;
  return 0;
}

int db_stgeom_register_column(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t srid, int32_t properties) {
  if (!inst || !owner || !table || !column) return QO_INVALID_POINTER;
  const std::u16string st = db_stgeom_type_owner(inst);
  if (st.empty()) return QO_TYPE_MISSING;
  const std::u16string args = u"(:owner,:table_name,:spatial_column,:geom_type,:properties,:srid)";
  const std::vector<CursorParam> params = {
      {DB_CT_NSTRING, 1024}, {DB_CT_NSTRING, 1024}, {DB_CT_NSTRING, 1024},
      {DB_CT_NSTRING, 1024}, {DB_CT_INTEGER, 0},    {DB_CT_INTEGER, 0},
      {DB_CT_INTEGER, 0, ParamDirection::kOutput},  {DB_CT_NSTRING, kBlockErrorUnits, ParamDirection::kOutput}};
  OraCursor c;
  int rc = c.prepareCall(inst, nullptr,
                         u"DECLARE ret INTEGER; BEGIN /* Wendal plsql */ ret := VYR.st_type_util.QO_SUCCESS; ret := " +
                             st + u".st_geom_cols_util.select_gcol" + args +
                             u"; IF ret = VYR.st_type_util.ST_TABLE_NOEXIST THEN " + st +
                             u".st_geom_cols_util.insert_gcol" + args +
                             u"; COMMIT; END IF; :sql_code := VYR.st_type_util.QO_SUCCESS; EXCEPTION WHEN OTHERS "
                             u"THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;",
                         params, false);
  const std::u16string o = folded(owner), t = folded(table), k = folded(column);
  if (rc == 0) rc = c.setWString(1, 0, o.c_str());
  if (rc == 0) rc = c.setWString(2, 0, t.c_str());
  if (rc == 0) rc = c.setWString(3, 0, k.c_str());
  if (rc == 0) rc = c.setWString(4, 0, u"ST_GEOMETRY");
  if (rc == 0) rc = c.setInt(5, 0, properties);
  if (rc == 0) rc = c.setInt(6, 0, srid);
  if (rc == 0) rc = c.execute();
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stgeom_register_column() OCI bind error (%d).\n",
                     inst->common.xerr.dbms_code);
    return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  }
  int ind = 0;
  int64_t code = 0;
  c.getParamInt64(7, &ind, &code);
  if (ind == kCursorNull || code == 0) return 0;
  VYRWCHAR text[kBlockErrorUnits + 1] = {};
  c.getParamWString(8, &ind, text, kBlockErrorUnits + 1);
  return block_failure(inst, code, text);
}

}  // namespace vyr::ora
