// Spatial references of layers on Oracle.
#include "layers/ora_spatial_refs.h"
#include "statement/ora_block_outcome.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalog/ora_object_names.h"
#include "layers/ora_layer_read.h"
#include "layers/ora_stgeom_columns.h"
#include "layers/ora_stgeom_spref_create.h"
#include "statement/ora_cursor.h"
#include "stream/ora_type_map.h"
#include "statement/ora_error.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using vyr::common::CursorParam;
using vyr::common::kCursorNull;
using vyr::common::ParamDirection;

// Storage bit of a layer's eflags. It selects the ST_GEOMETRY authority name and makes
// db_srid_find_or_create look up the column's ST srid when none is given.
constexpr int32_t kStGeometryLayer = 0x4000000;
// A layer reference's definition text, as the layer readers keep it.
constexpr size_t kCopyTextBytes = 1024;
constexpr int32_t kSdoGeometryLayer = 0x8000000;
// Length declared for the :error_string output; the receiving buffers add one unit for the
// terminator.
constexpr int32_t kSpatialErrorUnits = 512;
constexpr const char* kGeographicDefault =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM["
    "\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// The test t != t is true only for NaN, so negative and NaN tolerances both become 0. The search
// turns null columns into 0 the same way, which lets a reference without a tolerance match a row
// that stores none.
double tolerance(double t) { return t < 0 || t != t ? 0.0 : t; }

// A reference without text is searched for and stored as UNKNOWN, so both sides of the srtext
// comparison use the same word.
std::u16string definition(const KxCoordRef* ref) {
  return ref->description && ref->description[0] ? vyr::core::widen(ref->description) : u"UNKNOWN";
}

// Ends a block after its procedure call. The handler catches Oracle's exception inside the block,
// so a failing procedure still lets the statement execute and reports itself through the two
// output markers. The text begins with a space because callers append it directly after a
// semicolon.
std::u16string call_tail(DB_INSTANCE* inst) {
  return u" :sql_code := " + inst->admin_schema +
         u".vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
}

// A layers_util block run once: its :sql_code and :error_string are the last two
// markers. -51 when the execution fails.
int run_block(DB_INSTANCE* inst, OraCursor& c, int first_output, const char* procedure) {
  // A failure here is one of the statement itself; errors raised by the procedure come back
  // through the outputs read below.
  int rc = c.execute();
  if (rc != 0) return QO_DB_IO_ERROR;
  int64_t code = 0;
  VYRWCHAR text[kSpatialErrorUnits + 1] = {};
  if (!db_block_failed(c, first_output, &code, text, kSpatialErrorUnits + 1)) return 0;
  const std::string message = "Error executing stored procedure " + vyr::core::narrow(inst->admin_schema) +
                              ".layers_util." + procedure;
  // The message length is passed in bytes, two for each UTF-16 unit up to the terminator: a text
  // of 9 units gives 18.
  return db_stored_procedure_result(inst, int32_t(code), message.c_str(), text,
                                    int32_t(std::u16string_view(text).size() * 2));
}

// Parameter list of a block with the given number of inputs followed by :sql_code and
// :error_string. The outputs' positions follow from the count: 15 inputs put :sql_code at 16 and
// :error_string at 17, and 16 is then the first_output handed to run_block. Adding an input to a
// block means changing both numbers.
std::vector<CursorParam> inputs_then_outputs(size_t inputs) {
  std::vector<CursorParam> p(inputs, CursorParam{DB_CT_NSTRING, 1024});
  p.push_back({DB_CT_INTEGER, 0, ParamDirection::kOutput});
  p.push_back({DB_CT_NSTRING, kSpatialErrorUnits, ParamDirection::kOutput});
  return p;
}

// The authority pair a layer gives its reference.
void authority_of(const QO_LAYER* layer, int32_t auth_srid, int32_t* srid_out, const VYRWCHAR** name_out) {
  *srid_out = auth_srid;
  *name_out = nullptr;
  // Without a layer the srid passes through and no authority name is given.
  if (!layer) return;
  // Only a positive srid gets a name. An ST_Geometry layer with 4326 gives the pair 4326 and
  // ST_GEOMETRY; with -999 it gives -999 and no name, which the search treats as a reference
  // without authority.
  if ((layer->eflags & kStGeometryLayer) && auth_srid > 0) *name_out = u"ST_GEOMETRY";
  else if ((layer->eflags & kSdoGeometryLayer) && auth_srid > 0) *name_out = u"ORACLE000";
}

}  // namespace

