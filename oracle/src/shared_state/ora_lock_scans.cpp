// Lock rows read back into the manager's lock records, kinds decoded from the autolock
// and type letters; the filter values of the finds are bound. Whether a state carries a
// mark, and shared locks on a list of tables in one lock_util call.
#include <string>
#include <vector>

#include "shared_state/ora_package_call.h"
#include "shared_state/ora_scan_state.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_catalog_describe.h"
#include "vyr/common/sm_lock_kinds.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// The filter of a scan: its condition and the one value each of its markers binds.
struct ScanFilter {
  std::u16string condition;
  std::vector<int64_t> values;
};

// "SELECT <columns> FROM   <admin>.<table> WHERE <condition>", or the table followed by
// blanks alone.
std::u16string scan_select(const DB_INSTANCE* inst, const char16_t* columns, const char16_t* table,
                           const ScanFilter& f) {
  std::u16string sql = std::u16string(u"SELECT ") + columns + u" FROM   " + inst->admin_schema + u"." + table + u" ";
  sql += f.condition.empty() ? u"  " : u"WHERE " + f.condition;
  return sql;
}

// 942 is the table missing; anything else the DBMS's failure.
int32_t scan_failure(const OraCursor& c, int32_t rc) {
  if (rc == QO_NO_MORE_ROWS) return rc;
  return c.lastError().native == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
}

char letter(OraCursor& c, int col) {
  char text[4] = {};
  int ind = 0;
  if (c.getString(col, &ind, text, sizeof text) != 0 || ind == vyr::common::kCursorNull) return 0;
  return text[0];
}

// One step of a scan: mode 1 opens and reads the first row, 2 the next (-14 without an
// open scan), 3 closes; -4 after the last row and any failure close it.
template <typename Read>
int32_t scan_step(DB_INSTANCE* inst, int32_t mode, SmScanState** scan, const char16_t* columns,
                  const char16_t* table, const ScanFilter& filter, Read read) {
  if (!inst || !scan) return QO_INVALID_POINTER;
  int32_t answer = 0;
  if (!db_scan_begin(mode, scan, &answer)) return answer;
  OraCursor& c = (*scan)->cursor;
  int32_t rc = 0;
  if (mode == 1) {
    rc = c.prepare(inst, nullptr, scan_select(inst, columns, table, filter));
    for (size_t i = 0; i < filter.values.size() && rc == 0; ++i) rc = c.setInt64(int(i + 1), 0, filter.values[i]);
    if (rc == 0) rc = c.execute();  // with the first row
  } else {
    rc = c.fetch();
  }
  if (rc == 0) rc = read(c);
  if (rc != 0) {
    const int32_t out = scan_failure(c, rc);
    db_scan_close(scan);
    return out;
  }
  return 0;
}

}  // namespace

int OraSharedStateStore::layer_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                                          SM_LAYER_LOCK* row, SmScanState** scan) {
  ScanFilter f;
  if (filter == vyr::sm::SM_FILTER_LAYER) f = {u"layer_id = :layer_id", {value}};
  return scan_step(inst, mode, scan, u"vyr_id,layer_id,autolock,lock_type,minx,miny,maxx,maxy", u"layer_locks", f,
                   [&](OraCursor& c) {
                     if (!row) return 0;
                     *row = SM_LAYER_LOCK{};
                     int ind = 0;
                     int32_t rc = c.getInt(1, &ind, &row->connection_id);
                     if (rc == 0) rc = c.getInt(2, &ind, &row->layer_id);
                     const vyr::sm::LockFlags flags{letter(c, 3), letter(c, 4)};
                     int64_t* area[] = {&row->minx, &row->miny, &row->maxx, &row->maxy};
                     bool whole = false;
                     for (int i = 0; i < 4 && rc == 0; ++i) {
                       rc = c.getInt64(5 + i, &ind, area[i]);
                       if (i == 0 && ind == vyr::common::kCursorNull) whole = true;
                     }
                     if (rc != 0) return rc;
                     // A lock of the whole layer reads as the empty area.
                     if (whole) row->minx = row->miny = 2147483647, row->maxx = row->maxy = 0;
                     row->kind = vyr::sm::layer_lock_kind(flags, !whole);
                     return 0;
                   });
}

int OraSharedStateStore::state_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                                          SM_STATE_LOCK* row, SmScanState** scan) {
  ScanFilter f;
  if (filter == vyr::sm::SM_FILTER_STATE) f = {u"state_id = :state_id", {value}};
  return scan_step(inst, mode, scan, u"vyr_id,state_id,autolock,lock_type", u"state_locks", f, [&](OraCursor& c) {
    if (!row) return 0;
    *row = SM_STATE_LOCK{};
    int ind = 0;
    int32_t rc = c.getInt(1, &ind, &row->connection_id);
    if (rc == 0) rc = c.getInt64(2, &ind, &row->state_id);
    const vyr::sm::LockFlags flags{letter(c, 3), letter(c, 4)};
    if (rc == 0) row->kind = int16_t(vyr::sm::state_lock_kind(flags));
    return rc;
  });
}

