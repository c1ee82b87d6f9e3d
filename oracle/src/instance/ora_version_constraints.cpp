// The foreign keys that tie the state tree's tables and every versioned table's delta
// tables to STATES: made or switched on again, the rows that break them removed first
// where that is safe, or switched off for maintenance; the registry's owners reach the
// DDL only quoted.
#include <functional>
#include <string>

#include "catalog/ora_names.h"
#include "layers/ora_layer_orphans.h"
#include "registry/ora_registration_scan.h"
#include "statement/ora_cursor.h"
#include "statement/ora_sql_resources.h"
#include "statement/ora_vya.h"
#include "versioning/ora_mvdata_repair.h"
#include "versioning/ora_table_op_helpers.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_versioned.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

// Handled wherever it arises: the enforcing functions go on to make the key, and the disabling one
// takes it as already done, so it never reaches a caller outside.
constexpr int32_t kConstraintMissing = -5551;
// Made anew at the end of enforcing and dropped at the end of disabling, so both must use this one
// name.
constexpr const char16_t* kFlagProcedure = u"VYR_FLAG_DELTA_RI_ENABLED";

// ALTER ANY TABLE, held directly or through a role: 0, -25 (logged) or -51.
int32_t alter_any_table_held(DB_INSTANCE* inst) {
  OraCursor c;
  // UNION drops duplicate rows, so a privilege held directly and through two roles still counts
  // once. The result is 0 or 1, which is why the test below compares with exactly 1.
  int32_t rc = c.prepare(inst, nullptr,
                         u"SELECT DISTINCT COUNT(*) FROM (SELECT privilege FROM user_sys_privs WHERE privilege IN "
                         u"('ALTER ANY TABLE') UNION SELECT privilege FROM role_sys_privs WHERE privilege IN "
                         u"('ALTER ANY TABLE'))");
  if (rc == 0) rc = c.execute();
  int64_t count = 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, &count);
  if (rc != 0) return QO_DB_IO_ERROR;
  if (ind == vyr::common::kCursorNull) count = 0;
  if (count == 1) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "This operation requires the ALTER ANY TABLE privilege which\nthis connection lacks.\n");
  return QO_NO_PERMISSIONS;
}

// 0, -5551 when there is no such constraint, or -51.
int32_t disable(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table, const std::u16string& name) {
  // The names are pasted into the statement as they come, so the caller must pass an owner taken
  // from the registry already quoted.
  const std::u16string sql = u"ALTER TABLE " + owner + u"." + table + u" DISABLE CONSTRAINT " + name;
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (ora == 0) return 0;
  // ORA-2431 is Oracle's answer to disabling a constraint that does not exist.
  if (ora == 2431) return kConstraintMissing;
  // Positive values are Oracle's own numbers and are folded into one code; negative ones are
  // already product codes and pass through.
  return ora > 0 ? QO_DB_IO_ERROR : ora;
}

constexpr int32_t kConstraintOff = -5552;        // disabled or not validated
constexpr int32_t kConstraintViolated = -5553;   // rows break it
constexpr int32_t kIntegrityRefused = -1;        // rows break a key that has no recovery

// One foreign key on STATES (STATE_ID).
struct StateKey {
  std::u16string owner;  // as the DDL names it (quoted for a registry's owner)
  std::u16string table, name, column;
  // Takes effect only when key_add makes the key: deleting a state then deletes the rows that name
  // it. An existing key that is merely switched on keeps the delete rule it was made with.
  bool cascade = false;
};