// Looks for a stored row equal to the reference in origins, units, flags and tolerances. Answers 0
// with *srid set, -1 when no row matches, or a failure code; *srid is left untouched unless a row
// is found. Callers must keep -1 apart from real failures, since db_srid_find_or_create makes a
// new row on it.
int db_spatial_ref_find_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid, int32_t auth_srid,
                             const VYRWCHAR* auth_name) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  const bool named = auth_name && auth_name[0];
  std::u16string sql = u"select srid from " + db_make_srid_table_name(inst) +
                       u" where falsex = :falsex and falsey = :falsey and xyunits = :xyunits and falsez = :falsez and "
                       u"zunits = :zunits and falsem = :falsem and munits = :munits";
  // A negative auth_srid asks for a row without authority, and only then does the definition text
  // take part in the match.
  if (auth_srid < 0) {
    sql += u" and srtext = :srtext and object_flags = :object_flags and auth_srid is null and auth_name is null";
  } else {
    // With an authority srid the pair stands in for the text, so a row whose srtext is worded
    // differently still matches.
    sql += u" and object_flags = :object_flags and auth_srid = :auth_srid";
    if (named) sql += u" and auth_name = :auth_name";
  }
  // Null tolerances in older or foreign rows count as 0, matching what tolerance() binds for the
  // reference.
  sql += u" and NVL(xycluster_tol,0.0) = :xycluster_tol and NVL(zcluster_tol,0.0) = :zcluster_tol and "
         u"NVL(mcluster_tol,0.0) = :mcluster_tol";
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc != 0) return rc;
  // Values are bound by position, so the calls below must keep the order of the markers in the
  // text. The seven origins and units take 1 to 7. Without authority the text is 8, the flags 9
  // and the tolerances 10 to 12; with a named authority the flags are 8, the srid 9, the name 10
  // and the tolerances 11 to 13.
  int n = 1;
  for (double v : {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits})
    if (rc == 0) rc = c.setDouble(n++, 0, v);
  const std::u16string text = definition(ref);
  if (auth_srid < 0) {
    if (rc == 0) rc = c.setWString(n++, 0, text.c_str());
    if (rc == 0) rc = c.setInt(n++, 0, ref->object_flags);
  } else {
    if (rc == 0) rc = c.setInt(n++, 0, ref->object_flags);
    if (rc == 0) rc = c.setInt(n++, 0, auth_srid);
    if (rc == 0 && named) rc = c.setWString(n++, 0, auth_name);
  }
  for (double v : {ref->xy_cluster_tol, ref->z_cluster_tol, ref->m_cluster_tol})
    if (rc == 0) rc = c.setDouble(n++, 0, tolerance(v));
  if (rc == 0) rc = c.execute();
  // No row is the ordinary "not stored yet" answer and must be tested before other codes are
  // turned into QO_DB_IO_ERROR.
  if (rc == QO_NO_MORE_ROWS) return -1;
  int ind = 0;
  int32_t found = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &found);
  if (rc != 0) return QO_DB_IO_ERROR;
  if (ind == kCursorNull) return -1;
  *srid = found;
  return 0;
}

// Runs the package's lock procedure in the caller's transaction. db_srid_find_or_create calls it
// before reading the highest srid, because the new number is derived from that reading.
int db_lock_spatial_ref(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  OraCursor lock;
  const auto params = inputs_then_outputs(0);
  int rc = lock.prepareCall(inst, nullptr,
                            u"BEGIN /* Wendal plsql */ " + inst->admin_schema + u".layers_util.lock_spatial_ref;" +
                                call_tail(inst),
                            params, false);
  if (rc != 0) return rc;
  return run_block(inst, lock, 1, "lock_spatial_ref");
}

