// The SRID metadata of ST_Geometry layers: a layer's reference (LAYERS, SPATIAL_REFERENCES)
// and its column's srid (VYR.ST_GEOMETRY_COLUMNS) name the same authority code. The
// tests find drift of earlier releases, the repairs mend it, and two triggers keep it
// from coming back.
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "instance/ora_install.h"
#include "catalog/ora_dbms_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_stgeom_layer.h"
#include "layers/ora_stgeom_metadata.h"
#include "layers/ora_stgeom_spref_create.h"
#include "spatial_ref/ora_spatial_ref.h"
#include "statement/ora_cursor.h"
#include "statement/ora_sql_resources.h"
#include "transactions/ora_trans.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using vyr::common::kCursorNull;

// Each trigger has a bit of its own, so one int32 can report both: 2 for the layers trigger alone,
// 4 for the references trigger alone, 6 when neither is there. S_srid_triggers tests the bits one
// by one.
constexpr int32_t kLayersTriggerMissing = 2, kSpatialRefsTriggerMissing = 4;
// Below it an instance with its tables has no KWX_ITEMS layer to check.
constexpr int32_t kKwxItemsRelease = 100000;

void srid_say(DB_INSTANCE* inst, const char* text) { MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s", text); }

// The ST_Geometry type is there (its metadata tables with it).
bool stgeom_installed(DB_INSTANCE* inst) {
  // The type's release is read once per instance and st_release_read guards it. An owner that is
  // still empty afterwards means the type is not installed, and the public entry points then do no
  // SRID work.
  if (!inst->st_release_read) db_stgeom_get_release(inst);
  return !inst->st_owner.empty();
}

// One number of the first row: 0 with *value (*found false without a row); -1 after the
// message when the statement fails.
int32_t srid_first_number(DB_INSTANCE* inst, const std::u16string& sql, const char* error, int64_t* value, bool* found) {
  *value = 0;
  *found = false;
  // Three outcomes must be kept apart: a statement that fails logs and returns QO_FAILURE, a query
  // without rows returns 0 with *found false, and a row holding NULL returns 0 with *found true
  // and *value 0. Callers whose query may return no row must look at *found, not at the value.
  OraCursor c;
  if (c.prepare(inst, nullptr, sql) != 0) {
    srid_say(inst, error);
    return QO_FAILURE;
  }
  const int rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  int ind = 0;
  if (rc != 0 || c.getInt64(1, &ind, value) != 0) {
    srid_say(inst, error);
    return QO_FAILURE;
  }
  *found = true;
  if (ind == kCursorNull) *value = 0;
  return 0;
}

// Counts the layers whose reference and column disagree, joined by owner, table and srid. In SQL a
// comparison with NULL is never true, so a reference with auth_srid NULL does not count as a
// mismatch. A count always gives a row, so the value decides and the row flag is not looked at.
int32_t db_verify_st_geom_mismatch(DB_INSTANCE* inst, bool* hit) {
  const std::u16string& a = inst->admin_schema;
  int64_t count = 0;
  bool row = false;
  const int32_t rc = srid_first_number(inst,
                                  u"select count(*) from " + a + u".layers a, VYR.st_geometry_columns b, " + a +
                                      u".spatial_references c where a.owner = b.owner and a.table_name = b.table_name "
                                      u"and a.srid = c.srid and c.auth_srid <> b.srid",
                                  "db_verify_st_geom_mismatch - Select SRID metadata.", &count, &row);
  *hit = count > 0;
  return rc;
}

// Finds a column srid of 0 for which no reference carries authority srid 0. The query returns a
// row only in that case, so the found flag itself is the answer and goes straight into *hit.
int32_t db_verify_legacy_auth_srid_0(DB_INSTANCE* inst, bool* hit) {
  int64_t one = 0;
  return srid_first_number(inst,
                      u"select 1 from VYR.st_geometry_columns where srid = 0 and rownum = 1 and not exists (select "
                      u"auth_srid from " + inst->admin_schema + u".spatial_references where auth_srid = 0)",
                      "db_verify_legacy_auth_srid_0 - Check for SRID 0 case.", &one, hit);
}

// Counts references with authority srid 0 and no authority name, the rows that
// S_repair_auth_srid0_and_auth_namenull turns to NULL.
int32_t db_verify_auth_srid0_namenull(DB_INSTANCE* inst, bool* hit) {
  int64_t count = 0;
  bool row = false;
  const int32_t rc = srid_first_number(inst,
                                  u"select count(*) from " + inst->admin_schema +
                                      u".spatial_references c where c.auth_srid = 0 and c.auth_name IS NULL ",
                                  "db_verify_legacy_auth_srid_0 - Check for SRID 0 case.", &count, &row);
  *hit = count > 0;
  return rc;
}

// The KWX_ITEMS layer's reference and column srids: found when the reference says 4326
// or 0 and the column 0. An instance without such a layer has nothing to fix (*layer
// false).
int32_t S_get_kwx_items_srid_info(DB_INSTANCE* inst, bool* hit, bool* layer = nullptr, int32_t* auth = nullptr,
                                  int32_t* column = nullptr) {
  *hit = false;
  if (layer) *layer = false;
  // Only an instance with its system tables is judged by release; without them the layer is looked
  // up whatever the release number says.
  if (inst->system_tables && inst->release.release < kKwxItemsRelease) return 0;
  const std::u16string& a = inst->admin_schema;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"select a.srid,c.srid,c.auth_srid,b.srid from " + a + u".layers a, VYR.st_geometry_columns b, " +
                         a + u".spatial_references c where a.owner = b.owner and a.table_name = b.table_name and "
                             u"a.srid = c.srid and a.owner = '" + a + u"' and a.table_name = 'KWX_ITEMS'");
  if (rc == 0) rc = c.execute();
  // No row means no such layer: *hit and *layer stay false, and auth and column are not written,
  // so a caller must test *layer before it uses them.
  if (rc == QO_NO_MORE_ROWS) return 0;
  int32_t auth_srid = 0, column_srid = 0;
  int ind = 0, column_ind = 0;
  // Positions 3 and 4 of the select list are c.auth_srid and b.srid; the two srids before them are
  // not read. Reordering the list means changing these numbers.
  if (rc == 0) rc = c.getInt(3, &ind, &auth_srid);
  if (rc == 0) rc = c.getInt(4, &column_ind, &column_srid);
  if (rc != 0) {
    srid_say(inst, "S_get_kwx_items_srid_info - Select KWX_ITEMS metadata.");
    return QO_FAILURE;
  }
  *hit = ind != kCursorNull && (auth_srid == 4326 || auth_srid == 0) && column_ind != kCursorNull && column_srid == 0;
  // A NULL on either side counts as no layer, because there are no two numbers to compare. With
  // 4326 and 0 both *hit and *layer are true; with 4326 and 4326 only *layer is.
  if (layer) *layer = ind != kCursorNull && column_ind != kCursorNull;
  if (auth) *auth = auth_srid;
  if (column) *column = column_srid;
  return 0;
}