// The status of the key: 0 enabled and validated, -5551, -5552, or -51.
int32_t key_status(DB_INSTANCE* inst, const StateKey& k) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr,
                         u"SELECT status,validated FROM all_constraints WHERE owner = :table_owner AND "
                         u"constraint_name = :constraint_name AND table_name = :table_name");
  // The dictionary stores the bare name while the DDL needs the quoted one, so an owner held as
  // "GIS" with its quotes is looked up as GIS.
  const std::u16string owner = db_strip_identifier_quotes(k.owner);
  if (rc == 0) rc = c.setWString(1, 0, owner.c_str());
  if (rc == 0) rc = c.setWString(2, 0, k.name.c_str());
  // Oracle stores unquoted names in upper case and this comparison is exact, so the table and key
  // names in a StateKey must be written in upper case; otherwise an existing key would be taken
  // for a missing one.
  if (rc == 0) rc = c.setWString(3, 0, k.table.c_str());
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return kConstraintMissing;
  VYRWCHAR status[21] = {}, validated[29] = {};
  int ind = 0;
  if (rc == 0) rc = c.getWString(1, &ind, status, 21);
  if (rc == 0) rc = c.getWString(2, &ind, validated, 29);
  if (rc != 0) return QO_DB_IO_ERROR;
  // A key that is enabled but not validated guards new rows only and says nothing about the old
  // ones, so it counts as off and is enabled again with VALIDATE.
  if (std::u16string(status) == u"DISABLED" || std::u16string(validated) == u"NOT VALIDATED") return kConstraintOff;
  return 0;
}

int32_t key_enable(DB_INSTANCE* inst, const StateKey& k) {
  // VALIDATE makes Oracle check the rows already in the table, which is how rows that name a
  // missing state come to light.
  const std::u16string sql = u"ALTER TABLE " + k.owner + u"." + k.table + u" ENABLE VALIDATE CONSTRAINT " + k.name;
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (ora == 2430) return kConstraintMissing;
  // ORA-2298 says that the key cannot be validated because parent keys were not found, that is,
  // some rows name a state that is gone.
  if (ora == 2298) return kConstraintViolated;
  return ora;
}

int32_t key_add(DB_INSTANCE* inst, const StateKey& k) {
  // For registration 12 of owner "GIS" with VYR as the admin schema this gives ALTER TABLE
  // "GIS".A12 ADD CONSTRAINT A12_STATES_FK FOREIGN KEY (VYR_STATE_ID) REFERENCES VYR.STATES
  // (STATE_ID).
  const std::u16string sql = u"ALTER TABLE " + k.owner + u"." + k.table + u" ADD CONSTRAINT " + k.name +
                             u" FOREIGN KEY (" + k.column + u") REFERENCES " + inst->admin_schema +
                             u".STATES (STATE_ID)" + (k.cascade ? u" ON DELETE CASCADE" : u"");
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  // ORA-942 may concern either table of the statement, the one being altered or STATES, if this
  // user cannot see it.
  if (ora == 942) return QO_TABLE_NOEXIST;
  if (ora == 2298) return kConstraintViolated;
  return ora;
}

void integrity_message(DB_INSTANCE* inst, const char* table, const char* why) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "Error in enabling referential integrity for the %U.%s table,\n%s\nPlease contact TULO Technical "
                   "Support for assistance or review the\ndocumentation for additional information on how to "
                   "proceed.\n",
                   inst->admin_schema.c_str(), table, why);
}

// A key without a recovery: rows that break it are the tree's to repair first.
int32_t enforce_plain(DB_INSTANCE* inst, const StateKey& k, const char* table, const char* why) {
  // The status is read first, so a key that is already on and validated costs one query and no
  // DDL, and running the whole operation again is cheap.
  const int32_t st = key_status(inst, k);
  if (st == 0) return 0;
  if (st == kConstraintOff) {
    const int32_t e = key_enable(inst, k);
    if (e == 0) return 0;
    if (e == kConstraintViolated) integrity_message(inst, table, why);
  } else if (st != kConstraintMissing) {
    // When the status could not be read, nothing is known about the key, so no DDL is tried.
    return st;
  }
  const int32_t a = key_add(inst, k);
  if (a == kConstraintViolated) {
    integrity_message(inst, table, why);
    return kIntegrityRefused;
  }
  return a;
}

using Recovery = std::function<int32_t()>;