// Settles the authority pair, searches for an equal row, and only when there is none takes the
// lock, numbers a new row and inserts it. *srid receives the new number only after the insert has
// succeeded. The reference's tolerances may be changed on the way.
int db_srid_find_or_create(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid, int32_t auth_srid,
                           const QO_LAYER* layer) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  // An ST_Geometry layer given no authority srid takes its column's listed ST srid, or
  // the ST srid found or made for the reference when the column is not listed yet.
  if (layer && (layer->eflags & kStGeometryLayer) && auth_srid <= 0) {
    // A failed read of the column's properties is treated like a column that is not listed, so the
    // ST srid is then found or made from the reference.
    int32_t listed = kStgeomColumnNotListed, properties = 0;
    if (db_stgeom_get_column_properties(inst, layer->owner, layer->table_name, layer->spatial_column, &listed,
                                        &properties) != 0)
      listed = kStgeomColumnNotListed;
    if (listed == kStgeomColumnNotListed)
      if (int rc = db_stgeom_find_or_create_srid(inst, ref, &listed, layer)) return rc;
    // From here the ST srid serves as the authority srid, for the search as well as the insert.
    auth_srid = listed;
  }
  int32_t pair_srid = auth_srid;
  const VYRWCHAR* pair_name = nullptr;
  authority_of(layer, auth_srid, &pair_srid, &pair_name);
  int rc = db_spatial_ref_find_srid(inst, ref, srid, pair_srid, pair_name);
  // Both a found row (0) and a failure end here; only -1 goes on to create one.
  if (rc != -1) return rc;
  if ((rc = db_lock_spatial_ref(inst)) != 0) return rc;
  // The new srid is the highest one plus 1: 41 gives 42. On an empty table max(srid) is a null,
  // highest stays 0 and the first row gets 1.
  int64_t highest = 0;
  {
    OraCursor max;
    rc = max.prepare(inst, nullptr, u"select max(srid) from " + db_make_srid_table_name(inst));
    if (rc == 0) rc = max.execute();
    int ind = 0;
    if (rc == 0) rc = max.getInt64(1, &ind, &highest);
    if (rc == QO_NO_MORE_ROWS || (rc == 0 && ind == kCursorNull)) highest = 0, rc = 0;
    if (rc != 0) return QO_DB_IO_ERROR;
  }
  // The row is stored with the normalised tolerances that the search binds, so a later search for
  // the same reference finds it. The caller's reference is changed too.
  ref->xy_cluster_tol = tolerance(ref->xy_cluster_tol);
  ref->z_cluster_tol = tolerance(ref->z_cluster_tol);
  ref->m_cluster_tol = tolerance(ref->m_cluster_tol);
  const std::u16string a = inst->admin_schema;
  const std::u16string sql =
      u"DECLARE spatial " + a + u".layers_util.spatial_record_t; BEGIN /* Wendal plsql */ spatial.srid := :srid; "
      u"spatial.falsex := :falsex; spatial.falsey := :falsey; spatial.xyunits := :xyunits; spatial.falsez := "
      u":falsez; spatial.zunits := :zunits; spatial.falsem := :falsem; spatial.munits := :munits; "
      u"spatial.xycluster_tol := :xycluster_tol; spatial.zcluster_tol := :zcluster_tol; spatial.mcluster_tol := "
      u":mcluster_tol; spatial.srtext := :srtext; spatial.object_flags := :object_flags; spatial.auth_srid := "
      u":auth_srid; spatial.auth_name := :auth_name; " + a + u".layers_util.insert_spatial_ref (spatial);" +
      call_tail(inst);
  OraCursor insert;
  // Fifteen inputs in marker order: srid 1, origins and units 2 to 8, tolerances 9 to 11, text 12,
  // flags 13, authority srid 14 and name 15.
  const auto params = inputs_then_outputs(15);
  if ((rc = insert.prepareCall(inst, nullptr, sql, params, false)) != 0) return rc;
  const int32_t new_srid = int32_t(highest + 1);
  int n = 1;
  rc = insert.setInt(n++, 0, new_srid);
  for (double v : {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits,
                   ref->xy_cluster_tol, ref->z_cluster_tol, ref->m_cluster_tol})
    if (rc == 0) rc = insert.setDouble(n++, 0, v);
  const std::u16string text = definition(ref);
  if (rc == 0) rc = insert.setWString(n++, 0, text.c_str());
  if (rc == 0) rc = insert.setInt(n++, 0, ref->object_flags);
  // Without an authority name both authority columns are bound as null, the form the search asks
  // for when auth_srid is negative.
  if (rc == 0) rc = insert.setInt(n++, pair_name ? 0 : 1, pair_srid);
  if (rc == 0) rc = insert.setWString(n++, pair_name ? 0 : 1, pair_name);
  if (rc != 0) return rc;
  if ((rc = run_block(inst, insert, 16, "insert_spatial_ref")) != 0) return rc;
  *srid = new_srid;
  return 0;
}

