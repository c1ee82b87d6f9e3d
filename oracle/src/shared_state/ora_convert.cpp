// The shared state's part of an upgrade (SM_convert): every registration's per-object
// sequences that an older release did not make are created after the highest id in use,
// and multiversioned views of releases whose views are outdated are made again. A
// running report goes to the log given; running it twice only reports.
#include <algorithm>
#include <string>

#include "shared_state/ora_sm_store.h"
#include "statement/ora_privilege_count.h"
#include "vyr/backend_api.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

// Bits of object_flags, tested one by one, so a registration may pass through several steps. With
// 0x6 it has both system-kept row ids and a layer, and gets a row id sequence and, depending on
// the layer's storage, a feature id sequence as well.
constexpr int32_t kRowidsBySystem = 0x2, kLayer = 0x4, kMultiversion = 0x8, kRaster = 0x40, kArchiving = 0x40000;
// Views made before these releases are outdated (for archiving tables, the second).
constexpr int32_t kViewRelease = 81000, kArchivingViewRelease = 94002;

// A missing table arrives in two forms: as its own code, or as a general I/O error with Oracle's
// 942 (table or view does not exist) left in the instance's error record. The second form reads
// that record, so ask right after the failed call, before another call on the instance can replace
// it.
bool missing_table(DB_INSTANCE* inst, int rc) { return rc == QO_TABLE_NOEXIST || (rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == 942); }

// True for names that begin with KWX_ in either case: "kwx_lines" matches, "KWX" is too short.
// Only a to z are folded, without regard to the locale. The name must not be null.
bool kwx_table(const VYRWCHAR* table) {
  const std::u16string t(table);
  if (t.size() < 4) return false;
  std::u16string head = t.substr(0, 4);
  for (char16_t& c : head)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return head == u"KWX_";
}

// What one run carries from registration to registration. It is filled by position in
// S_convert_sequences, so a change to the order of the fields has to be made there too.
struct Convert {
  OraSharedStateStore& store;
  DB_INSTANCE* inst;
  VYR_ERRLOG* log;
  // False limits the run to the tables of the connected user; the others are logged and passed
  // over.
  bool whole;
  int32_t old_release;
  bool may_create = true;  // the user may create sequences
  // Set after construction and before the scan. A schema upgrade compares it exactly, case
  // included, with the owner of each registration, so while it is empty no owned table would
  // match.
  std::u16string user;