// A key whose breaking rows can go: removed, then the key switched on or made again.
int32_t enforce_recovering(DB_INSTANCE* inst, const StateKey& k, const Recovery& recover) {
  // Takes the same path as enforce_plain, except that a violation calls recover() and tries once
  // more instead of giving up.
  const int32_t st = key_status(inst, k);
  if (st == 0) return 0;
  if (st == kConstraintOff) {
    int32_t e = key_enable(inst, k);
    if (e == kConstraintViolated) {
      // Rows are deleted only after the DBMS itself has found that some break the key; a table in
      // order never reaches the recovery. A recovery that fails hands its code on as the outcome
      // of the enable.
      const int32_t r = recover();
      e = r == 0 ? key_enable(inst, k) : r;
    }
    if (e == 0) return 0;
  } else if (st != kConstraintMissing) {
    return st;
  }
  int32_t a = key_add(inst, k);
  if (a == kConstraintViolated) {
    // The recovery commits its deletes, so the second attempt at making the key sees the table
    // without the dead rows. There is no third attempt.
    if (int32_t r = recover()) return r;
    a = key_add(inst, k);
  }
  return a;
}

// The rows of `table` whose `where` is true, deleted and committed.
int32_t remove_dead_rows(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                         const std::u16string& where, const std::string& nothing) {
  // The condition is pasted in as it stands; the callers here build it with not_a_state from fixed
  // column names and the admin schema.
  const std::u16string sql = u"DELETE FROM " + owner + u"." + table + u" WHERE " + where;
  const std::string message =
      "Unable to remove dead rows from " + vyr::core::narrow(owner) + "." + vyr::core::narrow(table);
  int64_t rows = 0;
  // The delete is committed with the statement, so the removed rows stay removed even if switching
  // the key on fails afterwards.
  if (int32_t rc = S_execute_sql(inst, sql.c_str(), kExecCommit, message.c_str(), nullptr, &rows)) return rc;
  // Finding nothing is noted in the log but is no failure: the caller goes on and tries the key
  // again.
  if (rows == 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "%s", nothing.c_str());
  return 0;
}

std::u16string not_a_state(const DB_INSTANCE* inst, const char16_t* column) {
  // A null column makes NOT IN unknown rather than true, so such rows are not selected. That
  // agrees with the foreign key, which a null does not break either.
  return std::u16string(column) + u" NOT IN (SELECT STATE_ID FROM " + inst->admin_schema + u".STATES)";
}

