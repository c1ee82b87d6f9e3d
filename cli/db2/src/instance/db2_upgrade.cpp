// The upgrade of an older DB2 instance's (or schema's) id generators to this release.
#include <algorithm>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "instance/db2_root_store.h"
#include "shared_state/db2_generators.h"
#include "shared_state/db2_sequences.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/layer_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using std::u16string;
using vyr::core::wstr;

// Releases before these were made without what the upgrade adds.
constexpr int32_t kUncachedStatesRelease = 100001;
// Compared with <=, so release 102000 itself still gets its lock tables. kUncachedStatesRelease is
// compared with <, so 100001 itself keeps its sequence and views while 100000 has them remade.
constexpr int32_t kArchiveLockRelease = 102000;

// Used as a format string with exactly one argument, the registration's config_keyword, so it must
// keep a single %U.
constexpr char kDbtuneAdvice[] =
    "VYR_dbtune table may not have correct keyword '%U'.\nIf the keyword is not in the VYR_dbtune table, \nmake sure "
    "DIZUVEV\\etc contains correct dbtune.vyr. \nEither reload the VYR_dbtune table using vyrdbtune or drop "
    "VYR_dbtune. Run vyrsetup again.";
// The layer's counterpart, filled with layer_config instead of the registration's keyword.
constexpr char kLayerDbtuneAdvice[] =
    "VYR_dbtune table may not have correct keyword '%U'.\nIf the keyword is not in the VYR_dbtune table, make sure "
    "DIZUVEV\\etc contains correct dbtune.vyr. \nEither reload the VYR_dbtune table using vyrdbtune or drop "
    "VYR_dbtune. Run vyrsetup again.\n";

// The run's progress, never an error line: a clean upgrade leaves no ERROR in the log.
void header(VYR_ERRLOG* log, int32_t whole_instance, const RELEASE_RECORD* old) {
  MUB_print_vyrerr(log, VYR_LOG_INFO, "Upgrading instance to Wendal %s\n", "10.3");
  MUB_print_vyrerr(log, VYR_LOG_INFO, "Old Release:    %d.%d.%d (%d)\n", old->major, old->minor, old->bugfix,
                   old->release);
  MUB_print_vyrerr(log, VYR_LOG_INFO, "Upgrade Type:   %s\n", whole_instance ? "instance" : "schema");
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Upgrade Start...\n\n");
}

// The state ids' sequence made again one above its current value, without a cache, and
// the versioning tables readable by everyone.
int remake_state_sequence(DB_INSTANCE* inst, VYR_ERRLOG* log) {
  // This spelling serves the log messages; the calls below identify the sequence by
  // kStateIdSequence.
  const char name[] = "VYR.STATE_ID_GENERATOR";
  int64_t current = 0;
  // The value has to be read before the drop, which discards it. Without it the new sequence could
  // hand out state ids that are already in use.
  if (int rc = db_sequence_get_current(inst, kStateIdSequence, &current)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d when trying to get current value from sequence %s.\n", rc, name);
    return rc;
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully retrieved current value (%lld) from sequence %s.\n",
                   static_cast<long long>(current), name);
  if (int rc = db_sequence_drop(inst, kStateIdSequence)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d when trying to delete sequence %s.\n", rc, name);
    return rc;
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully deleted sequence %s.\n", name);
  // Starting at current + 1 keeps new ids clear of old ones: a current value of 4711 gives a
  // sequence that starts at 4712. The upper limit INT64_MAX is the number written out as text in
  // the success message below, so the two must stay equal.
  if (int rc = db_sequence_create(inst, kStateIdSequence, current + 1, 1, INT64_MAX, false, 1)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d when trying to re-create sequence %s.\n", rc, name);
    return rc;
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully re-created sequence %s with start value %s and max value %s.\n",
                   name, std::to_string(current + 1).c_str(), "9223372036854775807");
  // Readable by everyone; no right to pass on (no WITH GRANT OPTION to PUBLIC).
  for (SystemTable t : {SystemTable::kStates, SystemTable::kStateLineages}) {
    const u16string sql = u"GRANT SELECT ON " + db_make_system_table_name(inst, t) + u" TO PUBLIC";
    // The final 1 asks for a commit, as kCommit does in the table upgrades, so the first grant
    // stands even if the second fails.
    const int rc = db_execute_ddlsql(inst, sql, true, 1);
    // kDb2NoRow is not a failure for a statement that returns no rows, and the same allowance is
    // made after the other DDL statements in this upgrade.
    if (rc != 0 && rc != kDb2NoRow) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d when executing %U.\n", rc, sql.c_str());
      return rc;
    }
  }
  return 0;
}