// Moves a layer to the spatial reference row that belongs to an ST srid. *st_srid is input and
// output: it goes in as the authority srid, with 0 or less meaning the column's listed one, and is
// finally handed to db_stgeom_get_layer_srid for the layer's resulting value.
int db_layer_change_stgeom_srid(DB_INSTANCE* inst, QO_LAYER* layer, int32_t* st_srid) {
  if (!inst || !layer || !layer->coordref || !st_srid) return QO_INVALID_POINTER;
  // The search and a new row work on a copy with a text buffer of its own, as an
  // ST_Geometry layer's.
  std::vector<char> text(kCopyTextBytes, 0);
  KxCoordRef* copy = nullptr;
  if (KxCoordRefCreate(&copy) != 0) return QO_OUT_OF_MEMORY;
  copy->description = text.data();
  int rc = db_layer_copy_coordref(layer->coordref, copy);
  QO_LAYER st_layer = *layer;
  // The flag is set on a local copy of the layer, so the lookup uses the ST_GEOMETRY authority
  // while the caller's eflags stay as they are.
  st_layer.eflags |= kStGeometryLayer;
  int32_t srid = 0;
  if (rc == 0) rc = db_srid_find_or_create(inst, copy, &srid, *st_srid, &st_layer);
  // The text belongs to the vector, so it is detached before KxCoordRefFree gets the copy. This
  // runs before rc is tested, which frees the copy on failure as well.
  copy->description = nullptr;
  KxCoordRefFree(copy);
  if (rc != 0) return rc;
  layer->coordref->srid = srid;
  if ((rc = db_update_layer_srid(inst, layer->layer_id, srid)) != 0) return rc;
  return db_stgeom_get_layer_srid(inst, layer, st_srid);
}

// Points the layer's row at another spatial reference. The two inputs put :sql_code at position 3.
int db_update_layer_srid(DB_INSTANCE* inst, int32_t layer_id, int32_t srid) {
  if (!inst) return QO_INVALID_POINTER;
  OraCursor c;
  const auto params = inputs_then_outputs(2);
  int rc = c.prepareCall(inst, nullptr,
                         u"BEGIN /* Wendal plsql */ " + inst->admin_schema +
                             u".layers_util.update_layer_srid (:layer_id,:srid);" + call_tail(inst),
                         params, false);
  if (rc == 0) rc = c.setInt(1, 0, layer_id);
  if (rc == 0) rc = c.setInt(2, 0, srid);
  if (rc != 0) return rc;
  return run_block(inst, c, 3, "update_layer_srid");
}