// The adds rows of states that are gone, with the shapes only they referenced.
int32_t adds_recovery(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::u16string& owner,
                      const std::u16string& adds) {
  // The rasters the dead rows name are logged before them through the raster code, and
  // those no row names afterwards go once the rows are gone; the documents the dead
  // rows leave to nobody go after them, committed as the rows.
  const bool raster = (reg.object_flags & DB_REG_RASTER) != 0;
  // Both raster routines are required before anything is logged or deleted, because once the rows
  // are gone nothing would name their rasters any more.
  if (raster && !(inst->raster_log_where && inst->raster_delete_logged)) return QO_OPERATION_NOT_AVAILABLE;
  const std::u16string qualified = owner + u"." + adds;
  int64_t orphans = 0;
  // Counting first means that with no orphan rows the function returns before any log file is
  // made.
  if (int32_t rc = S_count_orphan_adds(inst, qualified.c_str(), &orphans)) return rc;
  const std::string nothing = "Nothing found to remove from " + vyr::core::narrow(owner) + "." +
                              vyr::core::narrow(adds) + " in S_states_adds_constraint_recovery??\n";
  if (orphans == 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "%s", nothing.c_str());
    return 0;
  }
  // The one condition drives the shape log, the raster log and the delete, so what is logged and
  // what is deleted are chosen by the same rule. Changing it for one step alone would break that
  // match.
  const std::u16string condition = not_a_state(inst, u"VYR_STATE_ID");
  DB_LOGFILE_INFO shapes{};
  int64_t shape_ids = 0;
  const bool layer = (reg.object_flags & DB_REG_LAYER) != 0;
  if (layer)
    if (int32_t rc = S_log_orphan_shapes(inst, &reg, qualified.c_str(), condition.c_str(), &shapes, &shape_ids))
      return rc;
  DB_LOGFILE_INFO rasters{};
  int64_t raster_ids = 0;
  if (raster) {
    const std::u16string business = owner + u"." + vyr::core::wstr(reg.table_name);
    if (int32_t rc = S_log_orphan_rasters(inst, &reg, business.c_str(), qualified.c_str(), condition.c_str(), &rasters,
                                          &raster_ids)) {
      // The shapes were logged just before, so their log has to go too when the raster logging
      // fails; the helper is used so that clearing up does not replace the error being returned.
      if (layer) db_log_delete_keeping_error(inst, shapes.name);
      return rc;
    }
  }
  // The logs must be written before this point, as the ids in them are read from the rows that
  // this delete removes and commits.
  if (int32_t rc = remove_dead_rows(inst, owner, adds, condition, nothing)) {
    if (raster) db_log_delete_keeping_error(inst, rasters.name);
    return rc;
  }
  if (raster) {
    // A failure here stops the recovery with its error, the logs gone.
    const int32_t rc = raster_ids > 0 ? inst->raster_delete_logged(inst, &reg, &rasters, 1) : 0;
    // The log goes before the result is tested, so neither outcome leaves it behind.
    db_log_delete_keeping_error(inst, rasters.name);
    if (rc != 0) {
      if (layer) db_log_delete_keeping_error(inst, shapes.name);
      return rc;
    }
  }
  if (reg.object_flags & DB_REG_XML)
    if (int32_t rc = db_xml_delete_orphan_docs(inst, reg, true))
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "S_states_adds_constraint_recovery(): Error removing orphan XML documents, result = %d.\n", rc);
  if (!layer) return 0;
  QO_LAYER* found = nullptr;
  const std::u16string business = owner + u"." + vyr::core::wstr(reg.table_name);
  // From here errors are logged and no longer returned: the dead rows are already gone, so the key
  // can be made even if some shapes stay behind.
  int32_t rc = DB_layer_get_info_by_table_name(inst, nullptr, business.c_str(), nullptr, reg.owner, &found);
  if (rc == 0 && found && shape_ids > 0)
    rc = db_layer_delete_orphan_shapes(inst, *found, reg.registration_id, &shapes, false);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "S_states_adds_constraint_recovery(): Error removing orphan shapes, result = %d.\n", rc);
  // Done whether or not there was a shape to delete, since the log exists for every layer that got
  // this far.
  if (db_log_delete_keeping_error(inst, shapes.name) != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "S_states_adds_constraint_recovery): Error deleting shape logfile %s.\n",
                     vyr::core::narrow(shapes.name).c_str());
  return 0;
}

// The storage clause of an index, from the keyword's record when it gives one; a text
// that would end the statement is refused (DBTUNE may come from a file).
int32_t index_storage(const DB_SYSTAB_STORAGE_CONFIG* st, std::u16string* out) {
  *out = u" INITRANS 4 STORAGE (FREELISTS 4 INITIAL 128K NEXT 128K MINEXTENTS 1 MAXEXTENTS 200)";
  // The fixed clause set above stays in force when the record is null, not filled, or empty for
  // this index.
  if (!st || st->state < DB_SYSTAB_STORAGE_FILLED || !st->text[DB_SYSTAB_VERSIONS_INDEX][0]) return 0;
  const std::u16string text = st->text[DB_SYSTAB_VERSIONS_INDEX];
  if (text.find(u';') != std::u16string::npos) return QO_INVALID_PARAM_VALUE;
  *out = text;
  return 0;
}