// The KWX_ITEMS layer pointed at a 4326 reference of the ST_GEOMETRY authority, made when
// there is none.
int32_t S_update_kwx_items_vyr_metadata(DB_INSTANCE* inst) {
  const std::u16string& a = inst->admin_schema;
  int64_t srid = 0;
  bool found = false;
  // The offsets and units are part of the search, so a 4326 reference with another coordinate grid
  // is not reused and db_spatial_ref_create_wgs84 makes a new one.
  if (srid_first_number(inst,
                        u"select srid from " + a + u".spatial_references where auth_srid = 4326 and auth_name = "
                                                   u"'ST_GEOMETRY' and falsex = -400 and falsey = -400 and xyunits = "
                                                   u"1000000000",
                        "S_update_kwx_items_vyr_metadata - Create spref 4326.", &srid, &found) != 0)
    return QO_FAILURE;
  if (!found) {
    int32_t made = 0;
    if (db_spatial_ref_create_wgs84(inst, &made) != 0) {
      srid_say(inst, "S_update_kwx_items_vyr_metadata - Create spref 4326.");
      return QO_FAILURE;
    }
    srid = made;
  }
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"update " + a + u".layers set srid = :srid where owner = :owner and table_name = 'KWX_ITEMS'");
  if (rc == 0) rc = c.setInt(1, 0, int32_t(srid));
  if (rc == 0) rc = c.setWString(2, 0, a.c_str());
  if (rc == 0) rc = c.execute();
  // An update that touches no row is accepted here; only other codes are logged and end the step.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    srid_say(inst, "S_update_kwx_items_vyr_metadata - Update Layers SRID for KWX_ITEMS.");
    return QO_FAILURE;
  }
  return 0;
}