// Sets the authority pair of a row through the package of the ST type owner, not the admin schema.
// Its success constant lives in st_type_user, so the block spells out its own ending instead of
// using call_tail.
int db_spref_update_auth_srid(DB_INSTANCE* inst, int32_t srid, int32_t auth_srid, const VYRWCHAR* auth_name) {
  if (!inst || !auth_name) return QO_INVALID_POINTER;
  const std::u16string owner = db_stgeom_type_owner(inst);
  OraCursor c;
  const auto params = inputs_then_outputs(3);
  int rc = c.prepareCall(inst, nullptr,
                         u"DECLARE srid_in    " + owner + u".layers_util.spref_srid_t; auth_srid_in  " + owner +
                             u".layers_util.spref_srid_t; auth_name_in  " + owner +
                             u".layers_util.spref_authname_t; BEGIN srid_in       := :srid; auth_srid_in  := "
                             u":auth_srid; auth_name_in  := :auth_name; " +
                             owner + u".layers_util.update_spref_auth_srid (srid_in,auth_srid_in,auth_name_in); "
                             u":sql_code := " + owner +
                             u".st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
                             u":error_string := SQLERRM; END;",
                         params, false);
  if (rc == 0) rc = c.setInt(1, 0, srid);
  if (rc == 0) rc = c.setInt(2, 0, auth_srid);
  if (rc == 0) rc = c.setWString(3, 0, auth_name);
  if (rc == 0) rc = c.execute();
  // Unlike run_block, a lost connection keeps its own code here, so the caller can tell it from
  // other failures.
  if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  int64_t code = 0;
  VYRWCHAR text[kSpatialErrorUnits + 1] = {};
  if (!db_block_failed(c, 4, &code, text, kSpatialErrorUnits + 1)) return 0;
  const std::string message =
      "Error executing stored procedure " + vyr::core::narrow(owner) + ".layers_util.update_spref_auth_srid";
  return db_stored_procedure_result(inst, int32_t(code), message.c_str(), text,
                                    int32_t(std::u16string_view(text).size() * 2));
}

// Answers 1 when the reference still holds exactly the initial values: origins 0, units 1, xy
// tolerance 2.0 and z and m tolerances that normalise to 0. With compare_text the description must
// also read UNKNOWN in either case; a missing description then answers 0. A null reference answers
// 0.
int db_coordref_is_unset(const KxCoordRef* r, int32_t compare_text) {
  if (!r) return 0;
  const bool values = r->falsex == 0 && r->falsey == 0 && r->xyunits == 1 && r->falsez == 0 && r->zunits == 1 &&
                      r->falsem == 0 && r->munits == 1 && r->xy_cluster_tol == 2.0 && tolerance(r->z_cluster_tol) == 0 &&
                      tolerance(r->m_cluster_tol) == 0;
  if (!values) return 0;
  if (!compare_text) return 1;
  return r->description && strcasecmp(r->description, "UNKNOWN") == 0 ? 1 : 0;
}

void db_coordref_set_geographic_default(KxCoordRef* r) {
  if (!r) return;
  if (r->description) std::strcpy(r->description, kGeographicDefault);
  // The origins lie below the valid coordinates so that stored offsets stay positive: longitude
  // -180 is 220 degrees above -400.
  KxCoordRefSetOriginsUnits(r, -400, -400, 1e9, -100000, 10000, -100000, 10000);
  // In degrees, this is about 0.001 metre along the equator of the 6378137 metre spheroid.
  r->xy_cluster_tol = 8.983153e-9;
  r->z_cluster_tol = r->m_cluster_tol = 0.001;
  // Bit 0x2 is exchanged for 0x1 and the other bits are kept: 0x6 becomes 0x5.
  if (r->object_flags & 0x2) r->object_flags = (r->object_flags & ~0x2) | 0x1;
}

// Reads the authority srid through the join of the layer's row with its spatial reference. Answers
// 0 with -999 left in place when the layer has no row or its authority srid is null, so callers
// must check the value and not only the return code.
int db_layer_get_auth_srid(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                           int32_t* auth_srid) {
  if (!inst || !owner || !table || !column || !auth_srid) return QO_INVALID_POINTER;
  *auth_srid = -999;
  const std::u16string a = inst->admin_schema;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"select sr.auth_srid from " + a + u".SPATIAL_REFERENCES sr," + a +
                         u".LAYERS ly where ly.owner = :owner_name and ly.table_name = :table_name and "
                         u"ly.spatial_column = :spatial_column and ly.srid = sr.srid");
  if (rc == 0) rc = c.setWString(1, 0, owner);
  if (rc == 0) rc = c.setWString(2, 0, table);
  if (rc == 0) rc = c.setWString(3, 0, column);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  int ind = 0;
  int32_t v = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &v);
  if (rc != 0) return QO_DB_IO_ERROR;
  if (ind != kCursorNull) *auth_srid = v;
  return 0;
}

}  // namespace vyr::ora