// The row-id generator of a registration made above its largest row id. 1 when the
// table is gone (the registration is skipped), 0 or the failure.
int row_id_generator(DB_INSTANCE* inst, VYR_ERRLOG* log, const DB_REGINFO& reg) {
  const u16string db = wstr(reg.database_name), owner = wstr(reg.owner), table = wstr(reg.table_name);
  const u16string generator = db_make_rowid_generator_name(reg.registration_id, db, owner);
  // An existing generator is left as it is, with no comparison against the table's largest id.
  // This lets an interrupted upgrade be run again: registrations already done are passed over
  // without another search for their maximum.
  if (db_generator_exists(inst, 2, generator)) {
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Row id generator %U for table %U.%U.%U (%d) already exists.\n",
                     generator.c_str(), db.c_str(), owner.c_str(), table.c_str(), reg.registration_id);
    return 0;
  }
  int64_t largest = 0;
  if (int rc = DB_registered_table_get_max_rowid(inst, &reg, &largest)) {
    if (rc == QO_TABLE_NOEXIST) {
      // A versioned table keeps rows in its base table and in the table named A plus the
      // registration id, so the message names both as possibly missing.
      if (reg.object_flags & DB_REG_MULTIVERSION)
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Either %U.%U.%U or %U.%U.A%d not found.\n", db.c_str(), owner.c_str(),
                         table.c_str(), db.c_str(), owner.c_str(), reg.registration_id);
      else
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Table %U.%U.%U not found.\n", db.c_str(), owner.c_str(), table.c_str());
      // The caller treats 1 as the end of this registration and not of the run, so its layer,
      // raster and archive steps are skipped as well.
      return 1;
    }
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in determining max row id (%U) for table %U.%U.%U (%d)\n", rc,
                     reg.rowid_column, db.c_str(), owner.c_str(), table.c_str(), reg.registration_id);
    return rc;
  }
  // Takes the higher of the next free id and the registration's minimum. With a largest id of 250,
  // a minimum of 1 gives 251 and a minimum of 1000 gives 1000; with nothing found above 0 and a
  // minimum of 1 the start is 1.
  const int64_t start = std::max(largest + 1, reg.minimum_id);
  const int made = db_generator_create(inst, 2, &reg, start);
  // A generator that turns out to exist already is accepted, and the run goes on to the owner's
  // grant.
  if (made != 0 && made != QO_OBJECT_EXISTS) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to create row id generator for table %U.%U.%U (%d), error = %d\n",
                     db.c_str(), owner.c_str(), table.c_str(), reg.registration_id, made);
    // The keyword advice follows the general error line just for this code, because it helps only
    // when the configuration keyword could not be found.
    if (made == QO_DBTUNE_KEYWORD_NOTFOUND) MUB_print_vyrerr(log, VYR_LOG_ERROR, kDbtuneAdvice, reg.config_keyword);
    return made;
  }
  // The table's owner draws from the generator the admin made.
  const int granted = db_execute_ddlsql(
      inst, u"GRANT ALL ON " + generator + u" TO USER " + db_delimited_identifier(owner) + u" WITH GRANT OPTION", true,
      1);
  // A failed grant ends the run even though the generator was made, since the owner could not draw
  // ids from it.
  if (granted != 0 && granted != kDb2NoRow) return granted;
  MUB_print_vyrerr(log, VYR_LOG_DIAG,
                   "Row id generator successfully created for table %U.%U.%U (%d) with a starting id of %llu.\n",
                   db.c_str(), owner.c_str(), table.c_str(), reg.registration_id,
                   static_cast<unsigned long long>(start));
  return 0;
}