// The column's srid through the type owner's package (a user schema's instance).
int32_t S_update_st_geom_cols_srid_4326(DB_INSTANCE* inst) {
  // Used when the admin schema is not VYR; for VYR itself the caller updates the table directly.
  const int32_t rc = db_stgeom_update_column_srid(inst, inst->admin_schema, u"KWX_ITEMS", u"SHAPE", 4326);
  // A failure other than QO_DB_IO_ERROR is logged with its own code here, since the return below
  // turns every failure into QO_DB_IO_ERROR.
  if (rc != 0 && rc != QO_DB_IO_ERROR)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_update_st_geom_cols_srid_4326() OCI bind error (%d).\n", rc);
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

// The KWX_ITEMS shapes, their column metadata and their spatial index moved to srid 4326.
int32_t S_update_kwx_items_shape_srid(DB_INSTANCE* inst) {
  // The steps run in a fixed order: look up the layer number, drop the index, update the shapes,
  // update the column srid, build the index. The index has its srid as a parameter (ST_SRID), so
  // it cannot stay in place through the change.
  const std::u16string& a = inst->admin_schema;
  int64_t layer_id = 0;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr, u"select layer_id from " + a + u".layers where owner = :owner and table_name = "
                                                                     u"'KWX_ITEMS'");
    if (rc == 0) rc = c.setWString(1, 0, a.c_str());
    if (rc == 0) rc = c.execute();
    int ind = 0;
    if (rc == 0) rc = c.getInt64(1, &ind, &layer_id);
    // The index name is built from the layer number, so nothing is changed when the number is
    // missing or NULL.
    if (rc != 0 || ind == kCursorNull) {
      srid_say(inst, "S_update_kwx_items_shape_srid - LAYERS ID.");
      return QO_FAILURE;
    }
  }
  const std::u16string index(db_make_attr_index_name(layer_id, a.c_str()).c_str());
  // Oracle error 1418 says that the index does not exist. It is let through, so a layer without
  // its index can still be mended; another error stops the step before a shape is touched.
  if (db_execute_immediate(inst, (u"drop index " + index).c_str(), 0, kExecDefault) != 0 &&
      inst->common.xerr.dbms_code != 1418) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_update_kwx_items_shape_srid - Drop Index %U.", index.c_str());
    return QO_FAILURE;
  }
  // Clears the instance's error record, so that a tolerated 1418 is not taken for an error of the
  // statements that follow.
  vyr_xerr_clear(&inst->common.xerr);
  // Oracle reaches an attribute of an object column only through a table alias, so the alias a
  // must stay. Rows whose shape has no srid are left as they are.
  if (db_execute_immediate(inst,
                           (u"update " + a + u".kwx_items a set a.shape.srid = 4326 where a.shape.srid is not null")
                               .c_str(),
                           1, kExecDefault) != 0) {
    srid_say(inst, "S_update_kwx_items_shape_srid - Update SRID.");
    return QO_FAILURE;
  }
  int32_t rc = 0;
  // In the VYR schema the column metadata is updated with plain SQL, and an update of no row
  // counts as done. In another schema the change goes through the type owner's package.
  if (db_compare_names(inst, a.c_str(), u"VYR") == 0) {
    OraCursor c;
    rc = c.prepare(inst, nullptr,
                   u"update VYR.st_geometry_columns set srid = 4326 where owner = :owner and table_name = 'KWX_ITEMS'");
    if (rc == 0) rc = c.setWString(1, 0, a.c_str());
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc != 0) db_rollback(inst);
  } else {
    rc = S_update_st_geom_cols_srid_4326(inst);
  }
  if (rc != 0) {
    srid_say(inst, "S_update_kwx_items_shape_srid - Update ST_Geom_Cols SRID.");
    return QO_FAILURE;
  }
  // Comes last, when shapes and column metadata already say 4326, the same srid as in the
  // parameters. Creating an index is DDL, which commits the pending changes in Oracle.
  if (db_execute_immediate(inst,
                           (u"create index " + index + u" on " + a +
                            u".kwx_items(shape) indextype is vyr.st_spatial_index parameters('ST_GRIDS = 100 ST_SRID "
                            u"= 4326 ST_COMMIT_ROWS = 10000  PCTFREE 0 INITRANS 4') NOPARALLEL")
                               .c_str(),
                           1, kExecEndsTransaction) != 0) {
    srid_say(inst, "S_update_kwx_items_shape_srid - Create Index.");
    return QO_FAILURE;
  }
  return 0;
}

