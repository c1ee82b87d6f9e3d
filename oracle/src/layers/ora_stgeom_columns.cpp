// The ST_Geometry column catalogue on Oracle: its rows are read with a query and written
// only through the type's st_geom_cols_util package.
#include "layers/ora_stgeom_columns.h"

#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "layers/ora_spatial_refs.h"
#include "layers/ora_stgeom_layer.h"
#include "shared_state/ora_sm_store.h"
#include "layers/ora_stgeom_spref_create.h"
#include "layers/ora_stgeom_srids.h"
#include "statement/ora_block_outcome.h"
#include "statement/ora_cursor.h"
#include "vyr/common/layer_cache.h"
#include "stream/ora_type_map.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using vyr::common::CursorParam;
using vyr::common::kCursorNull;
using vyr::common::ParamDirection;

// The unit count is used twice: as the size of the bound output text, and plus one for the local
// buffers that receive it, which leaves room for a terminator.
constexpr int32_t kBlockErrorUnits = 512;  // :error_string, 1,024 bytes
// Compared with the value select_gcol returns, not with an SQLCODE. Both codes lie in Oracle's
// range for application-raised errors, -20000 to -20999.
constexpr int64_t kColumnNotListed = -20002;
constexpr int64_t kColumnListed = -20001;  // insert_gcol of a column listed already  // select_gcol of a column the catalogue lacks

// The name must not be null, since a string is built from it directly. Case is kept here; folding
// is left to the caller or to the SQL.
std::u16string strip_quotes(const VYRWCHAR* name) {
  std::u16string s = name;
  // Only one enclosing pair is removed: "Roads" with its quotes has 7 units and gives the 5 of
  // Roads. The size test keeps a lone quote mark from counting as both ends of a pair, and an
  // empty name never reaches front().
  if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') s = s.substr(1, s.size() - 2);
  return s;
}

// How the catalogue's lookup compares names: quotes off, upper case.
std::u16string folded(const VYRWCHAR* name) {
  std::u16string s = strip_quotes(name);
  // Only a to z change; digits, underscores and letters outside ASCII pass through as they are.
  for (char16_t& ch : s)
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
  return s;
}

// The block's refusal: -51 with its code as the DBMS's and its text as the message.
int block_failure(DB_INSTANCE* inst, int64_t code, const VYRWCHAR* text) {
  // Cleared before the new values go in, so nothing from an earlier error stays beside them. The
  // text must therefore not point into this same error record; the callers pass a local buffer.
  vyr_xerr_clear(&inst->common.xerr);
  inst->common.xerr.code = QO_DB_IO_ERROR;
  inst->common.xerr.dbms_code = int32_t(code);
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, text);
  return QO_DB_IO_ERROR;
}

}  // namespace