// A layer's feature-id generator (the registration's row ids) made above its largest
// feature id. 1 when the layer cannot be read (skipped), 0 or the failure.
int feature_id_generator(DB_INSTANCE* inst, VYR_ERRLOG* log, const DB_REGINFO& reg) {
  const u16string db = wstr(reg.database_name), owner = wstr(reg.owner), table = wstr(reg.table_name);
  const u16string qualified = owner + u"." + table;
  QO_LAYER* layer = nullptr;
  // A nonzero code and a null layer are handled alike, so the lines below can use layer without
  // another test. The error number logged may therefore be 0.
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, qualified.c_str(), nullptr, nullptr, &layer);
      rc != 0 || !layer) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to fetch layer description for table %U (%d), error = %d\n",
                     qualified.c_str(), reg.registration_id, rc);
    return 1;
  }
  const u16string generator = db_make_rowid_generator_name(reg.registration_id, db, owner);
  // Name and type 2 are the same as in row_id_generator, so a layer whose row ids are also
  // maintained finds the generator made a moment earlier and stops here. In that case the
  // registration's minimum_id decided the start, not the layer's.
  if (db_generator_exists(inst, 2, generator)) {
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Fid generator %U for layer %U,%U (%d) already exists.\n", generator.c_str(),
                     qualified.c_str(), layer->spatial_column, layer->layer_id);
    return 0;
  }
  int64_t largest = 0;
  // Here a missing table is not set apart as it is in row_id_generator: every failure to find the
  // maximum is returned and ends the run.
  if (int rc = DB_registered_table_get_max_rowid(inst, &reg, &largest)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in determining max FID for layer %U,%U (%d)\n", rc,
                     qualified.c_str(), layer->spatial_column, layer->layer_id);
    return rc;
  }
  // The minimum comes from the layer record. A largest feature id of 80 with a layer minimum of
  // 500 starts at 500, and a largest of 900 starts at 901.
  const int64_t start = std::max(largest + 1, layer->minimum_id);
  const int made = db_generator_create(inst, 2, &reg, start);
  if (made != 0 && made != QO_OBJECT_EXISTS) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to create fid generator for layer %U,%U (%d), error = %d\n",
                     qualified.c_str(), layer->spatial_column, layer->layer_id, made);
    if (made == QO_DBTUNE_KEYWORD_NOTFOUND) MUB_print_vyrerr(log, VYR_LOG_ERROR, kLayerDbtuneAdvice, layer->layer_config);
    return made;
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG,
                   "Fid generator successfully created for layer %U,%U (%d) with a starting id of %llu.\n",
                   qualified.c_str(), layer->spatial_column, layer->layer_id, static_cast<unsigned long long>(start));
  return 0;
}

// The messages of one kind of a raster column's ids.
struct RasterIdKind {
  // The generator type handed to db_generator_exists and db_generator_create: 3 for raster ids, 4
  // for band ids. It keeps the two apart although they share one generator name.
  int32_t type;
  // Writes the largest id through a 32-bit pointer, unlike the 64-bit maximum used for row ids.
  int (*largest)(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* id);
  // The five texts are format strings whose arguments are fixed by the calls in
  // raster_id_generators. A reworded text must keep the same placeholders in the same order:
  // largest_failed takes the error code first, for instance, while create_failed takes it last.
  const char* exists;
  const char* missing_table;
  const char* largest_failed;
  const char* create_failed;
  const char* created;
};

// Rasters come before bands, and the order matters: a missing raster table ends the loop before
// the band entry is reached.
constexpr RasterIdKind kRasterIds[] = {
    {3, DB_raster_get_max_id, "Raster id generator %U for raster column %U,%U (%d) already exists.\n",
     "Table %U.%U.VYR_ras_%d not found.\n", "Error %d in determining max raster id for raster column %U,%U (%d)\n",
     "Unable to create raster id generatorfor raster column %U,%U (%d), error = %d\n",
     "Raster id generator successfully created for raster column %U,%U (%d) with a starting id of %d.\n"},
    {4, DB_rasterband_get_max_id, "Raster band generator %U for raster column %U,%U (%d) already exists.\n",
     "Table %U.%U.VYR_bnd_%d not found.\n",
     "Error %d in determining max raster band id for raster column %U,%U (%d)\n",
     "Unable to create raster band sequence for raster column %U,%U (%d), error = %d\n",
     "Raster band sequence successfully created for raster column %U,%U (%d) with a starting id of %d.\n"},
};