// The KWX_ITEMS layer of a release that wrote its shapes with srid 0: the shapes, the
// column and the index to 4326, and a layer whose reference says 0 to a 4326 one. A
// layer whose reference and column agree has nothing to fix.
int32_t kwx_items_srid_fix(DB_INSTANCE* inst) {
  // The same limit as kKwxItemsRelease: 99999 is skipped, 100000 is checked.
  if (inst->system_tables && inst->release.release <= 99999) return 0;
  bool hit = false, layer = false;
  int32_t auth = 0, column = 0;
  if (S_get_kwx_items_srid_info(inst, &hit, &layer, &auth, &column) != 0) return QO_FAILURE;
  // Equal srids are fine unless both are 0: 4326 and 4326 end here, while 0 and 0 go on to the
  // full repair.
  if (!layer || (auth == column && auth != 0)) return 0;
  // The reference is already right, so only the shapes, the column srid and the index are moved.
  if (auth == 4326 && column == 0) return S_update_kwx_items_shape_srid(inst);
  // Both sides are 0: the first call takes the shapes and the column to 4326, the second points
  // the layer at a 4326 reference, so that 0 and 0 become 4326 and 4326.
  if (auth == 0 && column == 0) {
    if (S_update_kwx_items_shape_srid(inst) != 0) return QO_FAILURE;
    return S_update_kwx_items_vyr_metadata(inst);
  }
  // Any other pair, such as reference 4326 with column 4269, has no repair here and is answered as
  // a failure, which also stops the upgrade that called it.
  return QO_FAILURE;
}

// Bits of the triggers that are missing or disabled.
int32_t db_verify_srid_triggers(DB_INSTANCE* inst, int32_t* missing) {
  *missing = 0;
  // Ties each trigger name to its bit and its own log text. The bit is what callers see; the text
  // tells which lookup failed.
  const struct {
    const char16_t* name;
    int32_t bit;
    const char* error;
  } triggers[] = {{u"TG_LAYERS_SRID", kLayersTriggerMissing, "db_verify_srid_triggers - Check for TG_LAYERS_SRID."},
                  {u"TG_SPATIAL_REF_AUTH_SRID", kSpatialRefsTriggerMissing,
                   "db_verify_srid_triggers - Check for TG_SPATIAL_REF_AUTH_SRID."}};
  for (const auto& t : triggers) {
    OraCursor c;
    // The filter on ENABLED makes a disabled trigger look the same as an absent one. The owner is
    // put in upper case because the dictionary holds ordinary names that way.
    int rc = c.prepare(inst, nullptr,
                       u"select 1 from all_triggers where owner = upper(:owner_name) and trigger_name = :trigger_name "
                       u"and status = 'ENABLED'");
    if (rc == 0) rc = c.setWString(1, 0, inst->admin_schema.c_str());
    if (rc == 0) rc = c.setWString(2, 0, t.name);
    if (rc == 0) rc = c.execute();
    // A missing trigger is a finding, not an error: its bit is set and the loop goes on to the
    // next. Another nonzero code ends the check, and *missing is then not complete.
    if (rc == QO_NO_MORE_ROWS) {
      *missing |= t.bit;
    } else if (rc != 0) {
      srid_say(inst, t.error);
      return QO_FAILURE;
    }
  }
  return 0;
}

