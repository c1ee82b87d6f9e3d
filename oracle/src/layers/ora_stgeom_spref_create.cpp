// ST_SPATIAL_REFERENCES rows for coordinate references on Oracle, written through the
// type's st_cref_util and st_spref_util packages.
#include "layers/ora_stgeom_spref_create.h"
#include "statement/ora_block_outcome.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "layers/ora_spatial_refs.h"
#include "layers/ora_stgeom_srids.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/common/layer_cache.h"
#include "statement/ora_error.h"
#include "stream/ora_type_map.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"

namespace vyr::ora {
namespace {

using vyr::common::CursorParam;
using vyr::common::kCursorNull;
using vyr::common::ParamDirection;

constexpr int32_t kSprefErrorUnits = 512;  // :error_string, 1,024 bytes
constexpr int32_t kNotInCatalogue = -20006;
constexpr double kEmptyMin = 9.999e35, kEmptyMax = -9.999e35;
constexpr size_t kValueMatches = 10;

struct Extent {
  double min_x, max_x, min_y, max_y, min_z, max_z, min_m, max_m;
};

std::u16string block_tail(const std::u16string& st) {
  return u":sql_code := " + st + u".st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
         u":error_string := SQLERRM; END;";
}

// Inputs as the caller lists them, then the block's :sql_code and :error_string.
std::vector<CursorParam> with_block_outputs(std::vector<CursorParam> p) {
  p.push_back({DB_CT_INTEGER, 0, ParamDirection::kOutput});
  p.push_back({DB_CT_NSTRING, kSprefErrorUnits, ParamDirection::kOutput});
  return p;
}

// The block's :sql_code (at `pos`, its text after it) by the stored-procedure convention.
int block_result(DB_INSTANCE* inst, OraCursor& c, int pos, const std::string& procedure) {
  int64_t code = 0;
  VYRWCHAR text[kSprefErrorUnits + 1] = {};
  if (!db_block_failed(c, pos, &code, text, kSprefErrorUnits + 1)) return 0;
  const std::string message =
      "Error executing stored procedure " + vyr::core::narrow(db_stgeom_type_owner(inst)) + "." + procedure;
  return db_stored_procedure_result(inst, int32_t(code), message.c_str(), text,
                                    int32_t(std::u16string_view(text).size() * 2));
}

int failed(int rc) { return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR; }

// The highest id of the range, under the lock; the first of the range when it is empty.
int next_cref_id(DB_INSTANCE* inst, const std::u16string& cs_type, int32_t* id) {
  int32_t low = 0, high = 0;
  db_stgeom_cs_id_range(cs_type, &low, &high);
  if (int rc = db_lock_spatial_ref(inst); rc != 0) return rc;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT MAX(id) FROM " + db_stgeom_type_owner(inst) +
                         u".ST_COORDINATE_SYSTEMS WHERE id >= :low AND ID < :high");
  if (rc == 0) rc = c.setInt(1, 0, low);
  if (rc == 0) rc = c.setInt(2, 0, high);
  bool null = true;
  int32_t highest = 0;
  rc = vyr::common::db_first_column_value(c, rc == 0 ? c.execute() : rc, &highest, &null);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                     "S_get_cref_id: Error selecting MAX(ID) from ST_COORDINATE_SYSTEMS (%d)\n",
                     inst->common.xerr.dbms_code);
    return failed(rc);
  }
  const int32_t next = null ? low : highest + 1;
  if (next >= high) {
    // Ids beyond the range would be another type's.
    vyr_xerr_clear(&inst->common.xerr);
    inst->common.xerr.code = QO_DB_IO_ERROR;
    vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, u"ST_COORDINATE_SYSTEMS: no free id for " + cs_type);
    return QO_DB_IO_ERROR;
  }
  *id = next;
  return 0;
}