// VERSIONS_STATEID_IX made when missing: 0 or the DBMS code.
int32_t versions_index(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  // user_ind_columns shows the connected user's own objects, and the CREATE INDEX below names
  // VERSIONS without a schema, so the lookup and the creation both work in the connection's
  // schema.
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr,
                         u"SELECT COUNT(*) FROM user_ind_columns WHERE table_name = :table_name AND column_name = "
                         u":column_name AND index_name = :index_name");
  if (rc == 0) rc = c.setWString(1, 0, u"VERSIONS");
  if (rc == 0) rc = c.setWString(2, 0, u"STATE_ID");
  if (rc == 0) rc = c.setWString(3, 0, u"VERSIONS_STATEID_IX");
  if (rc == 0) rc = c.execute();
  int64_t count = 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, &count);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  if (count > 0) return 0;
  std::u16string storage;
  // The storage text is checked only when an index must be made; with the index in place a bad
  // text goes unnoticed and does no harm.
  if (int32_t bad = index_storage(st, &storage)) return bad;
  const std::u16string sql = u"CREATE INDEX VERSIONS_STATEID_IX ON VERSIONS (STATE_ID) " + storage;
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (ora != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_index_create:Error creating index (%d)Error: << %U >>\nSql:  %U",
                     ora, inst->common.xerr.message, sql.c_str());
  // The code is handed on unmapped, and the caller stops on anything but 0.
  return ora;
}

// The delta keys of every versioned table: 0, the first key's failure, or the scan's
// (*scan_failed set).
int32_t enforce_delta_keys(DB_INSTANCE* inst, bool* scan_failed) {
  *scan_failed = false;
  DB_REGINFO reg{};
  int32_t rc = 0;
  // Start 1 opens the scan and 0 continues it. The step also runs on continue, so passing over a
  // table that is not versioned moves on instead of beginning again.
  for (int32_t start = 1;; start = 0) {
    rc = DB_registration_scan(inst, start, &reg);
    if (rc == QO_NO_MORE_ROWS) {
      rc = 0;
      break;
    }
    if (rc != 0) {
      *scan_failed = true;
      break;
    }
    if (!(reg.object_flags & DB_REG_MULTIVERSION)) continue;
    const std::u16string owner = db_quote_identifier(reg.owner);
    const std::u16string id = vyr::core::widen(std::to_string(reg.registration_id));
    // Registration 12 has the delta tables A12 and D12, with the keys A12_STATES_FK on the first
    // and D12_STATES_FK1 and D12_STATES_FK2 on the second. DB_instance_disable_version_constraints
    // builds the same names and has to stay in step.
    const std::u16string adds = u"A" + id, deletes = u"D" + id;
    // The recovery works from this constant copy and not from the record that the scan fills.
    const DB_REGINFO one = reg;
    rc = enforce_recovering(inst, {owner, adds, adds + u"_STATES_FK", u"VYR_STATE_ID"},
                            [&] { return adds_recovery(inst, one, owner, adds); });
    // Both keys of the deletes table share this recovery. It removes a row when either column
    // names a missing state: with state 5 present and 9 gone, a row with VYR_STATE_ID 5 and
    // DELETED_AT 9 goes. A recovery for the first key thus also clears what would break the
    // second.
    const Recovery deletes_recovery = [&] {
      return remove_dead_rows(inst, owner, deletes,
                              not_a_state(inst, u"VYR_STATE_ID") + u" OR " + not_a_state(inst, u"DELETED_AT"),
                              "Nothing found to remove from " + vyr::core::narrow(owner) + "." +
                                  vyr::core::narrow(deletes) + " in S_states_deletes_constraint_recovery??\n");
    };
    if (rc == 0)
      rc = enforce_recovering(inst, {owner, deletes, deletes + u"_STATES_FK1", u"DELETED_AT"}, deletes_recovery);
    if (rc == 0)
      rc = enforce_recovering(inst, {owner, deletes, deletes + u"_STATES_FK2", u"VYR_STATE_ID"}, deletes_recovery);
    // The first key that fails ends the loop, and the tables after it are not looked at; keys
    // already switched on stay on, as each DDL statement has committed.
    if (rc != 0) break;
  }
  db_registration_scan_free(inst);
  return rc;
}

}  // namespace
}  // namespace vyr::ora