// Reads the srid and properties the catalogue holds for a column. A column without a row is an
// answer, not an error: the result is 0 with kStgeomColumnNotListed and properties 0.
int db_stgeom_get_column_properties(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                    const VYRWCHAR* column, int32_t* srid, int32_t* properties) {
  if (!inst || !owner || !table || !column || !srid || !properties) return QO_INVALID_POINTER;
  // The owner's name is joined into the SQL text because Oracle can't bind a schema name; the
  // values compared are bound.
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
  // An empty result is reported by execute() itself, and the columns are read right after it with
  // no separate fetch. This test has to come before the general error check, which would turn a
  // missing row into a failure.
  if (rc == QO_NO_MORE_ROWS) {
    *srid = kStgeomColumnNotListed;
    *properties = 0;
    return 0;
  }
  // The row goes into locals first, so the caller's variables stay untouched when either read
  // fails. A null srid is then handed back as kStgeomColumnNotListed, the same answer as for a
  // missing row.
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

// Lookup and insert run in one anonymous block, so a single call does both. The insert happens
// only when select_gcol returns ST_TABLE_NOEXIST; a column already listed keeps its row, and the
// result is still 0. The block's COMMIT ends the session's whole transaction, including work the
// caller had pending and any lock held until its end.
int db_stgeom_register_column(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t srid, int32_t properties) {
  if (!inst || !owner || !table || !column) return QO_INVALID_POINTER;
  const std::u16string st = db_stgeom_type_owner(inst);
  if (st.empty()) return QO_TYPE_MISSING;
  const std::u16string args = u"(:owner,:table_name,:spatial_column,:geom_type,:properties,:srid)";
  // One entry for each distinct placeholder, in order of first appearance. The argument list
  // stands twice in the block, but Oracle binds a repeated name in PL/SQL once, so there are 8
  // entries and not 14: :srid is 6, :sql_code 7 and :error_string 8.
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
  // Held in named locals so that the pointers given to the cursor stay valid until execute() has
  // run.
  const std::u16string o = folded(owner), t = folded(table), k = folded(column);
  if (rc == 0) rc = c.setWString(1, 0, o.c_str());
  if (rc == 0) rc = c.setWString(2, 0, t.c_str());
  if (rc == 0) rc = c.setWString(3, 0, k.c_str());
  if (rc == 0) rc = c.setWString(4, 0, u"ST_GEOMETRY");
  if (rc == 0) rc = c.setInt(5, 0, properties);
  if (rc == 0) rc = c.setInt(6, 0, srid);
  if (rc == 0) rc = c.execute();
  // Covers only failures of the call itself. An error raised inside the block is caught by its
  // handler and comes back through :sql_code, so the outputs must be checked as well after a
  // successful execute().
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stgeom_register_column() OCI bind error (%d).\n",
                     inst->common.xerr.dbms_code);
    return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  }
  int64_t code = 0;
  VYRWCHAR text[kBlockErrorUnits + 1] = {};
  return db_block_failed(c, 7, &code, text, kBlockErrorUnits + 1) ? block_failure(inst, code, text) : 0;
}

// Gives the ST srid that belongs to the layer, and may write to get there. If the layer's spatial
// reference row has no usable authority srid, an ST srid is found or made, and either that row or
// the layer is changed to match.
int db_stgeom_get_layer_srid(DB_INSTANCE* inst, QO_LAYER* layer, int32_t* srid) {
  if (!inst || !layer || !layer->coordref || !srid) return QO_INVALID_POINTER;
  int32_t layer_srid = layer->coordref->srid;
  // Zero counts as not filled in, so the number is taken from the layer found by table, column and
  // owner. If that has no reference either, the value stays 0 and the lookup below runs with it.
  if (layer_srid == 0) {
    QO_LAYER* cached = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, layer->table_name, layer->spatial_column, layer->owner,
                                                 &cached);
        rc != 0)
      return rc;
    if (cached && cached->coordref) layer_srid = cached->coordref->srid;
  }
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT auth_srid FROM " + inst->admin_schema + u".spatial_references WHERE srid = :srid_in");
    if (rc == 0) rc = c.setInt(1, 0, layer_srid);
    if (rc == 0) rc = c.execute();
    // Starts as null so that an unread column can't pass for a value. No row, a null and -1 all
    // mean no authority srid and fall through to the search below.
    int ind = kCursorNull;
    int32_t auth = -1;
    if (rc == 0) rc = c.getInt(1, &ind, &auth);
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
    if (rc == 0 && ind != kCursorNull && auth != -1) return *srid = auth, 0;
  }
  int32_t st_srid = 0;
  if (int rc = db_stgeom_find_or_create_srid(inst, layer->coordref, &st_srid, layer); rc != 0) return rc;
  int32_t unshared = 0;
  // Decides where the new authority may be written. Changing a row that other layers point at
  // would change their authority srid too.
  if (int rc = db_stgeom_srid_is_unshared(inst, layer_srid, layer->layer_id, &unshared); rc != 0) return rc;
  if (unshared) {
    if (int rc = db_spref_update_auth_srid(inst, layer_srid, st_srid, u"ST_GEOMETRY"); rc != 0) return rc;
  } else {
    // Another layer keeps the shared row as it is; this one gets a row of its own.
    int32_t own = 0;
    // The search includes the authority srid, so it can settle on a row that already pairs these
    // values with st_srid; otherwise a new one is made.
    if (int rc = db_srid_find_or_create(inst, layer->coordref, &own, st_srid, layer); rc != 0) return rc;
    if (int rc = db_update_layer_srid(inst, layer->layer_id, own); rc != 0) return rc;
    // Set only after the database update has succeeded. The other branch needs no such step,
    // because there the row keeps its number.
    layer->coordref->srid = own;
  }
  *srid = st_srid;
  return 0;
}