int insert_cref(DB_INSTANCE* inst, int32_t id, const std::u16string& name, const std::u16string& definition) {
  const std::u16string st = db_stgeom_type_owner(inst);
  const auto params = with_block_outputs({{DB_CT_INTEGER, 0}, {DB_CT_NSTRING, 1024}, {DB_CT_NSTRING, 1024},
                                          {DB_CT_NSTRING, 1024}, {DB_CT_NSTRING, 1024}});
  OraCursor c;
  int rc = c.prepareCall(inst, nullptr,
                         u"DECLARE cref_r " + st + u".st_cref_util.cref_record_t; BEGIN /* Wendal plsql */ cref_r.id "
                         u":= :cref_id; cref_r.name := :cref_name; cref_r.organization := :cref_org; "
                         u"cref_r.description := :cref_desc; cref_r.definition := :cref_def; " + st +
                             u".st_cref_util.insert_cref (cref_r); " + block_tail(st),
                         params, false);
  if (rc != 0) return rc;
  if ((rc = c.setInt(1, 0, id)) == 0) rc = c.setWString(2, 0, name.c_str());
  if (rc == 0) rc = c.setWString(3, 0, u"TULO");
  if (rc == 0) rc = c.setWString(4, 1, nullptr);
  if (rc == 0) rc = c.setWString(5, 0, definition.c_str());
  int32_t rows = 0;
  if (rc == 0) rc = c.executeCount(&rows);
  if (rc != 0) return failed(rc);
  if ((rc = block_result(inst, c, 6, "st_cref_util.insert_cref")) != 0) return rc;
  if (rows < 1) {
    vyr_xerr_clear(&inst->common.xerr);
    inst->common.xerr.code = QO_DB_IO_ERROR;
    vyr::core::wcopy_utf8(inst->common.xerr.message, DB_XERR_MSG_LEN,
                          "Error executing stored procedure " + vyr::core::narrow(st) + ".st_cref_util.insert_cref");
    return QO_DB_IO_ERROR;
  }
  return 0;
}

int insert_spref(DB_INSTANCE* inst, const KxCoordRef* ref, const std::u16string& name, const std::u16string& cs_type,
                 const std::u16string& definition, int32_t cs_id, const Extent& e, int32_t* srid) {
  const std::u16string st = db_stgeom_type_owner(inst);
  const CursorParam text{DB_CT_NSTRING, 1024}, number{DB_CT_INTEGER, 0};
  std::vector<CursorParam> in = {text};                       // :sr_name
  in.insert(in.end(), 15, CursorParam{DB_CT_DOUBLE, 0});      // offsets, units, the extent
  in.insert(in.end(), {number, text, text, text, number, text, text});  // :cs_id ... :description
  in.push_back({DB_CT_INTEGER, 0, ParamDirection::kOutput});  // :srid
  const auto params = with_block_outputs(in);
  OraCursor c;
  int rc = c.prepareCall(
      inst, nullptr,
      u"DECLARE spatial " + st + u".st_spref_util.spatial_ref_record_t; BEGIN /* Wendal plsql */ spatial.sr_name := "
      u":sr_name; spatial.x_offset := :falsex; spatial.y_offset := :falsey; spatial.xyunits := :xyunits; "
      u"spatial.z_offset := :falsez; spatial.z_scale := :zunits; spatial.m_offset := :falsem; spatial.m_scale := "
      u":munits; spatial.min_x := :min_x; spatial.max_x := :max_x; spatial.min_y := :min_y; spatial.max_y := :max_y; "
      u"spatial.min_z := :min_z; spatial.max_z := :max_z; spatial.min_m := :min_m; spatial.max_m := :max_m; "
      u"spatial.cs_id := :cs_id; spatial.cs_name := :cs_name; spatial.cs_type := :cs_type; spatial.organization := "
      u":organization; spatial.org_coordsys_id := :org_coordsys_id; spatial.definition := :definition; "
      u"spatial.description := :description; " + st + u".st_spref_util.insert_spref (spatial,:srid); " +
          block_tail(st),
      params, false);
  if (rc != 0) return rc;
  int n = 1;
  rc = c.setWString(n++, 0, name.c_str());
  for (double v : {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits, e.min_x,
                   e.max_x, e.min_y, e.max_y, e.min_z, e.max_z, e.min_m, e.max_m})
    if (rc == 0) rc = c.setDouble(n++, 0, v);
  if (rc == 0) rc = c.setInt(n++, 0, cs_id);
  if (rc == 0) rc = c.setWString(n++, 0, name.c_str());
  if (rc == 0) rc = c.setWString(n++, 0, cs_type.c_str());
  if (rc == 0) rc = c.setWString(n++, 1, nullptr);
  if (rc == 0) rc = c.setInt(n++, 1, 0);
  if (rc == 0) rc = c.setWString(n++, 0, definition.c_str());
  if (rc == 0) rc = c.setWString(n++, 0, u"Wendal SpRef");
  if (rc == 0) rc = c.execute();
  if (rc != 0) return failed(rc);
  if ((rc = block_result(inst, c, n + 1, "spref_util.insert_spatial_ref")) != 0) return rc;
  int ind = 0;
  int64_t v = 0;
  c.getParamInt64(n, &ind, &v);
  *srid = int32_t(v);
  return 0;
}