extern "C" {

// Works from the inside out: the key within STATES, the system tables that refer to it, then on
// request the delta tables, and the flag procedure last. Any failure returns at once, and a later
// call passes over the keys that are already in order.
int DB_instance_enforce_version_constraints(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st,
                                            int32_t system_tables_only) {
  using namespace vyr::ora;
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    // Tested before anything else, so a connection without the privilege changes nothing.
    if (int32_t rc = alter_any_table_held(inst)) return rc;
    // The cache is built only when the instance has none yet, and it stays with the instance after
    // this call.
    if (!inst->common.layer_cache) {
      int64_t layers = 0;
      if (int32_t rc = DB_instance_get_layer_count(inst, &layers)) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error %d in getting layer count for instance.\n", rc);
        return rc;
      }
      // Rounds down to a multiple of five and adds ten, leaving 6 to 10 free slots: 12 layers give
      // 20, 14 also give 20, and none give 10.
      const int32_t slots = int32_t(layers / 5) * 5 + 10;
      if (int32_t rc = db_layer_cache_init(inst, slots)) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "Error %d when trying to create layer cache for %d layers (rounded up).\n", rc, slots);
        return rc;
      }
    }
    const std::u16string& a = inst->admin_schema;
    // Comes first because every other key refers to STATES: if the tree itself is broken, the call
    // ends here before any row of another table has been deleted.
    if (int32_t rc = enforce_plain(inst, {a, u"STATES", u"STATES_FK", u"PARENT_STATE_ID"}, "States",
                                   "States referencing nonexistent states found."))
      return rc;
    // Made with the cascade, so deleting a state also removes its lineage rows. Rows whose
    // lineage_id names no state are dead and may be deleted in the recovery; the next key treats
    // MVTABLES_MODIFIED alike.
    const StateKey lineages{a, u"STATE_LINEAGES", u"STATES_LINEAGE_FK", u"LINEAGE_ID", true};
    if (int32_t rc = enforce_recovering(inst, lineages, [&] {
          return remove_dead_rows(inst, a, u"STATE_LINEAGES", not_a_state(inst, u"lineage_id"),
                                  "Nothing found to remove in S_states_lineage_constraint_recovery??\n");
        }))
      return rc;
    const StateKey mvtables{a, u"MVTABLES_MODIFIED", u"STATES_MVTABLES_FK", u"STATE_ID", true};
    if (int32_t rc = enforce_recovering(inst, mvtables, [&] {
          return remove_dead_rows(inst, a, u"MVTABLES_MODIFIED", not_a_state(inst, u"state_id"),
                                  "Nothing found to remove in S_states_mvtables_constraint_recovery??\n");
        }))
      return rc;
    // Oracle makes no index for a foreign key by itself, and without one each delete from STATES
    // would have to search VERSIONS in full; hence the index goes in before the key.
    if (int32_t rc = versions_index(inst, st)) return rc;
    // Has no recovery: a version that names a missing state is reported and stops the call, and
    // the version's row is kept.
    if (int32_t rc = enforce_plain(inst, {a, u"VERSIONS", u"STATES_VERSIONS_FK", u"STATE_ID"}, "Versions",
                                   "Versions referencing nonexistent states found."))
      return rc;
    if (!system_tables_only) {
      // The delta tables of other owners refer to STATES.
      const std::u16string grant = u"GRANT REFERENCES (STATE_ID) ON " + a + u".STATES TO PUBLIC";
      // The grant must come before enforce_delta_keys, since Oracle lets an owner refer to another
      // schema's table only with the REFERENCES privilege on it.
      const std::string message = "Unable to grant references privilege on " + vyr::core::narrow(a) + ".STATES.STATE_ID";
      int64_t rows = 0;
      if (int32_t rc = S_execute_sql(inst, grant.c_str(), kExecCommit, message.c_str(), nullptr, &rows)) return rc;
      bool scan_failed = false;
      // scan_failed tells whose code came back: a key's failure is returned as it is, while a
      // failure of the registry scan is logged first.
      if (const int32_t rc = enforce_delta_keys(inst, &scan_failed)) {
        if (!scan_failed) return rc;
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Create Constraints: Registration Scan failed with error %d\n",
                         rc);
        if (rc == QO_DB_IO_ERROR) db_print_extended_error(inst, nullptr);
        return rc;
      }
    }
    // The flag the instance open reads: whether the delta tables' keys are on. EXECUTE
    // alone: nobody needs to pass it on.
    const std::u16string procedure = a + u"." + kFlagProcedure;
    // Replaced only after every step above has succeeded, so a call that fails earlier leaves the
    // old flag standing. With system_tables_only set the flag is C_false, because the delta keys
    // were not looked at.
    const std::u16string create =
        db_sql_object_text(inst, "VYR_FLAG_DELTA_RI_ENABLED", {{u"flag", system_tables_only ? u"C_false" : u"C_true"}});
    int32_t ora = db_execute_immediate(inst, create.c_str(), 0, kExecEndsTransaction);
    if (ora == 0)
      ora = db_execute_immediate(inst, (u"GRANT EXECUTE ON " + procedure + u" TO PUBLIC").c_str(), 0,
                                 kExecEndsTransaction);
    // An Oracle number without a product code is answered as it is.
    return ora;
  } catch (const std::bad_alloc&) {
    // The strings of the statements are built on the heap; running out of memory there becomes an
    // error code instead of an exception that crosses the C interface.
    return QO_OUT_OF_MEMORY;
  }
}