// A raster column's raster and band id generators made above their largest ids. 0 (done
// or skipped) or the failure that ends the run.
int raster_id_generators(DB_INSTANCE* inst, VYR_ERRLOG* log, const DB_REGINFO& reg) {
  const u16string owner = wstr(reg.owner), table = wstr(reg.table_name);
  const u16string qualified = owner + u"." + table;
  QO_RASTERCOLUMN column{};
  // A raster column that cannot be described is logged and skipped with 0, so one bad registration
  // does not stop the upgrade of the others.
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, reg.table_name, nullptr, reg.owner, &column)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to fetch raster column description for table %U (%d), error = %d\n",
                     qualified.c_str(), reg.registration_id, rc);
    return 0;
  }
  const u16string generator = db_make_rowid_generator_name(reg.registration_id, wstr(reg.database_name), owner);
  for (const RasterIdKind& k : kRasterIds) {
    if (db_generator_exists(inst, k.type, generator)) {
      MUB_print_vyrerr(log, VYR_LOG_DIAG, k.exists, generator.c_str(), qualified.c_str(), column.column_name,
                       column.rastercolumn_id);
      // Goes on to the next kind and does not return, so a column that already has its raster
      // generator but lacks the band one still gets the latter.
      continue;
    }
    int32_t largest = 0;
    if (int rc = k.largest(inst, column.rastercolumn_id, &largest)) {
      if (rc == QO_TABLE_NOEXIST) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR, k.missing_table, wstr(reg.database_name).c_str(), owner.c_str(),
                         column.rastercolumn_id);
        // Returns success for the whole column, so no band generator is attempted once the raster
        // table is found missing.
        return 0;
      }
      MUB_print_vyrerr(log, VYR_LOG_ERROR, k.largest_failed, rc, qualified.c_str(), column.column_name,
                       column.rastercolumn_id);
      return rc;
    }
    // Rasters start no lower than the column's minimum; bands right above the largest.
    int64_t start = int64_t(largest) + 1;
    // With a largest id of 40 and a minimum_id of 100, raster ids start at 100 but band ids at 41.
    // The sum above is made in 64 bits, so adding 1 to the largest 32-bit id does not overflow.
    if (k.type == 3) start = std::max<int64_t>(start, column.minimum_id);
    const int made = db_generator_create(inst, k.type, &reg, start);
    // As with row ids, an existing generator is accepted; any other failure ends the run and
    // leaves the remaining kind undone.
    if (made != 0 && made != QO_OBJECT_EXISTS) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, k.create_failed, qualified.c_str(), column.column_name,
                       column.rastercolumn_id, made);
      return made;
    }
    MUB_print_vyrerr(log, VYR_LOG_DIAG, k.created, qualified.c_str(), column.column_name, column.rastercolumn_id,
                     static_cast<int32_t>(start));
  }
  return 0;
}

// The lock table of a non-versioned archiving table.
int archive_lock_table(DB_INSTANCE* inst, VYR_ERRLOG* log, const DB_REGINFO& reg) {
  const u16string owner = wstr(reg.owner), table = wstr(reg.table_name);
  const u16string lock = db_make_archive_lock_table_name(reg.registration_id, owner);
  // The CREATE itself serves as the existence test, so no separate query is needed. The table is
  // made with a single placeholder column and no rows are put in it here.
  const int rc = db_execute_ddlsql(inst, u"CREATE TABLE " + lock + u" ( dummy CHAR(1) )", false, 1);
  // Must be tested before the general failure check below, which would otherwise end a repeated
  // upgrade at the first lock table already made. The grant is not sent again in this case.
  if (rc == QO_OBJECT_EXISTS) {
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Lock table %U for non-versioned archiving table %U.%U already exists.\n",
                     lock.c_str(), owner.c_str(), table.c_str());
    return 0;
  }
  if (rc != 0 && rc != kDb2NoRow) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR,
                     "Error %d attempting to create lock table %U for non-versioned archiving table %U.%U.\n", rc,
                     lock.c_str(), owner.c_str(), table.c_str());
    return rc;
  }
  const int granted = db_execute_ddlsql(inst, u"GRANT SELECT ON " + lock + u" TO PUBLIC", true, 1);
  if (granted != 0 && granted != kDb2NoRow) return granted;
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Lock table %U for non-versioned archiving table %U.%U successfully created.\n",
                   lock.c_str(), owner.c_str(), table.c_str());
  return 0;
}

