// srid 0 of the ST_Geometry type: its values are fixed (WGS 1984 with the engine's
// default offsets and units), its texts the projection library's for system 4326.
#include "spatial_ref/ora_stgeom_srid0.h"

#include <string>
#include <vector>

#include "catalog/ora_catalogue_tables.h"
#include "catalog/ora_ddl_names.h"
#include "spatial_ref/ora_spatial_ref.h"
#include "statement/ora_block_outcome.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_type_map.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"

namespace vyr::ora {
namespace {

using vyr::common::CursorParam;
using vyr::common::ParamDirection;

constexpr size_t kSprefErrorUnits = 512;

// The record's fields in bind order (each bound by its own name).
constexpr const char16_t* kSprefFields[] = {
    u"sr_name", u"srid",  u"x_offset", u"y_offset", u"xyunits", u"z_offset", u"z_scale", u"m_offset", u"m_scale",
    u"min_x",   u"max_x", u"min_y",    u"max_y",    u"min_z",   u"max_z",    u"min_m",   u"max_m",    u"cs_id",
    u"cs_name", u"cs_type", u"organization", u"org_coordsys_id", u"definition", u"description"};

}  // namespace

int32_t db_stgeom_create_srid0(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string st = db_stgeom_type_owner(inst);
  if (st.empty() || db_ddl_name_check(st) != 0 || st.find(u'"') != std::u16string::npos)
    return QO_INVALID_PARAM_VALUE;
  {
    OraCursor probe;
    int rc = probe.prepare(inst, nullptr, u"select 1 from VYR.st_spatial_references where srid = 0");
    if (rc == 0) rc = probe.execute();
    if (rc == 0) return 0;
    if (rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  }
  char definition[2048] = {}, name[128] = {};
  if (RqObject* gcs = rq_factory_geogcs(4326)) {
    rq_geogcs_to_string(gcs, definition, sizeof definition);
    rq_geogcs_name(gcs, name, sizeof name);
    rq_geogcs_del(gcs);
  }
  std::u16string block = u"DECLARE spref " + st + u".st_spref_util.spatial_ref_record_t; BEGIN /* Wendal plsql */ ";
  std::vector<CursorParam> params;
  for (const char16_t* f : kSprefFields) {
    block += u"spref." + std::u16string(f) + u" := :" + f + u"; ";
    const std::u16string field(f);
    const bool integer = field == u"srid" || field == u"cs_id" || field == u"org_coordsys_id";
    const bool text = field == u"sr_name" || field.starts_with(u"cs_n") || field == u"cs_type" ||
                      field == u"organization" || field == u"definition" || field == u"description";
    params.push_back({integer ? DB_CT_INTEGER : text ? DB_CT_NSTRING : DB_CT_DOUBLE,
                      field == u"definition" ? 2048 : text ? 256 : 0});
  }
  block += st + u".st_spref_util.insert_spref(spref, :srid_out); :sql_code := " + st +
           u".st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
           u"END;";
  params.push_back({DB_CT_INTEGER, 0, ParamDirection::kOutput});
  params.push_back({DB_CT_INTEGER, 0, ParamDirection::kOutput});
  params.push_back({DB_CT_NSTRING, int32_t(kSprefErrorUnits), ParamDirection::kOutput});

  const std::u16string cs_name = vyr::core::widen(name), def = vyr::core::widen(definition);
  const double values[] = {-400, -400, 1000000000, -100000, 10000, -100000, 10000, -180, 180, -90, 90, 0, 0, 0, 0};
  OraCursor c;
  int rc = c.prepareCall(inst, nullptr, block, params, false);
  if (rc == 0) rc = c.setWString(1, 0, u"GCS_WGS_1984");
  if (rc == 0) rc = c.setInt(2, 0, 0);
  for (int i = 0; rc == 0 && i < 15; ++i) rc = c.setDouble(3 + i, 0, values[i]);
  if (rc == 0) rc = c.setInt(18, 0, 4326);
  if (rc == 0) rc = c.setWString(19, 0, cs_name.c_str());
  if (rc == 0) rc = c.setWString(20, 0, u"GEOGRAPHIC");
  if (rc == 0) rc = c.setWString(21, 0, cs_name.c_str());
  if (rc == 0) rc = c.setInt(22, 1, 0);
  if (rc == 0) rc = c.setWString(23, 0, def.c_str());
  if (rc == 0) rc = c.setWString(24, 0, u"Default Spatial Reference SRID 0");
  if (rc == 0) rc = c.execute();
  if (rc != 0) return QO_DB_IO_ERROR;
  int64_t code = 0;
  VYRWCHAR text[kSprefErrorUnits + 1] = {};
  if (db_block_failed(c, 26, &code, text, kSprefErrorUnits + 1))
    return db_stored_procedure_result(inst, int32_t(code),
                                      ("Error executing stored procedure " + vyr::core::narrow(st.c_str()) +
                                       ".spref_util.insert_spatial_ref")
                                          .c_str(),
                                      text, int32_t(std::u16string_view(text).size() * 2));
  int64_t numbered = 0;
  int ind = 0;
  if (c.getParamInt64(25, &ind, &numbered) != 0) return QO_DB_IO_ERROR;
  c.close();
  // The trigger passes an update of the srid unchanged.
  rc = db_execute_immediate(inst,
                            (u"update " + st + u".st_spatial_references set srid = 0 where srid = " +
                             vyr::core::widen(std::to_string(numbered).c_str()))
                                .c_str(),
                            1, kExecDefault);
  if (rc != 0) return rc;
  rc = db_table_describe_probe(inst, u"*", db_catalogue_admin_named(inst, u"spatial_references"));
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  return db_spatial_ref_create_srid0(inst);
}

}  // namespace vyr::ora