  // Reports only and returns no code. The callers go on afterwards, so a run can end with 0
  // although sequences were left out; the log is where that shows.
  void no_privilege(const std::u16string& sequence, const VYRWCHAR* owner, const VYRWCHAR* table, int32_t id) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR,
                     "Current user has no sequence and procedure create privilege. Unable to create sequence %U for "
                     "table %U.%U (%d), error = %d\n",
                     sequence.c_str(), owner, table, id, QO_NO_PERMISSIONS);
  }

  // 0 to go on with the next registration; a failure stops the walk.
  int registration(DB_REGINFO& reg) {
    const VYRWCHAR* owner = reg.owner;
    const VYRWCHAR* table = reg.table_name;
    const int32_t id = reg.registration_id;
    std::u16string line = u"";
    if (reg.object_flags & kRowidsBySystem) line += u"/ VYR-maintained row ids ";
    if (reg.object_flags & kLayer) line += u"/ Layer ";
    if (reg.object_flags & kRaster) line += u"/ Raster Column ";
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Scan found %U.%U (%d): %U\n", owner, table, id, line.c_str());
    // Being skipped is not a failure: 0 lets the scan reach the user's own tables further on.
    if (!whole && user != owner) {
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Not upgrading %U.%U (%d), not owner and not performing global upgrade.\n",
                       owner, table, id);
      return 0;
    }
    // Ties the two halves of the view work together: the view is made again below only if this run
    // has dropped it.
    bool view_dropped = false;
    // An empty view name means that the table has no multiversioned view.
    if (reg.imv_view_name[0]) {
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Table %U.%U (%d) has multiversioned view %U.%U\n", owner, table, id, owner,
                       reg.imv_view_name);
      // Coming from 80000, any view is dropped. Coming from 93000, only the views of archiving
      // tables are, since 93000 is past the first limit but below 94002. From 94002 on, views stay
      // as they are.
      if (old_release < kViewRelease || (old_release < kArchivingViewRelease && (reg.object_flags & kArchiving))) {
        const int rc = DB_registered_table_delete_imv_view(inst, &reg);
        if (rc == 0) {
          view_dropped = true;
          MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully deleted MV-view %U.%U\n", owner, reg.imv_view_name);
        } else {
          // A failed drop does not stop the upgrade. The flag stays false, so no attempt is made
          // to create a view whose old form may still be there.
          MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in deleting MV-view %U.%U\n", rc, owner, reg.imv_view_name);
        }
      }
    }
    if (reg.object_flags & kRowidsBySystem) {
      const std::u16string sequence = OraSharedStateStore::rowid_sequence_make_name(owner, uint32_t(id));
      // Three outcomes: 0 means it is there, QO_SEQUENCE_NOEXIST means it has to be made, and any
      // other code means the test itself failed and ends the walk. The sequences of layers and
      // raster columns are handled on the same pattern.
      const int there = store.sequence_exists(inst, sequence);
      if (there == 0) {
        // An existing sequence is left untouched, wherever it stands. This is what makes a second
        // run harmless.
        MUB_print_vyrerr(log, VYR_LOG_DIAG, "VYR-maintained row id sequence %U for table %U.%U (%d) already exist.\n",
                         sequence.c_str(), owner, table, id);
      } else if (there != QO_SEQUENCE_NOEXIST) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR,
                         "Error %d while testing the existence of sequence %U for table %U.%U (%d)\n", there,
                         sequence.c_str(), owner, table, id);
        return there;
      } else if (!may_create) {
        no_privilege(sequence, owner, table, id);
      } else {
        int64_t highest = 0;
        const int rc = DB_registered_table_get_max_rowid(inst, &reg, &highest);
        if (missing_table(inst, rc)) {
          // For a multiversioned table the highest row id depends on the A table as well, and the
          // code does not tell which of the two is missing, so the message names both.
          if (reg.object_flags & kMultiversion)
            MUB_print_vyrerr(log, VYR_LOG_ERROR, "Either %U.%U or %U.A%d not found.\n", owner, table, owner, id);
          else
            MUB_print_vyrerr(log, VYR_LOG_ERROR, "Table %U.%U not found.\n", owner, table);
          // A registration whose table is gone is no reason to stop: the rest of it is skipped and
          // the scan goes on.
          return 0;
        }
        if (rc != 0) {
          MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in determining max row id (%U) for table %U.%U (%d)\n", rc,
                           reg.rowid_column, owner, table, id);
          return rc;
        }
        // The first id must lie above those in use, or new rows would repeat existing ids, and not
        // below the registration's minimum. Highest 250 with minimum 1 starts at 251; highest 0
        // with minimum 1000 starts at 1000.
        const int64_t start = std::max<int64_t>(highest + 1, reg.minimum_id);
        // Both conditions count: a table with the KWX_ prefix that belongs to another user is
        // treated like an ordinary one and gets 16.
        const bool kwx = kwx_table(table) && db_compare_admin(owner);
        const int made = store.sequence_create(inst, sequence, kwx ? 1 : 16, start, 4294967295LL, false, -1);
        if (made == 0) {
          MUB_print_vyrerr(log, VYR_LOG_DIAG,
                           "Sequence %U successfully created for table %U.%U (%d) with a starting id of %lld.\n",
                           sequence.c_str(), owner, table, id, static_cast<long long>(start));
        } else {
          MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to create sequence %U for table %U.%U (%d), error = %d\n",
                           sequence.c_str(), owner, table, id, made);
          // Another session may have made the sequence between the test above and this call. That
          // is logged, but the sequence is there, so the work goes on; other failures end the
          // walk.
          if (made != QO_SEQUENCE_EXISTS) return made;
        }
      }
    }
    if (view_dropped) {
      if (const int rc = DB_registered_table_create_imv_view(inst, &reg)) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d when recreating MV-view %U.%U for table %U.%U (%d)\n", rc, owner,
                         reg.imv_view_name, owner, table, id);
        return rc;
      }
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully recreated MV-view %U.%U for table %U.%U (%d)\n", owner,
                       reg.imv_view_name, owner, table, id);
    }
    // DB_table_make_name is given no size, so the buffer has to hold the longest table name
    // together with its qualifying parts, the separators and the terminator.
    VYRWCHAR qualified[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN + 4] = {};
    if ((reg.object_flags & (kLayer | kRaster)) && DB_table_make_name(nullptr, owner, table, qualified) != 0)
      qualified[0] = 0;
    if (reg.object_flags & kLayer) {
      QO_LAYER* cached = nullptr;
      const int rc = DB_layer_get_info_by_table_name(inst, nullptr, qualified, nullptr, owner, &cached);
      // Success without a layer counts as a failed lookup too, as the pointer is followed just
      // below. Either one ends the work on this registration, its raster column included, but not
      // the walk.
      if (rc != 0 || !cached) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to fetch layer description for table %U (%d), error = %d\n",
                         qualified, id, rc);
        return 0;
      }
      const QO_LAYER layer = *cached;  // the cache may move while the layer is worked on
      // With these two storage kinds the layer needs no sequence of its own. Control still reaches
      // the raster step below, because a table can have both flags.
      if (layer.eflags & QO_STORAGE_STGEOM_TYPE) {
        MUB_print_vyrerr(log, VYR_LOG_DIAG, "Layer %U,%U (%d) is ST_GEOMETRY type layer, no sequence is required.\n",
                         owner, table, layer.layer_id);
      } else if (layer.eflags & QO_STORAGE_GEOMETRY_TYPE) {
        MUB_print_vyrerr(log, VYR_LOG_DIAG, "Layer %U,%U (%d) is a spatial type layer, no sequence is required.\n",
                         owner, table, layer.layer_id);
      } else if (int stop = layer_sequence(layer, owner, table)) {
        // The 1 is layer_sequence's private sign for a missing feature table. It must not leave
        // this method, where a non-zero answer would stop the whole scan, so it becomes 0.
        return stop == 1 ? 0 : stop;
      }
    }
    if (reg.object_flags & kRaster) return raster_sequences(qualified, owner, table, id);
    return 0;
  }

  // 0 done, 1 go on with the next registration, else the failure.
  int layer_sequence(const QO_LAYER& layer, const VYRWCHAR* owner, const VYRWCHAR* table) {
    // The name is built from the layer id, not from the registration id that the row id sequence
    // uses; the two numbers may differ.
    const std::u16string sequence = OraSharedStateStore::fid_sequence_make_name(owner, uint32_t(layer.layer_id));
    const int there = store.sequence_exists(inst, sequence);
    if (there == 0) {
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Sequence %U for layer %U,%U (%d) already exists.\n", sequence.c_str(), owner,
                       table, layer.layer_id);
      return 0;
    }
    if (there != QO_SEQUENCE_NOEXIST) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d while testing the existence of sequence  %U for layer %U,%U (%d)\n",
                       there, sequence.c_str(), owner, table, layer.layer_id);
      return there;
    }
    if (!may_create) {
      no_privilege(sequence, owner, table, layer.layer_id);
      // 0 and not 1: a missing privilege leaves the raster step of the same table to run, whereas
      // a missing feature table skips it.
      return 0;
    }
    int64_t highest = 0;
    const int rc = DB_layer_get_max_fid(inst, layer.layer_id, &highest);
    if (missing_table(inst, rc)) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Table %U.F%d not found.\n", owner, layer.layer_id);
      return 1;
    }
    if (rc != 0) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in determining max FID for layer %U,%U (%d)\n", rc, owner, table,
                       layer.layer_id);
      return rc;
    }
    // Same rule as for row ids: highest 41 with minimum 1 starts at 42, and a layer without
    // features starts at its minimum if that is above 0.
    const int64_t start = std::max<int64_t>(highest + 1, layer.minimum_id);
    const int made = store.sequence_create(inst, sequence, 10, start, 4294967295LL, false, 100);
    if (made == 0) {
      MUB_print_vyrerr(log, VYR_LOG_DIAG,
                       "Sequence %U successfully created for layer %U,%U (%d) with a starting id of %lld.\n",
                       sequence.c_str(), owner, table, layer.layer_id, static_cast<long long>(start));
      return 0;
    }
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to create sequence %U for layer %U,%U (%d), error = %d\n",
                     sequence.c_str(), owner, table, layer.layer_id, made);
    // A sequence made by someone else in the meantime serves as well, so it counts as done.
    return made == QO_SEQUENCE_EXISTS ? 0 : made;
  }

  // A raster column needs two sequences, one for rasters and one for bands, both named after the
  // raster column id. Returns 0 to go on with the next registration, else the failure that stops
  // the walk.
  int raster_sequences(const VYRWCHAR* qualified, const VYRWCHAR* owner, const VYRWCHAR* table, int32_t id) {
    QO_RASTERCOLUMN column{};
    const int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, qualified, nullptr, owner, &column);
    if (rc != 0) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR,
                       "Unable to fetch raster column description for table  %U (%d), error = %d\n", qualified, id, rc);
      return 0;
    }
    // Rasters first, then bands. Each is judged on its own: a raster sequence that exists, or that
    // may not be created, leads to the band pass by continue, not out of the method.
    for (const bool bands : {false, true}) {
      const std::u16string sequence =
          OraSharedStateStore::raster_sequence_make_name(owner, uint32_t(column.rastercolumn_id), bands);
      const char* what = bands ? "raster band sequence" : "sequence";
      const int there = store.sequence_exists(inst, sequence);
      if (there == 0) {
        MUB_print_vyrerr(log, VYR_LOG_DIAG,
                         bands ? "Raster band sequence %U for raster column %U,%U (%d) already exists.\n"
                               : "Sequence %U for raster column %U,%U (%d) already exists.\n",
                         sequence.c_str(), owner, table, column.rastercolumn_id);
        continue;
      }
      if (there != QO_SEQUENCE_NOEXIST) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR,
                         "Error %d while testing the existence of %s %U for raster column %U,%U (%d)\n", there, what,
                         sequence.c_str(), owner, table, column.rastercolumn_id);
        return there;
      }
      if (!may_create) {
        no_privilege(sequence, owner, table, column.rastercolumn_id);
        continue;
      }
      int32_t highest = 0;
      const int got = bands ? DB_rasterband_get_max_id(inst, column.rastercolumn_id, &highest)
                            : DB_raster_get_max_id(inst, column.rastercolumn_id, &highest);
      if (missing_table(inst, got)) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR, bands ? "Table %U.VYR_BND_%d not found.\n" : "Table %U.VYR_RAS_%d not found.\n",
                         owner, column.rastercolumn_id);
        // Leaves the method and not just the pass: when the raster table is missing, the band
        // sequence is not tried either.
        return 0;
      }
      if (got != 0) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR,
                         bands ? "Error %d in determining max raster band id for raster column %U,%U (%d)\n"
                               : "Error %d in determining max raster id for raster column %U,%U (%d)\n",
                         got, owner, table, column.rastercolumn_id);
        return got;
      }
      // The highest id is 32 bits wide and is widened before the addition, since 2147483647 + 1
      // would overflow. The column's minimum applies to raster ids alone: with highest 0 and
      // minimum 100, rasters start at 100 and bands at 1.
      const int64_t start = bands ? int64_t(highest) + 1 : std::max<int64_t>(int64_t(highest) + 1, column.minimum_id);
      const int made = store.sequence_create(inst, sequence, 1, start, 4294967295LL, false, -1);
      if (made == 0) {
        MUB_print_vyrerr(log, VYR_LOG_DIAG,
                         bands ? "Raster band sequence %U successfully created for raster column %U,%U (%d) with a "
                                 "starting id of %lld.\n"
                               : "Sequence %U successfully created for raster column %U,%U (%d) with a starting id of "
                                 "%lld.\n",
                         sequence.c_str(), owner, table, column.rastercolumn_id, static_cast<long long>(start));
        continue;
      }
      MUB_print_vyrerr(log, VYR_LOG_ERROR,
                       bands ? "Unable to create raster band sequence %U for raster column %U,%U (%d), error = %d\n"
                             : "Unable to create sequence %U for raster column %U,%U (%d), error = %d\n",
                       sequence.c_str(), owner, table, column.rastercolumn_id, made);
      if (made != QO_SEQUENCE_EXISTS) return made;
    }
    return 0;
  }

  // An exact comparison: an owner spelled in another case than the admin schema does not match.
  bool db_compare_admin(const VYRWCHAR* owner) const { return inst->admin_schema == owner; }
};