// A new row for the reference: its system named and found or made, then the row.
int create_spref(DB_INSTANCE* inst, const KxCoordRef* ref, const Extent& e, int32_t* srid) {
  std::u16string name, cs_type;
  const char* text = ref->description && ref->description[0] ? ref->description : "UNKNOWN";
  if (int rc = db_stgeom_name_coordsys(text, &name, &cs_type); rc != 0) return rc;
  const std::u16string definition = vyr::core::widen(text);
  int32_t cs_id = 0;
  if (int rc = S_get_cref_id(inst, name, definition, cs_type, &cs_id); rc != 0) return rc;
  return insert_spref(inst, ref, name, cs_type, definition, cs_id, e, srid);
}

// The factory code of a definition the projection library reads, else 0.
int32_t factory_code(const KxCoordRef* ref) {
  if (!ref->description || !ref->description[0]) return 0;
  RqObject* cs = rq_coordsys_from_string(ref->description);
  if (!cs) return 0;
  const int32_t code = rq_factory_code(cs);
  rq_coordsys_del(cs);
  return code > 0 ? code : 0;
}

// The rows with the reference's values: up to `most` srids in the order fetched.
int find_by_values(DB_INSTANCE* inst, const KxCoordRef* ref, const std::u16string& tail, int32_t cs_code, size_t most,
                   std::vector<int32_t>* srids) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT srid FROM " + db_stgeom_type_owner(inst) +
                         u".ST_SPATIAL_REFERENCES WHERE x_offset = :falsex AND y_offset = :falsey AND xyunits = "
                         u":xyunits AND z_offset = :falsez AND z_scale = :zunits AND m_offset = :falsem AND m_scale = "
                         u":munits AND definition = :srtext " + tail);
  int n = 1;
  for (double v : {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits})
    if (rc == 0) rc = c.setDouble(n++, 0, v);
  const std::u16string text =
      ref->description && ref->description[0] ? vyr::core::widen(ref->description) : u"UNKNOWN";
  if (rc == 0) rc = c.setWString(n++, 0, text.c_str());
  if (rc == 0 && cs_code > 0) rc = c.setInt(n++, 0, cs_code);
  if (rc == 0) rc = c.execute();
  while (rc == 0 && srids->size() < most) {
    int ind = 0;
    int32_t v = 0;
    if ((rc = c.getInt(1, &ind, &v)) != 0) break;
    if (ind != kCursorNull) srids->push_back(v);
    if (srids->size() < most) rc = c.fetch();
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc == 0 ? 0 : failed(rc);
}

}  // namespace

int db_stgeom_name_coordsys(const char* definition, std::u16string* name, std::u16string* cs_type) {
  if (!definition || !name || !cs_type) return QO_INVALID_POINTER;
  char buf[1024] = {};
  RqObject* cs = rq_coordsys_from_string(definition);
  int rc = QO_COORDSYS_UNREADABLE;
  if (cs && rq_projcs_p(cs) && rq_projcs_name(cs, buf, sizeof buf) >= 0) {
    *name = vyr::core::widen(buf), *cs_type = u"PROJECTED", rc = 0;
  } else if (cs && rq_geogcs_p(cs) && rq_geogcs_name(cs, buf, sizeof buf) >= 0) {
    *name = vyr::core::widen(buf), *cs_type = u"GEOGRAPHIC", rc = 0;
  } else if (std::strstr(definition, "UNKNOWN")) {
    *name = u"Unknown_CoordSys", *cs_type = u"UNSPECIFIED", rc = 0;
  }
  rq_coordsys_del(cs);
  return rc;
}