// Looks first and updates second, so that an instance without such rows runs no update and no
// commit. Both statements use the same condition and must be changed together.
int32_t S_repair_auth_srid0_and_auth_namenull(DB_INSTANCE* inst) {
  bool hit = false;
  if (db_verify_auth_srid0_namenull(inst, &hit) != 0) return QO_FAILURE;
  if (!hit) return 0;
  if (db_execute_immediate(inst,
                           (u"update " + inst->admin_schema +
                            u".spatial_references set auth_srid = NULL where auth_srid = 0 and auth_name IS NULL ")
                               .c_str(),
                           1, kExecCommit) != 0) {
    srid_say(inst, "S_repair_auth_srid0_and_auth_namenull - Update spatial_references.");
    return QO_FAILURE;
  }
  return 0;
}

// Names as the layer record holds them.
constexpr size_t kNameLen = QO_LAYER_NAME_LEN + 1;
// A copy of one row of the mismatch query, so that nothing refers to the cursor once it is closed.
// The arrays have one place more than the longest layer name, for the terminator.
struct Mismatch {
  VYRWCHAR owner[kNameLen] = {};
  VYRWCHAR table[kNameLen] = {};
  VYRWCHAR column[kNameLen] = {};
  int32_t column_srid = 0;
};

// Every layer whose reference's auth_srid is not its column's srid is pointed at a
// reference that carries the column's. The rows are read first, then each is mended.
int32_t S_repair_srid_metadata(DB_INSTANCE* inst) {
  const std::u16string& a = inst->admin_schema;
  // The inner block closes the cursor before the first layer is mended, so the repairs do not
  // change LAYERS under an open query on it.
  std::vector<Mismatch> rows;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"select a.owner, a.table_name, a.spatial_column, a.layer_id, a.srid, c.srid, c.auth_srid, "
                       u"b.srid from " + a + u".layers a, VYR.st_geometry_columns b, " + a +
                           u".spatial_references c where a.owner = b.owner and a.table_name = b.table_name and "
                           u"a.srid = c.srid and c.auth_srid <> b.srid");
    if (rc == 0) rc = c.setArraySize(100);
    // One loop serves execute and fetch: execute delivers the first rows, and an error from
    // prepare or setArraySize enters with rc set and skips the body. Only QO_NO_MORE_ROWS is a
    // good end, also for an empty result, so a column that cannot be read is reported below.
    for (rc = rc == 0 ? c.execute() : rc; rc == 0; rc = c.fetch()) {
      Mismatch m;
      int ind = 0;
      rc = c.getWString(1, &ind, m.owner, kNameLen);
      if (rc == 0) rc = c.getWString(2, &ind, m.table, kNameLen);
      if (rc == 0) rc = c.getWString(3, &ind, m.column, kNameLen);
      // Position 8 is b.srid, the column's srid, which is taken as the right one. The numbers in
      // between (layer_id and the reference's srids) are selected but not read.
      if (rc == 0) rc = c.getInt(8, &ind, &m.column_srid);
      if (rc != 0) break;
      rows.push_back(m);
    }
    if (rc != QO_NO_MORE_ROWS) {
      srid_say(inst, "S_repair_srid_metadata - Select SRID metadata.");
      return QO_FAILURE;
    }
  }
  for (const Mismatch& m : rows) {
    // The first layer that cannot be mended ends the repair, and the layers after it in the list
    // are not tried.
    if (db_fix_layers_srid(inst, m.owner, m.table, m.column, m.column_srid) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_repair_srid_metadata - db_fix_layers_srid (%U.%U.%U).",
                       m.owner, m.table, m.column);
      return QO_FAILURE;
    }
  }
  return 0;
}

}  // namespace

// Checks the pointer and the schema name before the repair proper, because the admin schema is
// concatenated into the SQL texts and cannot be bound there. A name with a double quote is
// refused.
int32_t S_kwx_items_srid_fix(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (db_ddl_name_check(inst->admin_schema) != 0 || inst->admin_schema.find(u'"') != std::u16string::npos)
    return QO_INVALID_PARAM_VALUE;
  return kwx_items_srid_fix(inst);
}