using namespace vyr::ora;

// The counterpart of enforcing: it switches off the four system keys, then the three delta keys of
// each versioned table, and drops the flag procedure. The keys stay defined, so enforcing later
// finds them off and enables them again.
int DB_instance_disable_version_constraints(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int32_t rc = alter_any_table_held(inst)) return rc;
  const std::u16string& admin = inst->admin_schema;
  const struct {
    const char16_t* table;
    const char16_t* name;
  } system[] = {{u"STATES", u"STATES_FK"},
                {u"STATE_LINEAGES", u"STATES_LINEAGE_FK"},
                {u"MVTABLES_MODIFIED", u"STATES_MVTABLES_FK"},
                {u"VERSIONS", u"STATES_VERSIONS_FK"}};
  for (const auto& c : system) {
    const int32_t rc = disable(inst, admin, c.table, c.name);
    // A key that does not exist is as good as disabled, so the call also works on an instance
    // where some keys were never made, and it can be repeated.
    if (rc != 0 && rc != kConstraintMissing) return rc;
  }
  DB_REGINFO reg{};
  int32_t rc = 0;
  for (int32_t start = 1;; start = 0) {
    rc = DB_registration_scan(inst, start, &reg);
    // Leaves the loop at the normal end as well, with rc still QO_NO_MORE_ROWS; the test after the
    // scan is freed tells the two apart.
    if (rc != 0) break;
    if (!(reg.object_flags & DB_REG_MULTIVERSION)) continue;
    // A registry row's owner is data: quoted, never pasted as it reads.
    const std::u16string owner = db_quote_identifier(reg.owner);
    const std::u16string id = vyr::core::widen(std::to_string(reg.registration_id));
    const struct {
      std::u16string table, name;
    } delta[] = {{u"A" + id, u"A" + id + u"_STATES_FK"},
                 {u"D" + id, u"D" + id + u"_STATES_FK1"},
                 {u"D" + id, u"D" + id + u"_STATES_FK2"}};
    for (const auto& c : delta) {
      rc = disable(inst, owner, c.table, c.name);
      if (rc != 0 && rc != kConstraintMissing) break;
      // A missing key is reset to 0 here; otherwise, if it were the last of the three, the test
      // after this loop would end the scan of the remaining tables.
      rc = 0;
    }
    // The break above leaves only the loop over the three keys, so the failure has to be tested
    // again to stop the scan.
    if (rc != 0) break;
  }
  db_registration_scan_free(inst);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Create Constraints: Registration Scan failed with error %d\n",
                     rc);
    if (rc == QO_DB_IO_ERROR)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", inst->common.xerr.dbms_code,
                       inst->common.xerr.message, inst->common.xerr.text);
  }
  const int32_t ora =
      db_execute_immediate(inst, (u"DROP PROCEDURE " + admin + u"." + kFlagProcedure).c_str(), 0, kExecEndsTransaction);
  // ORA-4043 says that the object does not exist: the flag was already gone, which is the state
  // wanted.
  if (ora == 0 || ora == 4043) return 0;
  return ora > 0 ? QO_DB_IO_ERROR : ora;
}

}  // extern "C"