int S_get_cref_id(DB_INSTANCE* inst, const std::u16string& name, const std::u16string& definition,
                  const std::u16string& cs_type, int32_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  const std::u16string st = db_stgeom_type_owner(inst);
  if (st.empty()) return QO_TYPE_MISSING;
  const auto params =
      with_block_outputs({{DB_CT_NSTRING, 1024}, {DB_CT_NSTRING, 1024}, {DB_CT_INTEGER, 0, ParamDirection::kOutput}});
  OraCursor c;
  int rc = c.prepareCall(inst, nullptr,
                         u"DECLARE cref_name " + st + u".st_cref_util.cref_name_t; cref_def " + st +
                             u".st_cref_util.cref_def_t; BEGIN /* Wendal plsql */ cref_name := :cref_name; cref_def "
                             u":= :cref_def; " + st + u".st_cref_util.get_cref_id (cref_name,cref_def,:cref_id); " +
                             block_tail(st),
                         params, false);
  if (rc != 0) return rc;
  if ((rc = c.setWString(1, 0, name.c_str())) == 0) rc = c.setWString(2, 0, definition.c_str());
  if (rc == 0) rc = c.execute();
  if (rc != 0) return failed(rc);
  int ind = 0;
  int64_t code = 0;
  c.getParamInt64(4, &ind, &code);
  if (ind == kCursorNull || code == 0) {
    int64_t v = 0;
    c.getParamInt64(3, &ind, &v);
    *id = int32_t(v);
    return 0;
  }
  if (code != kNotInCatalogue) return block_result(inst, c, 4, "spref_util.insert_spatial_ref");
  int32_t next = 0;
  if ((rc = next_cref_id(inst, cs_type, &next)) != 0) return rc;
  if ((rc = insert_cref(inst, next, name, definition)) != 0) return rc;
  *id = next;
  return 0;
}

int db_stgeom_find_or_create_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid, const QO_LAYER* layer) {
  if (!inst || !ref || !srid || !layer) return QO_INVALID_POINTER;
  if (db_stgeom_type_owner(inst).empty()) return QO_TYPE_MISSING;
  if (const int32_t code = factory_code(ref); code > 0) {
    int32_t found = 0;
    if (int rc = db_stgeom_find_srid_by_cs_id(inst, ref, code, &found); rc != 0) return rc;
    if (found > 0) return *srid = found, 0;
  }
  std::vector<int32_t> matches;
  if (int rc = find_by_values(inst, ref, u"ORDER BY srid DESC ", 0, kValueMatches, &matches); rc != 0) return rc;
  if (!matches.empty()) return *srid = db_stgeom_pick_srid(matches), 0;
  if (!ref->description || !ref->description[0]) {
    if (!ref->description) return QO_INVALID_POINTER;
    std::strcpy(ref->description, "UNKNOWN");
  }
  const Extent e{layer->minx, layer->maxx, layer->miny, layer->maxy, layer->minz, layer->maxz, layer->minm, layer->maxm};
  return create_spref(inst, ref, e, srid);
}

int db_stgeom_get_valid_srid(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t cs_code, int32_t* srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  if (db_stgeom_type_owner(inst).empty()) return QO_TYPE_MISSING;
  int32_t found = 0;
  if (int rc = db_stgeom_find_srid_by_cs_id(inst, ref, cs_code, &found); rc != 0) return rc;
  if (found >= 1) return *srid = found, 0;
  std::vector<int32_t> matches;
  const std::u16string tail = cs_code > 0 ? u" AND cs_id = :csid " : u"";
  if (int rc = find_by_values(inst, ref, tail, cs_code, 1, &matches); rc != 0) return rc;
  if (!matches.empty()) return *srid = matches.front(), 0;
  if (!ref->description || !ref->description[0]) return QO_COORDSYS_UNREADABLE;
  const Extent e{kEmptyMin, kEmptyMax, kEmptyMin, kEmptyMax, kEmptyMin, kEmptyMax, kEmptyMin, kEmptyMax};
  return create_spref(inst, ref, e, srid);
}

int db_fix_layers_srid(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                       int32_t st_srid) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  QO_LAYER* layer = nullptr;
  if (DB_layer_get_info_by_table_name(inst, nullptr, table, column, owner, &layer) != 0 || !layer ||
      !layer->coordref) {
    vyr_xerr_clear(&inst->common.xerr);
    return 0;
  }
  int32_t srid = 0;
  int rc = db_spatial_ref_find_srid(inst, layer->coordref, &srid, st_srid, u"ST_GEOMETRY");
  if (rc == -1) rc = db_srid_find_or_create(inst, layer->coordref, &srid, st_srid, layer);
  if (rc != 0) return rc;
  // The layer keeps its srid when pointing it fails; the repair goes on with the stamp.
  if (srid != layer->coordref->srid && db_update_layer_srid(inst, layer->layer_id, srid) == 0)
    layer->coordref->srid = srid;
  int64_t now = 0;
  if ((rc = DB_dbms_current_time(inst, &now)) != 0) return rc;
  return db_shared_state_store().table_touch(inst, SM_STAMP_LAYERS, &now);
}

}  // namespace vyr::ora