// One registration's generators. 0 (done or skipped) or the failure that ends the run.
int upgrade_registration(DB_INSTANCE* inst, VYR_ERRLOG* log, int32_t whole_instance, const RELEASE_RECORD* old,
                         DB_REGINFO& reg) {
  const u16string db = wstr(reg.database_name), owner = wstr(reg.owner), table = wstr(reg.table_name);
  // The list is built for the log line alone. The flags are independent, so a registration may
  // show several kinds or none, and the steps below test the flags again.
  std::u16string kinds;
  if (reg.object_flags & DB_REG_ROWID_MANAGED) kinds += u"/ VYR-maintained row ids ";
  if (reg.object_flags & DB_REG_LAYER) kinds += u"/ Layer ";
  if (reg.object_flags & DB_REG_RASTER) kinds += u"/ Raster Column ";
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Scan found %U.%U (%d): %U\n", owner.c_str(), table.c_str(), reg.registration_id,
                   kinds.c_str());
  // A schema upgrade handles just the tables of the connected user. Another owner's table is
  // logged and skipped with 0, so the scan goes on; a whole-instance upgrade takes every owner.
  if (!whole_instance && db_compare_names(reg.owner, inst->current_user) != 0) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR,
                     "Not upgrading %U.%U.%U (%d), not owner and not performing global upgrade.\n", db.c_str(),
                     owner.c_str(), table.c_str(), reg.registration_id);
    return 0;
  }
  // Decided once and used twice, so that a view deleted below is the same one recreated after the
  // row-id step. It needs a versioned table, a view name and a stored release under 100001.
  const bool old_views = (reg.object_flags & DB_REG_MULTIVERSION) && reg.imv_view_name[0] &&
                         old->release < kUncachedStatesRelease;
  if ((reg.object_flags & DB_REG_MULTIVERSION) && reg.imv_view_name[0]) {
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Table %U.%U (%d) has multiversioned view %U.%U\n", owner.c_str(),
                     table.c_str(), reg.registration_id, owner.c_str(), reg.imv_view_name);
    // The old view is removed before the row-id generator is made and rebuilt afterwards. Newer
    // releases have their view logged but not touched.
    if (old_views) {
      if (int rc = DB_registered_table_delete_imv_view(inst, &reg)) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in deleting MV-view %U.%U\n", rc, owner.c_str(),
                         reg.imv_view_name);
        return rc;
      }
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully deleted MV-view %U.%U\n", owner.c_str(), reg.imv_view_name);
    }
  }
  if (reg.object_flags & DB_REG_ROWID_MANAGED) {
    const int rc = row_id_generator(inst, log, reg);
    // The table is gone, so nothing that follows could work on it; 0 lets the scan move to the
    // next registration.
    if (rc == 1) return 0;
    if (rc != 0) return rc;
  }
  // Reached once the row-id step has succeeded or was not needed. A failure to rebuild ends the
  // run, since the view has already been deleted.
  if (old_views) {
    if (int rc = DB_registered_table_create_imv_view(inst, &reg)) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d when recreating MV-view %U.%U for table %U.%U (%d)\n", rc,
                       owner.c_str(), reg.imv_view_name, owner.c_str(), table.c_str(), reg.registration_id);
      return rc;
    }
    MUB_print_vyrerr(log, VYR_LOG_INFO, "Successfully recreated MV-view %U.%U for table %U.%U (%d)\n", owner.c_str(),
                     reg.imv_view_name, owner.c_str(), table.c_str(), reg.registration_id);
  }
  // Both flags are required, because the feature ids are the values of the registration's row-id
  // column.
  if ((reg.object_flags & DB_REG_LAYER) && (reg.object_flags & DB_REG_ROWID_COLUMN)) {
    const int rc = feature_id_generator(inst, log, reg);
    // A result of 1 skips the layer alone: unlike the row-id step above, the raster and archive
    // steps still run.
    if (rc != 0 && rc != 1) return rc;
  }
  if (reg.object_flags & DB_REG_RASTER)
    if (int rc = raster_id_generators(inst, log, reg)) return rc;
  // All four conditions must hold. A whole-instance upgrade from 102000 makes the lock table for
  // an archiving table without versions; one from 102001, or a schema upgrade, does not.
  if (whole_instance && old->release <= kArchiveLockRelease && (reg.object_flags & DB_REG_ARCHIVING) &&
      !(reg.object_flags & DB_REG_MULTIVERSION))
    return archive_lock_table(inst, log, reg);
  return 0;
}

}  // namespace

