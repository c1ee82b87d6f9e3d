// Change stamps written and the lineages' stamps read: a catalogue table's stamp through
// vyr_util, a lineage's through version_util, an instance's through the owner's routine,
// which makes it grow by a second at least. Stamps are local DATEs, seconds in memory.
#include <ctime>
#include <string>

#include "shared_state/ora_moments.h"
#include "shared_state/ora_package_call.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// The catalogue tables by their stamp rows' names, in SmStampIndex order.
constexpr const char16_t* kTouchedTables[SM_STAMP_COUNT] = {u"LAYERS", u"TABLE_REGISTRY", u"VYR_XML_COLUMNS",
                                                            u"RASTER_COLUMNS", u"VYR_ARCHIVES"};

// A stamp as the DATE its table keeps: local time. -66 outside the years DATE holds.
struct StampDate {
  uint8_t bytes[7] = {};
  int32_t set(int64_t seconds) { return db_moment_to_ora_date(seconds * 1000, OraTimeBase::kLocal, bytes); }
};

}  // namespace

int OraSharedStateStore::dbms_current_time(DB_INSTANCE* inst, int64_t* now) { return DB_dbms_current_time(inst, now); }

// The package keeps the stamp; the manager reads it again at its next check.
int OraSharedStateStore::table_touch(DB_INSTANCE* inst, int32_t which, int64_t* when) {
  if (!inst || !when) return QO_INVALID_POINTER;
  if (which < 0 || which >= SM_STAMP_COUNT) return QO_INVALID_PARAM_VALUE;
  StampDate date;
  if (int32_t rc = date.set(*when)) return rc;
  std::u16string table = kTouchedTables[which];
  const std::u16string& a = inst->admin_schema;
  const std::u16string block = u"DECLARE tlm " + a +
                               u".vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; "
                               u"tlm.time_last_modified := :time_last_modified; " +
                               a + u".vyr_util.set_table_last_modified(tlm); " + db_package_block_end(a);
  const OraPackageBind binds[] = {{":table_name", table.data(), int32_t((table.size() + 1) * 2), SQLT_STR},
                                  {":time_last_modified", date.bytes, 7, SQLT_DAT}};
  const std::string message =
      "Error executing PL/SQL block to set time last modified for " + vyr::core::narrow(a + u"." + table) + ".";
  return db_package_run(inst, block, binds, message.c_str());
}

// The lineage's row and the tree's (lineage -1) in one read: a lineage without a row
// has stamp 1.
int OraSharedStateStore::lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp,
                                                        int64_t* tree_stamp) {
  if (!inst || !stamp || !tree_stamp) return QO_INVALID_POINTER;
  *stamp = 1;
  *tree_stamp = 0;
  if (!inst->system_tables || !inst->admin_tables) return 0;
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr,
                         u"SELECT lineage_name, time_last_modified FROM " + inst->admin_schema +
                             u".LINEAGES_MODIFIED WHERE lineage_name = :lineage_name OR lineage_name = -1");
  if (rc == 0) rc = c.setInt64(1, 0, lineage);
  if (rc == 0) rc = c.execute();
  for (; rc == 0; rc = c.fetch()) {
    int ind = 0, tind = 0;
    int64_t name = 0;
    vyr::common::CursorTime t;
    if ((rc = c.getInt64(1, &ind, &name)) != 0) break;
    if ((rc = c.getDate(2, &tind, &t)) != 0) break;
    if (tind == vyr::common::kCursorNull) continue;
    const int64_t value = vyr::common::db_cursor_time_local_seconds(t);
    if (name == lineage) *stamp = value;
    if (name == -1) *tree_stamp = value;
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  return c.lastError().native == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
}

int OraSharedStateStore::lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when) {
  if (!inst) return QO_INVALID_POINTER;
  StampDate date;
  if (int32_t rc = date.set(when)) return rc;
  const std::u16string& a = inst->admin_schema;
  const std::u16string block = db_package_call_text(a, u"version_util", u"touch_lineage",
                                                    u":lineage_name,:time_last_modified");
  const OraPackageBind binds[] = {{":lineage_name", &lineage, 8, SQLT_INT},
                                  {":time_last_modified", date.bytes, 7, SQLT_DAT}};
  const std::string message =
      "Error executing PL/SQL block to set time last modified for lineage " + std::to_string(lineage) + ".";
  const int32_t rc = db_package_run(inst, block, binds, message.c_str());
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error in DBS_lineage_time_last_modified_set()\n\n%U\n\n",
                     block.c_str());
  return rc;
}

// PUBLIC only reads the instances table: the stamp is written by the owner's routine,
// which commits on its own with the row held, so two writers of one instance each move
// its stamp, the second by a second at least.
int32_t OraSharedStateStore::instance_time_last_modified_set(DB_INSTANCE* inst, const std::u16string& instance,
                                                             int64_t when) {
  if (!inst) return QO_INVALID_POINTER;
  StampDate date;
  if (int32_t rc = date.set(when)) return rc;
  const std::u16string block =
      db_package_block(u"VYR", u"", u"VYR.set_instance_last_modified (:schema_name,:time_last_modified);");
  std::u16string name = instance;
  const OraPackageBind binds[] = {{":schema_name", name.data(), int32_t((name.size() + 1) * 2), SQLT_STR},
                                  {":time_last_modified", date.bytes, 7, SQLT_DAT}};
  const std::string message =
      "Error executing PL/SQL block to set time last modified for " + vyr::core::narrow(instance) + ".";
  return db_package_run(inst, block, binds, message.c_str());
}

}  // namespace vyr::ora