// The five privileges a sequence or procedure of another user's table needs: 0 when all
// are held, -25 when not, -51.
int check_sequence_privileges(DB_INSTANCE* inst) {
  // The query counts how many of these the user holds. The list's length is passed along by
  // itself, but the 5 compared below has to be changed together with the list.
  static const char* const kSet[] = {"CREATE ANY SEQUENCE", "SELECT ANY SEQUENCE", "CREATE ANY PROCEDURE",
                                     "DROP ANY PROCEDURE", "EXECUTE ANY PROCEDURE"};
  int32_t held = 0;
  if (const int32_t rc = db_privilege_count(inst, db_privilege_count_sql(kSet, std::size(kSet), true), &held))
    return rc;
  // Too few privileges is a different answer from a failed count: the caller goes on without
  // creating sequences after the first and stops after the second.
  return held == 5 ? 0 : QO_NO_PERMISSIONS;
}

// Declared ahead because the member function below, outside the unnamed namespace, calls it before
// its definition. Both unnamed blocks are the same namespace within this source.
int S_convert_sequences(OraSharedStateStore& store, DB_INSTANCE* inst, int32_t whole_instance,
                        const RELEASE_RECORD* old, VYR_ERRLOG* log);

}  // namespace

int OraSharedStateStore::shared_state_convert(DB_INSTANCE* inst, int32_t whole_instance, const RELEASE_RECORD* old,
                                              VYR_ERRLOG* log) {
  if (!inst || !old) return QO_INVALID_POINTER;
  return S_convert_sequences(*this, inst, whole_instance, old, log);
}