int OraSharedStateStore::table_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                                          SM_TABLE_LOCK* row, SmScanState** scan) {
  ScanFilter f;
  if (filter == vyr::sm::SM_FILTER_REGISTRATION) f = {u"registration_id = :registration_id", {value}};
  return scan_step(inst, mode, scan, u"vyr_id,registration_id,lock_type", u"table_locks", f, [&](OraCursor& c) {
    if (!row) return 0;
    *row = SM_TABLE_LOCK{};
    int ind = 0;
    int32_t rc = c.getInt(1, &ind, &row->connection_id);
    if (rc == 0) rc = c.getInt(2, &ind, &row->registration_id);
    const vyr::sm::LockFlags flags{'N', letter(c, 3)};
    if (rc == 0) row->kind = int16_t(vyr::sm::table_lock_kind(flags));
    return rc;
  });
}

int OraSharedStateStore::object_locks_scan(DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example,
                                           SM_OBJECT_LOCK* row, SmScanState** scan) {
  // The example's non-zero ids, each bound.
  ScanFilter f;
  if (example) {
    const struct {
      const char16_t* term;
      int32_t value;
    } terms[] = {{u"OBJECT_ID = :object_id", example->object_id},
                 {u"OBJECT_TYPE = :object_type", example->object_type},
                 {u"APPLICATION_ID = :application_id", example->application_id}};
    for (const auto& t : terms)
      if (t.value != 0) {
        if (!f.condition.empty()) f.condition += u" AND ";
        f.condition += t.term;
        f.values.push_back(t.value);
      }
  }
  return scan_step(inst, mode, scan, u"vyr_id,object_id,object_type,application_id,autolock,lock_type",
                   u"object_locks", f, [&](OraCursor& c) {
                     if (!row) return 0;
                     *row = SM_OBJECT_LOCK{};
                     int ind = 0;
                     int32_t rc = c.getInt(1, &ind, &row->connection_id);
                     if (rc == 0) rc = c.getInt(2, &ind, &row->object_id);
                     if (rc == 0) rc = c.getInt(3, &ind, &row->object_type);
                     if (rc == 0) rc = c.getInt(4, &ind, &row->application_id);
                     const vyr::sm::LockFlags flags{letter(c, 5), letter(c, 6)};
                     if (rc == 0) row->kind = int16_t(vyr::sm::object_lock_kind(flags));
                     return rc;
                   });
}

// State id -1 only releases what a call kept; a statement is made per call here, so
// there is nothing to release. Any failure reads as not marked.
int OraSharedStateStore::state_is_marked(DB_INSTANCE* inst, int64_t state_id, int32_t* marked) {
  if (marked) *marked = 0;
  if (state_id == -1) return 0;
  if (!inst || !marked) return QO_INVALID_POINTER;
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr,
                         u"SELECT state_id FROM   " + inst->admin_schema +
                             u".state_locks WHERE  lock_type = 'M' AND state_id = :state_id");
  if (rc == 0) rc = c.setInt64(1, 0, state_id);
  if (rc == 0) rc = c.execute();
  if (rc == 0) *marked = 1;
  return 0;
}

// Shared locks on every listed registration in one call, all or none: the package
// places them in the caller's transaction. An installed lock_util without the list
// procedure is an older one: -1008.
int OraSharedStateStore::table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count,
                                                      const int32_t* ids) {
  if (!inst) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  if (!ids) return QO_INVALID_POINTER;
  const std::u16string package = inst->admin_schema + u".LOCK_UTIL";
  if (db_package_has_subprogram(inst, package.c_str(), u"ADD_TABLE_LOCK_LIST", OCI_PTYPE_PROC) != 0)
    return QO_OPERATION_NOT_AVAILABLE;
  std::vector<int32_t> list(ids, ids + count);
  uint32_t used = uint32_t(count);
  char16_t type[2] = {u'S', 0};
  OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT},
                            {":lock_type", type, 4, SQLT_STR},
                            {":table_id_list", list.data(), 4, SQLT_INT}};
  binds[2].max_array = used;
  binds[2].current = &used;
  const std::u16string block =
      db_package_call_text(inst->admin_schema, u"lock_util", u"add_table_lock_list", u":vyr_id,:lock_type,:table_id_list");
  const std::string message = "Error executing stored procedure " + vyr::core::narrow(inst->admin_schema) +
                              ".lock_util.add_table_lock_list";
  return db_package_run(inst, block, binds, message.c_str());
}

}  // namespace vyr::ora