// Lists a layer's column if the catalogue lacks it, in separate steps: look up, work out the ST
// srid, insert. The srid is worked out only for an unlisted column, as that step can create or
// change spatial references. Unlike db_stgeom_register_column, its blocks contain no COMMIT.
int db_stgeom_register_altered_column(DB_INSTANCE* inst, QO_LAYER* layer) {
  if (!inst || !layer || !layer->coordref) return QO_INVALID_POINTER;
  const std::u16string st = db_stgeom_type_owner(inst);
  if (st.empty()) return QO_TYPE_MISSING;
  const std::u16string o = folded(layer->owner), t = folded(layer->table_name), k = folded(layer->spatial_column);
  const CursorParam text{DB_CT_NSTRING, 1024}, number{DB_CT_INTEGER, 0};
  const CursorParam out_number{DB_CT_INTEGER, 0, ParamDirection::kOutput};
  const CursorParam out_text{DB_CT_NSTRING, kBlockErrorUnits, ParamDirection::kOutput};
  const std::u16string tail =
      u"EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  int64_t ret = 0;
  {
    // :ret comes first in this block, which moves the rest up by one: the names are 2 to 4 and
    // :sql_code is 8.
    const std::vector<CursorParam> params = {out_number, text, text, text, text, number, number, out_number, out_text};
    OraCursor c;
    int rc = c.prepareCall(inst, nullptr,
                           u"BEGIN /* Wendal plsql */ :ret := " + st +
                               u".st_geom_cols_util.select_gcol(:owner,:table_name,:spatial_column,:geom_type,"
                               u":properties,:srid); :sql_code := VYR.st_type_util.QO_SUCCESS; " + tail,
                           params, false);
    if (rc == 0) rc = c.setWString(2, 0, o.c_str());
    if (rc == 0) rc = c.setWString(3, 0, t.c_str());
    if (rc == 0) rc = c.setWString(4, 0, k.c_str());
    if (rc == 0) rc = c.setWString(5, 0, u"ST_GEOMETRY");
    if (rc == 0) rc = c.setInt(6, 0, 0);
    if (rc == 0) rc = c.setInt(7, 0, -1);
    if (rc == 0) rc = c.execute();
    if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
    int64_t code = 0;
    VYRWCHAR message[kBlockErrorUnits + 1] = {};
    if (db_block_failed(c, 8, &code, message, kBlockErrorUnits + 1)) return block_failure(inst, code, message);
    int ind = 0;
    c.getParamInt64(1, &ind, &ret);
    // A null answer becomes 0 and is then treated like a listed column.
    if (ind == kCursorNull) ret = 0;
  }
  // Only -20002 leads on to the insert; any other answer ends here with success and nothing
  // written.
  if (ret != kColumnNotListed) return 0;
  int32_t st_srid = 0;
  {
    OraCursor c;
    // The join yields a srid only if the layer's authority srid also exists in the type's own
    // table. With a.srid 7 and a.auth_srid 4326, the result is 4326 if st_spatial_references has a
    // row 4326, and otherwise no row.
    int rc = c.prepare(inst, nullptr,
                       u"select b.srid from " + inst->admin_schema + u".spatial_references a, " + st +
                           u".st_spatial_references b where a.srid = :srid_in and a.auth_srid = b.srid");
    if (rc == 0) rc = c.setInt(1, 0, layer->coordref->srid);
    if (rc == 0) rc = c.execute();
    int ind = 0;
    if (rc == 0) rc = c.getInt(1, &ind, &st_srid);
    // No usable match is not a failure here: db_stgeom_get_layer_srid then supplies the srid, and
    // may give the layer a new spatial reference while doing so.
    if (rc == QO_NO_MORE_ROWS || (rc == 0 && ind == kCursorNull)) {
      if ((rc = db_stgeom_get_layer_srid(inst, layer, &st_srid)) != 0) return rc;
    } else if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stgeom_get_srid() OCI bind error (%d).\n",
                       inst->common.xerr.dbms_code);
      return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
    }
  }
  // This insert_gcol call passes no properties, so :srid is 5 and :sql_code 6, one lower than in
  // db_stgeom_register_column.
  const std::vector<CursorParam> params = {text, text, text, text, number, out_number, out_text};
  OraCursor c;
  int rc = c.prepareCall(inst, nullptr,
                         u"BEGIN /* Wendal plsql */ " + st +
                             u".st_geom_cols_util.insert_gcol(:owner,:table_name,:spatial_column,:geom_type,:srid); "
                             u":sql_code := VYR.vyr_util.QO_SUCCESS; " + tail,
                         params, false);
  if (rc == 0) rc = c.setWString(1, 0, o.c_str());
  if (rc == 0) rc = c.setWString(2, 0, t.c_str());
  if (rc == 0) rc = c.setWString(3, 0, k.c_str());
  if (rc == 0) rc = c.setWString(4, 0, u"ST_GEOMETRY");
  if (rc == 0) rc = c.setInt(5, 0, st_srid);
  if (rc == 0) rc = c.execute();
  if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  int64_t code = 0;
  VYRWCHAR message[kBlockErrorUnits + 1] = {};
  return db_block_failed(c, 6, &code, message, kBlockErrorUnits + 1) ? block_failure(inst, code, message) : 0;
}