namespace {

// Checks the privileges, sets up the layer cache, reads the current user and then walks the
// registry, handing each row to Convert::registration. The first failure on the way is returned.
int S_convert_sequences(OraSharedStateStore& store, DB_INSTANCE* inst, int32_t whole_instance,
                        const RELEASE_RECORD* old, VYR_ERRLOG* log) {
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Upgrading instance to Wendal %s\n", "10.3");
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Old Release:    %d.%d.%d (%d)\n", old->major, old->minor, old->bugfix,
                   old->release);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Upgrade Type:   %s\n", whole_instance ? "instance" : "schema");
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Upgrade Start...\n\n");
  Convert c{store, inst, log, whole_instance != 0, old->release, true, {}};
  // Only an upgrade of the whole instance touches other users' tables, so only then are the
  // special privileges checked. A schema upgrade keeps may_create true and learns of a missing
  // right when a create fails.
  if (c.whole) {
    if (const int rc = DB_check_special_privileges(inst, 1)) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Check for special privileges failed with error %d.\n", rc);
      return rc;
    }
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully tested for required special privileges.\n");
    const int seq = check_sequence_privileges(inst);
    if (seq == 0) {
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully tested for required sequence and procedure create privileges.\n");
    } else if (seq == QO_NO_PERMISSIONS) {
      // Not fatal: outdated views are still renewed, and each sequence that could not be made is
      // named in the log.
      c.may_create = false;
    } else {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Check for special privileges failed with error %d.\n", seq);
      return seq;
    }
  }
  int64_t layers = 0;
  if (const int rc = DB_instance_get_layer_count(inst, &layers)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in getting layer count for instance.\n", rc);
    return rc;
  }
  // Rounds down to a multiple of 5 and adds 10, which leaves 6 to 10 spare slots: 0 layers give
  // 10, 14 give 20, 15 give 25.
  const int32_t slots = int32_t(layers / 5 * 5 + 10);
  // Has to come before the scan, because the layer lookups in registration() hand out pointers
  // into this cache.
  if (const int rc = db_layer_cache_init(inst, slots)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d when trying to create layer cache for %d layers (rounded up).\n", rc,
                     slots);
    return rc;
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully created layer cache for %d layers (rounded up).\n", slots);
  VYRWCHAR user[64] = {};
  DB_instance_get_current_user(inst, user);
  c.user = user;
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "About to start scan of TABLES_REGISTRY.\n");
  DB_REGINFO reg{};
  int rc = 0;
  // 1 starts the scan and 0 asks for the next row. The loop ends on the first non-zero code, which
  // is kept in rc for the return below.
  for (int32_t first = 1; (rc = DB_registration_scan(inst, first, &reg)) == 0; first = 0) {
    // A stop leaves the scan to the next start, which begins it again.
    if (const int stop = c.registration(reg)) return stop;
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Upgrade Finish.\n");
  // Running out of rows is the normal end; any other code means that the scan broke off.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

}  // namespace vyr::ora
