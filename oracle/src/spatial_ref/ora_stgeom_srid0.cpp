// srid 0 of the ST_Geometry type: its values are fixed (WGS 1984 with the engine's
// default offsets and units), its texts the projection library's for system 4326.
#include "spatial_ref/ora_stgeom_srid0.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "catalog/ora_catalogue_tables.h"
#include "catalog/ora_ddl_names.h"
#include "layers/ora_stgeom_coordsys.h"
#include "spatial_ref/ora_spatial_ref.h"
#include "statement/ora_block_outcome.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_type_map.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/core/errlog.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "transactions/ora_trans.h"

namespace vyr::ora {
namespace {

using vyr::common::CursorParam;
using vyr::common::ParamDirection;

// Counted in characters, not bytes. The :error_string marker is declared with this length, and
// each buffer that reads it has one unit more for the terminating zero.
constexpr size_t kSprefErrorUnits = 512;

// The record's fields in bind order (each bound by its own name).
constexpr const char16_t* kSprefFields[] = {
    u"sr_name", u"srid",  u"x_offset", u"y_offset", u"xyunits", u"z_offset", u"z_scale", u"m_offset", u"m_scale",
    u"min_x",   u"max_x", u"min_y",    u"max_y",    u"min_z",   u"max_z",    u"min_m",   u"max_m",    u"cs_id",
    u"cs_name", u"cs_type", u"organization", u"org_coordsys_id", u"definition", u"description"};

// The insert block of a spatial_ref_record_t and its parameters: the record's fields
// bound by name (the offsets and scales of the defaults by the coordinate reference's
// own names), then :srid_out when asked for, :sql_code and :error_string.
std::u16string spref_block(const std::u16string& st, bool with_out, std::vector<CursorParam>* params) {
  // Marker names for fields 2 to 8 when no srid is asked back. Entry i - 2 belongs to field i, so
  // the order here must follow kSprefFields from x_offset to m_scale.
  static constexpr const char16_t* kDefaultsNames[] = {u"falsex", u"falsey", u"xyunits", u"falsez",
                                                       u"zunits", u"falsem", u"munits"};
  std::u16string block = u"DECLARE spref " + st + u".st_spref_util.spatial_ref_record_t; BEGIN /* Wendal plsql */ ";
  params->clear();
  for (size_t i = 0; i < std::size(kSprefFields); ++i) {
    const std::u16string field(kSprefFields[i]);
    // For index 3 this gives "spref.y_offset := :falsey; " without :srid_out and "spref.y_offset
    // := :y_offset; " with it. Only the marker's name differs, not its position, so bind_spref
    // serves both blocks.
    const std::u16string bind = !with_out && i >= 2 && i <= 8 ? kDefaultsNames[i - 2] : field;
    block += u"spref." + field + u" := :" + bind + u"; ";
    const bool integer = field == u"srid" || field == u"cs_id" || field == u"org_coordsys_id";
    const bool text = field == u"sr_name" || field == u"cs_name" || field == u"cs_type" || field == u"organization" ||
                      field == u"definition" || field == u"description";
    // One parameter for each field, in the order the markers appear in the block, because the
    // values are bound by position. The sizes 4096, 512 and 256 agree with the buffers that
    // db_stgeom_create_default_sprefs reads the columns into, which have one byte more for the
    // terminator.
    params->push_back({integer ? DB_CT_INTEGER : text ? DB_CT_NSTRING : DB_CT_DOUBLE,
                       field == u"definition" ? 4096 : field == u"description" ? 512 : text ? 256 : 0});
  }
  // The exception handler turns a failing insert into output values, so the execute itself can
  // succeed when the insert did not. Callers therefore have to ask db_block_failed after each
  // execute.
  block += st + u".st_spref_util.insert_spref(spref" + (with_out ? u", :srid_out" : u"") + u"); :sql_code := " + st +
           u".st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
           u"END;";
  // The outputs follow the 24 fields: :srid_out is 25, :sql_code 26 and :error_string 27. Without
  // :srid_out the last two move to 25 and 26, and the position a caller gives to db_block_failed
  // must match.
  if (with_out) params->push_back({DB_CT_INTEGER, 0, ParamDirection::kOutput});
  params->push_back({DB_CT_INTEGER, 0, ParamDirection::kOutput});
  params->push_back({DB_CT_NSTRING, int32_t(kSprefErrorUnits), ParamDirection::kOutput});
  return block;
}

// One reference's values, in the record's order.
struct SprefValues {
  std::u16string sr_name;
  int32_t srid = 0;
  // Places 0 to 6 are x_offset to m_scale, places 7 to 14 the min and max pairs of x, y, z and m;
  // they are bound as parameters 3 to 17.
  double numbers[15] = {};
  int32_t cs_id = 0;
  std::u16string cs_name, cs_type, organization, definition, description;
  bool organization_null = false;
};

// Binds positions 1 to 24 of either block and stops at the first call that fails, whose status it
// returns. The same cursor can be bound again before each execute, which is how the default
// references share one prepared insert.
int bind_spref(OraCursor& c, const SprefValues& v) {
  int rc = c.setWString(1, 0, v.sr_name.c_str());
  if (rc == 0) rc = c.setInt(2, 0, v.srid);
  for (int i = 0; rc == 0 && i < 15; ++i) rc = c.setDouble(3 + i, 0, v.numbers[i]);
  if (rc == 0) rc = c.setInt(18, 0, v.cs_id);
  if (rc == 0) rc = c.setWString(19, 0, v.cs_name.c_str());
  if (rc == 0) rc = c.setWString(20, 0, v.cs_type.c_str());
  if (rc == 0) rc = c.setWString(21, v.organization_null ? 1 : 0, v.organization.c_str());
  // org_coordsys_id is bound as NULL for every reference; the value 0 beside the indicator does
  // not count.
  if (rc == 0) rc = c.setInt(22, 1, 0);
  if (rc == 0) rc = c.setWString(23, 0, v.definition.c_str());
  if (rc == 0) rc = c.setWString(24, 0, v.description.c_str());
  return rc;
}

// An empty extent: its minimum above its maximum.
constexpr double kEmptyMin = 9.999e35, kEmptyMax = -9.999e35;

}  // namespace

int32_t db_stgeom_create_srid0(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string st = db_stgeom_type_owner(inst);
  // The owner becomes part of the SQL text, since an identifier cannot be a bind variable. An
  // empty name, one the name check refuses or one with a double quote ends the call before any SQL
  // is built.
  if (st.empty() || db_ddl_name_check(st) != 0 || st.find(u'"') != std::u16string::npos)
    return QO_INVALID_PARAM_VALUE;
  {
    OraCursor probe;
    int rc = probe.prepare(inst, nullptr, u"select 1 from VYR.st_spatial_references where srid = 0");
    if (rc == 0) rc = probe.execute();
    // The row is there, so a repeated call changes nothing. Only the no-more-rows status leads on
    // to the insert; any other one ends the call, so that a failed read is not taken for a missing
    // row.
    if (rc == 0) return 0;
    if (rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  }
  char definition[2048] = {}, name[128] = {};
  // When the projection library gives no object for 4326, both texts stay empty and the insert is
  // still tried.
  if (RqObject* gcs = rq_factory_geogcs(4326)) {
    rq_geogcs_to_string(gcs, definition, sizeof definition);
    rq_geogcs_name(gcs, name, sizeof name);
    rq_geogcs_del(gcs);
  }
  std::vector<CursorParam> params;
  const std::u16string block = spref_block(st, true, &params);
  SprefValues v;
  v.sr_name = u"GCS_WGS_1984";
  // In the order of kSprefFields: x and y offsets of -400 with xyunits 1000000000, z and m offsets
  // of -100000 with scales of 10000, then the extents -180 to 180 and -90 to 90, with z and m left
  // at 0.
  const double numbers[15] = {-400, -400, 1000000000, -100000, 10000, -100000, 10000, -180, 180, -90, 90, 0, 0, 0, 0};
  std::copy(std::begin(numbers), std::end(numbers), v.numbers);
  v.cs_id = 4326;
  v.cs_name = v.organization = vyr::core::widen(name);
  v.cs_type = u"GEOGRAPHIC";
  v.definition = vyr::core::widen(definition);
  v.description = u"Default Spatial Reference SRID 0";
  OraCursor c;
  int rc = c.prepareCall(inst, nullptr, block, params, false);
  if (rc == 0) rc = bind_spref(c, v);
  if (rc == 0) rc = c.execute();
  if (rc != 0) return QO_DB_IO_ERROR;
  int64_t code = 0;
  VYRWCHAR text[kSprefErrorUnits + 1] = {};
  // The text's length is handed on in bytes, two for each UTF-16 unit: a message of 40 units
  // counts as 80.
  if (db_block_failed(c, 26, &code, text, kSprefErrorUnits + 1))
    return db_stored_procedure_result(inst, int32_t(code),
                                      ("Error executing stored procedure " + vyr::core::narrow(st.c_str()) +
                                       ".spref_util.insert_spatial_ref")
                                          .c_str(),
                                      text, int32_t(std::u16string_view(text).size() * 2));
  int64_t numbered = 0;
  int ind = 0;
  // The number the new row was given, read before the cursor is closed. The update finds the row
  // by it: for 7 it ends in "set srid = 0 where srid = 7".
  if (c.getParamInt64(25, &ind, &numbered) != 0) return QO_DB_IO_ERROR;
  c.close();
  // The trigger passes an update of the srid unchanged.
  rc = db_execute_immediate(inst,
                            (u"update " + st + u".st_spatial_references set srid = 0 where srid = " +
                             vyr::core::widen(std::to_string(numbered).c_str()))
                                .c_str(),
                            1, kExecDefault);
  if (rc != 0) return rc;
  // The type's own row is finished by now. A missing engine table is a normal outcome and gives 0,
  // while any other failure of the probe is returned.
  rc = db_table_describe_probe(inst, u"*", db_catalogue_admin_named(inst, u"spatial_references"));
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  return db_spatial_ref_create_srid0(inst);
}

// The cursor must hold the block without :srid_out, as the code is read at position 25. A bind or
// execute that fails gives 0 without a log line; a failure reported by the block is logged. Only a
// null instance gives another result.
int32_t S_st_spref_add_default(DB_INSTANCE* inst, OraCursor& insert) {
  if (!inst) return QO_INVALID_POINTER;
  SprefValues v;
  v.sr_name = v.cs_name = u"Unknown_CoordSys";
  v.srid = v.cs_id = 300000;
  const double numbers[15] = {-450359962737.05, -450359962737.05, 10000, 0, 1, 0, 1, kEmptyMin, kEmptyMax,
                              kEmptyMin, kEmptyMax, kEmptyMin, kEmptyMax, kEmptyMin, kEmptyMax};
  std::copy(std::begin(numbers), std::end(numbers), v.numbers);
  v.cs_type = u"UNSPECIFIED";
  v.organization_null = true;
  v.definition = u"UNKNOWN";
  v.description = u"Wendal SpRef";
  if (bind_spref(insert, v) != 0 || insert.execute() != 0) return 0;
  int64_t code = 0;
  VYRWCHAR text[kSprefErrorUnits + 1] = {};
  if (db_block_failed(insert, 25, &code, text, kSprefErrorUnits + 1))
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "In S_st_spref_add_default(), Error executing stored procedure VYR.spref_util.insert_spatial_ref "
                     "(%U)\n",
                     text);
  return 0;
}

// Works in two passes: the coordinate systems are first read into memory and the select's cursor
// ends, then one insert runs for each kept row. The single commit comes last, so an error return
// before it leaves this function's inserts uncommitted.
int32_t db_stgeom_create_default_sprefs(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const std::u16string st = db_stgeom_type_owner(inst);
  if (st.empty() || db_ddl_name_check(st) != 0 || st.find(u'"') != std::u16string::npos)
    return QO_INVALID_PARAM_VALUE;
  std::vector<SprefValues> rows;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT ID,DEFINITION,NAME,TYPE,ORGANIZATION,DESCRIPTION FROM " + st +
                           u".ST_COORDINATE_SYSTEMS WHERE ID >= :min_id AND ID <= :max_id");
    if (rc == 0) rc = c.setArraySize(100);
    if (rc == 0) rc = c.setInt(1, 0, 2000);
    if (rc == 0) rc = c.setInt(2, 0, 300000);
    if (rc != 0) return QO_DB_IO_ERROR;
    // The execute brings the first row and each fetch the next, so the loop always ends on a
    // nonzero status. Only the no-more-rows status means the list was read to its end.
    for (rc = c.execute(); rc == 0; rc = c.fetch()) {
      int32_t id = 0;
      char def[4097] = {}, name[257] = {}, type[257] = {}, org[257] = {}, desc[513] = {};
      int ind = 0;
      c.getInt(1, &ind, &id);
      c.getString(2, &ind, def, sizeof def);
      c.getString(3, &ind, name, sizeof name);
      c.getString(4, &ind, type, sizeof type);
      c.getString(5, &ind, org, sizeof org);
      c.getString(6, &ind, desc, sizeof desc);
      KxCoordRef* ref = nullptr;
      if (KxCoordRefCreate(&ref) != 0 || !ref) return QO_OUT_OF_MEMORY;
      // A system the core library has no defaults for gets no default reference.
      const int32_t known = MUB_coordref_get_default_offsets_units(id, 0x90080, ref);
      SprefValues v;
      if (known == 0) {
        v.sr_name = v.cs_name = vyr::core::widen(name);
        v.srid = v.cs_id = id;
        // The seven defaults come first, then four empty extents. With the minimum at 9.999e35 and
        // the maximum at -9.999e35, no ordinary coordinate lies inside until a real extent
        // replaces them.
        const double numbers[15] = {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits,
                                    ref->falsem, ref->munits, kEmptyMin,    kEmptyMax,   kEmptyMin,
                                    kEmptyMax,   kEmptyMin,   kEmptyMax,    kEmptyMin,   kEmptyMax};
        std::copy(std::begin(numbers), std::end(numbers), v.numbers);
        v.cs_type = vyr::core::widen(type);
        v.organization = vyr::core::widen(org);
        v.definition = vyr::core::widen(def);
        v.description = vyr::core::widen(desc);
        rows.push_back(std::move(v));
      }
      // Freed for known and unknown systems alike; the numbers were copied into the row before, so
      // no row refers to it.
      KxCoordRefFree(ref);
    }
    if (rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  }
  std::vector<CursorParam> params;
  const std::u16string block = spref_block(st, false, &params);
  OraCursor insert;
  if (insert.prepareCall(inst, nullptr, block, params, false) != 0) return QO_DB_IO_ERROR;
  for (const SprefValues& v : rows) {
    if (bind_spref(insert, v) != 0 || insert.execute() != 0) return QO_DB_IO_ERROR;
    int64_t code = 0;
    VYRWCHAR text[kSprefErrorUnits + 1] = {};
    // The first insert that fails ends the run with the package's code, before the unknown
    // system's reference and the commit.
    if (db_block_failed(insert, 25, &code, text, kSprefErrorUnits + 1))
      return db_stored_procedure_result(inst, int32_t(code), "Error executing stored procedure VYR.spref_util.insert_spatial_ref",
                                        text, int32_t(std::u16string_view(text).size() * 2));
  }
  // The result is not looked at, so a failure of this last reference does not hold back the commit
  // of the others.
  S_st_spref_add_default(inst, insert);
  return db_commit(inst);
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// Reloads the file's coordinate systems when their stamp differs from the file's.
int DB_coordinate_sys_load(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // Both conditions are needed: the stamp check must answer 4 and the instance must carry the
  // install flag. Otherwise the call gives 0 and loads nothing.
  if (db_stgeom_check_cref_stamp(inst) == 4 && (inst->st_flags & kInstallCoordRefs)) {
    const int32_t rc = db_stgeom_coordinate_ref_update(inst);
    // Cleared only after a successful update, so after a failure the next call can try again.
    if (rc == 0) inst->st_flags &= ~kInstallCoordRefs;
    return rc;
  }
  return 0;
}

}  // extern "C"