// Only looks and changes nothing. *found becomes 1 when at least one test finds something to
// repair, and stays 0 without the type.
int32_t db_srid_metadata_checks(DB_INSTANCE* inst, int32_t* found) {
  if (!inst || !found) return QO_INVALID_POINTER;
  *found = 0;
  if (!stgeom_installed(inst)) return 0;
  // The admin schema is written into the texts below.
  if (db_ddl_name_check(inst->admin_schema) != 0 || inst->admin_schema.find(u'"') != std::u16string::npos)
    return QO_INVALID_PARAM_VALUE;
  bool hit = false;
  if (db_verify_st_geom_mismatch(inst, &hit) != 0) return QO_FAILURE;
  // Each test runs only while nothing has been found, so hit is never set back to false by a later
  // one. A mismatch found by the first test spares all the other queries.
  if (!hit && db_verify_legacy_auth_srid_0(inst, &hit) != 0) return QO_FAILURE;
  if (!hit && S_get_kwx_items_srid_info(inst, &hit) != 0) return QO_FAILURE;
  int32_t missing = 0;
  if (!hit && db_verify_srid_triggers(inst, &missing) != 0) return QO_FAILURE;
  if (!hit && !missing && db_verify_auth_srid0_namenull(inst, &hit) != 0) return QO_FAILURE;
  *found = hit || missing ? 1 : 0;
  return 0;
}

int32_t S_srid_triggers(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // The triggers read the type's column metadata: without the type they would not compile.
  if (!stgeom_installed(inst)) return 0;
  if (db_ddl_name_check(inst->admin_schema) != 0 || inst->admin_schema.find(u'"') != std::u16string::npos)
    return QO_INVALID_PARAM_VALUE;
  int32_t missing = 0;
  // Asks for the state first, so that only triggers reported missing or disabled are created and a
  // second call with both enabled runs no DDL.
  if (db_verify_srid_triggers(inst, &missing) != 0) return QO_FAILURE;
  if (missing & kLayersTriggerMissing) {
    const std::u16string sql = db_sql_object_text(inst, "TG_LAYERS_SRID");
    if (db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction) != 0) {
      srid_say(inst, "S_srid_triggers - Create TG_LAYERS_SRID.");
      return QO_FAILURE;
    }
  }
  if (missing & kSpatialRefsTriggerMissing) {
    const std::u16string sql = db_sql_object_text(inst, "TG_SPATIAL_REF_AUTH_SRID");
    if (db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction) != 0) return QO_FAILURE;
  }
  return 0;
}

// Runs the repairs in order and clears kInstallSridRepair only when all have succeeded or the type
// is not installed. After a failure the flag stays set, so the work still shows as open.
int32_t db_registered_tables_srid_upgrade(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!stgeom_installed(inst)) {
    inst->st_flags &= ~kInstallSridRepair;
    return 0;
  }
  if (db_ddl_name_check(inst->admin_schema) != 0 || inst->admin_schema.find(u'"') != std::u16string::npos)
    return QO_INVALID_PARAM_VALUE;
  const int32_t release = inst->release.release;
  const bool master = db_compare_names(inst, inst->admin_schema.c_str(), u"VYR") == 0;
  // With system tables the KWX_ITEMS repair runs from release 101000 on; below that it runs only
  // outside the VYR schema. Release 100500 in VYR skips it, the same release in a user schema does
  // not.
  if (((inst->system_tables && release >= 101000) || (release < 101000 && !master)) && S_kwx_items_srid_fix(inst) != 0)
    return QO_FAILURE;
  // Column srids of 0 written by an older release get a reference of authority srid 0.
  bool legacy = false;
  // Comes before the mismatch repair, so that a reference with authority srid 0 exists when layers
  // with column srid 0 are mended.
  if (db_verify_legacy_auth_srid_0(inst, &legacy) != 0) return QO_FAILURE;
  if (legacy && db_spatial_ref_create_wgs84_auth0(inst) != 0) return QO_FAILURE;
  if (S_repair_srid_metadata(inst) != 0) return QO_FAILURE;
  // Must follow the mismatch repair. Once auth_srid is NULL the test auth_srid <> srid is no
  // longer true, so a layer with reference 0 and column 4326 would drop out of that query
  // unmended.
  if (S_repair_auth_srid0_and_auth_namenull(inst) != 0) return QO_FAILURE;
  if (S_srid_triggers(inst) != 0) return QO_FAILURE;
  inst->st_flags &= ~kInstallSridRepair;
  return 0;
}

}  // namespace vyr::ora