// Works from the column towards the layer: the srid that validate_geom_srid reports is entered in
// the catalogue, matched to a spatial reference, and then given to the layer. The steps depend on
// each other in that order, and an error returns at once without undoing the earlier ones.
int db_stgeom_sync_layer_srid(DB_INSTANCE* inst, QO_LAYER* layer) {
  if (!inst || !layer || !layer->coordref) return QO_INVALID_POINTER;
  const std::u16string st = db_stgeom_type_owner(inst);
  if (st.empty()) return QO_TYPE_MISSING;
  const std::u16string o = folded(layer->owner), t = folded(layer->table_name), k = folded(layer->spatial_column);
  const CursorParam text{DB_CT_NSTRING, 1024}, number{DB_CT_INTEGER, 0};
  const CursorParam out_number{DB_CT_INTEGER, 0, ParamDirection::kOutput};
  const CursorParam out_text{DB_CT_NSTRING, kBlockErrorUnits, ParamDirection::kOutput};
  const std::u16string tail = u"EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  int64_t st_srid = -1;
  {
    const std::vector<CursorParam> params = {text, text, text, out_number, out_number, out_text};
    OraCursor c;
    int rc = c.prepareCall(inst, nullptr,
                           u"BEGIN /* Wendal plsql */ " + st +
                               u".st_geom_util.validate_geom_srid(:owner,:table_name,:spatial_column,:srid_out); "
                               u":sql_code := VYR.st_type_util.QO_SUCCESS; " + tail,
                           params, false);
    if (rc == 0) rc = c.setWString(1, 0, o.c_str());
    if (rc == 0) rc = c.setWString(2, 0, t.c_str());
    if (rc == 0) rc = c.setWString(3, 0, k.c_str());
    if (rc == 0) rc = c.execute();
    if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
    int64_t code = 0;
    VYRWCHAR message[kBlockErrorUnits + 1] = {};
    if (db_block_failed(c, 5, &code, message, kBlockErrorUnits + 1)) return block_failure(inst, code, message);
    int ind = 0;
    c.getParamInt64(4, &ind, &st_srid);
    if (ind == kCursorNull) st_srid = -1;
  }
  // Both a null and a -1 from the package end here, before anything is written. The explanation
  // goes into the record's text field, and the DBMS code stays cleared because the DBMS raised no
  // error.
  if (st_srid == -1) {
    vyr_xerr_clear(&inst->common.xerr);
    inst->common.xerr.code = QO_SRID_UNKNOWN;
    vyr::core::wcopy(inst->common.xerr.text, DB_XERR_TEXT_LEN, u"The ST_GEOMETRY.srid is invalid.");
    return QO_SRID_UNKNOWN;
  }
  {
    const std::vector<CursorParam> params = {text, text, text, text, number, out_number, out_text};
    OraCursor c;
    int rc = c.prepareCall(inst, nullptr,
                           u"BEGIN /* Wendal plsql */ " + st +
                               u".st_geom_cols_util.insert_gcol(:owner,:table_name,:spatial_column,:geom_type,:srid); "
                               u":sql_code := VYR.vyr_util.QO_SUCCESS; " + tail,
                           params, false);
    if (rc == 0) rc = c.setWString(1, 0, o.c_str());
    if (rc == 0) rc = c.setWString(2, 0, t.c_str());
    if (rc == 0) rc = c.setWString(3, 0, k.c_str());
    if (rc == 0) rc = c.setWString(4, 0, u"ST_GEOMETRY");
    if (rc == 0) rc = c.setInt(5, 0, int32_t(st_srid));
    if (rc == 0) rc = c.execute();
    if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
    int64_t code = 0;
    VYRWCHAR message[kBlockErrorUnits + 1] = {};
    // A column that is listed already is accepted, so the function can run again for the same
    // layer. Any other code stops it before the layer is touched.
    if (db_block_failed(c, 6, &code, message, kBlockErrorUnits + 1) && code != kColumnListed)
      return block_failure(inst, code, message);
  }
  int32_t layer_srid = 0;
  {
    OraCursor c;
    // The reverse of the lookup in db_stgeom_register_altered_column: it starts from the ST srid
    // and asks which spatial reference names it as its authority.
    int rc = c.prepare(inst, nullptr,
                       u"select a.srid from " + inst->admin_schema + u".spatial_references a, " + st +
                           u".st_spatial_references b where a.auth_srid = b.srid and b.srid = :srid_in");
    if (rc == 0) rc = c.setInt(1, 0, int32_t(st_srid));
    if (rc == 0) rc = c.execute();
    int ind = 0;
    if (rc == 0) rc = c.getInt(1, &ind, &layer_srid);
    // An empty result must get past this check, since it is the case the next step handles by
    // finding or making a reference.
    if (rc != 0 && rc != QO_NO_MORE_ROWS) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stgeom_get_srid() OCI bind error (%d).\n",
                       inst->common.xerr.dbms_code);
      return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
    }
    if (rc == QO_NO_MORE_ROWS || ind == kCursorNull) {
      // No reference of the engine's names this ST srid: one is found or made from its row.
      KxCoordRef* ref = nullptr;
      if ((rc = db_coordref_create_with_text(&ref, 1024)) != 0) return rc;
      rc = db_stgeom_read_spref(inst, int32_t(st_srid), ref);
      if (rc == 0) rc = db_srid_find_or_create(inst, ref, &layer_srid, int32_t(st_srid), layer);
      // Freed before rc is examined, so the reference is released whether reading and creating
      // succeeded or not.
      db_coordref_free_with_text(ref);
      if (rc != 0) return rc;
    }
  }
  layer->coordref->srid = layer_srid;
  if (int rc = db_update_layer_srid(inst, layer->layer_id, layer_srid); rc != 0) return rc;
  // The layers stamp is moved last, and only once the layer's row has its new srid, so a failed
  // update leaves the stamp as it was. The time comes from the DBMS, not from the local clock.
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now); rc != 0) return rc;
  return db_shared_state_store().table_touch(inst, SM_STAMP_LAYERS, &now);
}

}  // namespace vyr::ora