// Drives the run in a fixed order: check the user, size the layer cache, remake the state sequence
// if the release calls for it, then treat each registration in turn. The first failure is returned
// and earlier work is not undone here; a second run passes over generators that already exist. old
// must hold the release stored before the upgrade, since every release test reads it.
int Db2RootStore::shared_state_convert(DB_INSTANCE* inst, int32_t whole_instance, const RELEASE_RECORD* old,
                                       VYR_ERRLOG* log) {
  if (!inst || !old) return QO_INVALID_POINTER;
  header(log, whole_instance, old);
  if (whole_instance) {
    // Tested before anything is changed, so a run under the wrong user leaves just log lines
    // behind. A schema upgrade skips this and is limited per table by owner instead.
    if (db_compare_names(inst->current_user, kAdminSchema) != 0) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Upgrade must be run as 'vyr' user.\n");
      return QO_NO_PERMISSIONS;
    }
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully tested for required special privileges.\n");
  }
  int64_t layers = 0;
  if (int rc = DB_instance_get_layer_count(inst, &layers)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in getting layer count for instance.\n", rc);
    return rc;
  }
  // Rounds down to a multiple of 5 and adds 10, which leaves 6 to 10 spare slots: 0 layers give
  // 10, 12 give 20 and 15 give 25.
  const int64_t slots = layers / 5 * 5 + 10;
  // The count is 64-bit but the cache takes a 32-bit size, so this guard has to come before the
  // casts below.
  if (slots > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  if (int rc = db_layer_cache_init(inst, static_cast<int32_t>(slots))) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d when trying to create layer cache for %d layers (rounded up).\n",
                     rc, static_cast<int32_t>(slots));
    return rc;
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully created layer cache for %d layers (rounded up).\n",
                   static_cast<int32_t>(slots));
  // The sequence belongs to the whole instance, so a schema upgrade leaves it alone. It is remade
  // once, ahead of the scan, and a failure here means no registration is touched.
  if (whole_instance && old->release < kUncachedStatesRelease)
    if (int rc = remake_state_sequence(inst, log)) return rc;
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "About to start scan of TABLES_REGISTRY.\n");
  DB_REGINFO reg{};
  // The first call passes 1 to begin the scan and later calls pass 0 to continue it. The same reg
  // is refilled each time, so nothing may be kept from it between rounds.
  for (int32_t start = 1;; start = 0) {
    const int rc = DB_registration_scan(inst, start, &reg);
    if (rc != 0) {
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Upgrade Finish.\n");
      // Running out of rows is the normal end and becomes 0; any other code is a failed scan. The
      // finish line is logged in both cases, so it does not prove success.
      return rc == QO_NO_MORE_ROWS ? 0 : rc;
    }
    // Skipped registrations come back as 0 and the loop continues. A real failure leaves in
    // mid-scan without the finish line, and the remaining registrations are not upgraded.
    if (int failed = upgrade_registration(inst, log, whole_instance, old, reg)) return failed;
  }
}

}  // namespace vyr::db2
