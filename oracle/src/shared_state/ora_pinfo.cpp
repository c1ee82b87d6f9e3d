// Process rows of PROCESS_INFORMATION and the connection id, through pinfo_util.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalog/ora_dbms_names.h"
#include "shared_state/ora_package_call.h"
#include "shared_state/ora_scan_state.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// A wide text bound by name: the buffer holds its terminator.
struct WideBind {
  std::u16string text;
  explicit WideBind(std::u16string t) : text(std::move(t)) {}
  int32_t bytes() const { return int32_t((text.size() + 1) * 2); }
};

std::u16string yes_no(int32_t flag) { return flag ? u"Y" : u"N"; }

constexpr const char16_t* kPinfoColumns =
    u"SELECT vyr_id,server_id,start_time,rcount,wcount,opcount,numlocks,fb_partial,fb_count,fb_fcount,fb_kbytes,"
    u"owner,direct_connect,sysname,nodename,xdr_needed FROM   ";

std::u16string pinfo_select(const DB_INSTANCE* inst, const char16_t* condition) {
  std::u16string sql = kPinfoColumns + inst->admin_schema + u".process_information ";
  if (condition) sql += std::u16string(u"WHERE  ") + condition;
  return sql;
}

// 942 is the table missing; anything else the DBMS's failure.
int32_t read_failure(const OraCursor& c, int32_t rc) {
  if (rc == QO_NO_MORE_ROWS) return rc;
  return c.lastError().native == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
}

bool is_yes(const char16_t* t) { return (t[0] == u'Y' || t[0] == u'y') && t[1] == 0; }

void narrow_into(const char16_t* text, char* out, size_t cap) {
  const std::string n = vyr::core::narrow(text);
  std::strncpy(out, n.c_str(), cap - 1);
  out[cap - 1] = 0;
}

// Reads the cursor's current row into the record.
int32_t read_row(OraCursor& c, SM_PINFO* p) {
  *p = SM_PINFO{};
  int ind = 0;
  int32_t i32 = 0;
  int64_t i64 = 0;
  c.getInt(1, &ind, &p->connection_id);
  c.getInt(2, &ind, &p->pid);
  vyr::common::CursorTime t;
  if (c.getDate(3, &ind, &t) == 0 && ind != vyr::common::kCursorNull)
    p->start_time = vyr::common::db_cursor_time_local_seconds(t);  // stored as local time
  int64_t* counters[] = {&p->rcount, &p->wcount, &p->opcount};
  for (int k = 0; k < 3; ++k)
    if (c.getInt64(4 + k, &ind, &i64) == 0 && ind != vyr::common::kCursorNull) *counters[k] = i64;
  if (c.getInt(7, &ind, &i32) == 0 && ind != vyr::common::kCursorNull) p->numlocks = i32;
  int64_t* fb[] = {&p->fb_partial, &p->fb_count, &p->fb_fcount, &p->fb_kbytes};
  for (int k = 0; k < 4; ++k)
    if (c.getInt64(8 + k, &ind, &i64) == 0 && ind != vyr::common::kCursorNull) *fb[k] = i64;
  c.getWString(12, &ind, p->owner, SM_PINFO_OWNER_LEN);
  VYRWCHAR text[SM_PINFO_NAME_LEN] = {};
  if (c.getWString(13, &ind, text, 4) == 0 && ind != vyr::common::kCursorNull) p->direct_connect = is_yes(text);
  text[0] = 0;
  if (c.getWString(14, &ind, text, SM_PINFO_NAME_LEN) == 0 && ind != vyr::common::kCursorNull)
    narrow_into(text, p->sysname, SM_PINFO_NAME_LEN);
  text[0] = 0;
  if (c.getWString(15, &ind, text, SM_PINFO_NAME_LEN) == 0 && ind != vyr::common::kCursorNull)
    narrow_into(text, p->nodename, SM_PINFO_NAME_LEN);
  text[0] = 0;
  if (c.getWString(16, &ind, text, 4) == 0 && ind != vyr::common::kCursorNull) p->xdr = is_yes(text);
  return 0;
}

int32_t find_one(DB_INSTANCE* inst, const char16_t* condition, int32_t id, SM_PINFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr, pinfo_select(inst, condition));
  if (rc == 0) rc = c.setInt(1, 0, id);
  if (rc == 0) rc = c.execute();  // a query's execution fetches its first row
  if (rc == QO_NO_MORE_ROWS) return QO_PROCESS_NOT_FOUND;
  if (rc != 0) return read_failure(c, rc);
  return read_row(c, info);
}

int32_t pinfo_call(DB_INSTANCE* inst, const char16_t* proc, const char16_t* args, std::span<const OraPackageBind> binds) {
  const std::u16string block = db_package_call_text(inst->admin_schema, u"pinfo_util", proc, args);
  const std::string name = vyr::core::narrow(proc);
  return db_package_call(inst, block, binds, "pinfo_util", name.c_str());
}

}  // namespace

bool db_shared_rows_kept(const DB_INSTANCE* inst) {
  return inst && inst->system_tables && inst->admin_tables && !inst->read_only;
}

// Without the engine's tables, or on a read-only database, no package numbers the
// connections: the caller makes the id itself.
int OraSharedStateStore::vyr_id_get(DB_INSTANCE* inst) {
  if (!db_shared_rows_kept(inst)) return QO_FUNCTION_NOT_SUPPORTED;
  int32_t id = 0;
  const OraPackageBind binds[] = {{":vyr_id", &id, 4, SQLT_INT}};
  const std::u16string block =
      db_package_block(inst->admin_schema, u"", u":vyr_id := " + inst->admin_schema + u".pinfo_util.get_vyr_id;");
  const int32_t rc = db_package_call(inst, block, binds, "pinfo_util", "get_vyr_id");
  return rc != 0 ? rc : id;
}

int OraSharedStateStore::pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect,
                                      const char* sysname, const char* nodename, int32_t xdr) {
  if (!inst) return QO_INVALID_POINTER;
  if (!db_shared_rows_kept(inst)) return 0;
  WideBind dc(yes_no(direct_connect)), sys(vyr::core::widen(sysname ? sysname : "")),
      node(vyr::core::widen(nodename ? nodename : "")), x(yes_no(xdr));
  const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT},
                                  {":server_id", &server_id, 4, SQLT_INT},
                                  {":direct_connect", dc.text.data(), dc.bytes(), SQLT_STR},
                                  {":SysName", sys.text.data(), sys.bytes(), SQLT_STR},
                                  {":NodeName", node.text.data(), node.bytes(), SQLT_STR},
                                  {":xdr_needed", x.text.data(), x.bytes(), SQLT_STR}};
  return pinfo_call(inst, u"insert_pinfo", u":vyr_id,:server_id,:direct_connect,:SysName,:NodeName,:xdr_needed",
                    binds);
}

int OraSharedStateStore::pinfo_insert_for_proxy(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id,
                                                int32_t direct_connect, const char* sysname, const char* nodename,
                                                int32_t xdr, int32_t proxy, int32_t parent_vyr_id) {
  if (!inst) return QO_INVALID_POINTER;
  if (!db_shared_rows_kept(inst)) return 0;
  WideBind dc(yes_no(direct_connect)), sys(vyr::core::widen(sysname ? sysname : "")),
      node(vyr::core::widen(nodename ? nodename : "")), x(yes_no(xdr)), px(yes_no(proxy));
  const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT},
                                  {":server_id", &server_id, 4, SQLT_INT},
                                  {":direct_connect", dc.text.data(), dc.bytes(), SQLT_STR},
                                  {":SysName", sys.text.data(), sys.bytes(), SQLT_STR},
                                  {":NodeName", node.text.data(), node.bytes(), SQLT_STR},
                                  {":xdr_needed", x.text.data(), x.bytes(), SQLT_STR},
                                  {":proxy_yn", px.text.data(), px.bytes(), SQLT_STR},
                                  {":parent_vyr_id", &parent_vyr_id, 4, SQLT_INT}};
  return pinfo_call(inst, u"insert_pinfo_for_proxy",
                    u":vyr_id,:server_id,:direct_connect,:SysName,:NodeName,:xdr_needed,:proxy_yn,:parent_vyr_id",
                    binds);
}

int OraSharedStateStore::pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  if (!inst->system_tables || !inst->admin_tables) return 0;
  static const char* const fields[] = {"vyr_id",     "rcount",   "wcount",    "opcount",  "numlocks",
                                       "fb_partial", "fb_count", "fb_fcount", "fb_kbytes"};
  // The columns are 32-bit: the counters go as NUMBERs of their 64-bit values.
  int32_t vyr_id = info->connection_id, numlocks = info->numlocks;
  int64_t rc_ = info->rcount, wc = info->wcount, op = info->opcount, fp = info->fb_partial, fc = info->fb_count,
          ff = info->fb_fcount, fk = info->fb_kbytes;
  const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT},   {":rcount", &rc_, 8, SQLT_INT},
                                  {":wcount", &wc, 8, SQLT_INT},       {":opcount", &op, 8, SQLT_INT},
                                  {":numlocks", &numlocks, 4, SQLT_INT}, {":fb_partial", &fp, 8, SQLT_INT},
                                  {":fb_count", &fc, 8, SQLT_INT},     {":fb_fcount", &ff, 8, SQLT_INT},
                                  {":fb_kbytes", &fk, 8, SQLT_INT}};
  const std::u16string block =
      db_package_record_call_text(inst->admin_schema, u"pinfo_util", u"update_pinfo", u"pinfo", u"pinfo_record_t", fields);
  return db_package_call(inst, block, binds, "pinfo_util", "update_pinfo");
}

int OraSharedStateStore::pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id) {
  if (!inst) return QO_INVALID_POINTER;
  if (!db_shared_rows_kept(inst)) return 0;
  const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT}};
  return pinfo_call(inst, u"delete_pinfo", u":vyr_id", binds);
}

int OraSharedStateStore::pinfo_delete_by_pid(DB_INSTANCE* inst, int32_t id) {
  if (!inst) return QO_INVALID_POINTER;
  if (!db_shared_rows_kept(inst)) return 0;
  const OraPackageBind binds[] = {{":pid", &id, 4, SQLT_INT}};
  return pinfo_call(inst, u"delete_pinfo_by_pid", u":pid", binds);
}

int OraSharedStateStore::pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info) {
  return find_one(inst, u"vyr_id = :id", vyr_id, info);
}

int OraSharedStateStore::pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info) {
  return find_one(inst, u"server_id = :id", server_id, info);
}

int OraSharedStateStore::pinfo_scan(DB_INSTANCE* inst, int32_t mode, SM_PINFO* row, SmScanState** scan) {
  if (!inst || !scan) return QO_INVALID_POINTER;
  int32_t answer = 0;
  if (!db_scan_begin(mode, scan, &answer)) return answer;
  int32_t rc = 0;
  if (mode == 1) {
    rc = (*scan)->cursor.prepare(inst, nullptr, pinfo_select(inst, nullptr));
    if (rc == 0) rc = (*scan)->cursor.execute();  // with the first row
  } else {
    rc = (*scan)->cursor.fetch();
  }
  if (rc != 0) {
    const int32_t out = read_failure((*scan)->cursor, rc);
    db_scan_close(scan);
    return out;
  }
  return row ? read_row((*scan)->cursor, row) : 0;
}

int32_t db_purge_hanging_entries(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!db_shared_rows_kept(inst)) return 0;
  const std::u16string& a = inst->admin_schema;
  const std::u16string block =
      u"DECLARE    pipe_result  INTEGER;    start_token  VARCHAR2(64); BEGIN /* Wendal plsql */    pipe_result := "
      u"DBMS_PIPE.RECEIVE_MESSAGE ('Wendal_StartUpPipe',0);    IF pipe_result = 0 THEN       "
      u"DBMS_PIPE.UNPACK_MESSAGE (start_token);       " +
      a + u".pinfo_util.cleanup (start_token);    END IF;    :sql_code := " + a +
      u".vyr_util.QO_SUCCESS; EXCEPTION     WHEN OTHERS THEN        DBMS_PIPE.RESET_BUFFER;        :sql_code := "
      u"SQLCODE;        :error_string := SQLERRM;  END; ";
  return db_package_run(inst, block, {}, "Error PL/SQL block to clean up hanging entries ");
}

int OraSharedStateStore::has_system_tables(DB_INSTANCE* inst) {
  return inst && inst->system_tables && inst->admin_tables ? 1 : 0;
}

int32_t OraSharedStateStore::current_vyr_id(DB_INSTANCE* inst) { return inst ? db_get_current_vyr_id(inst) : 0; }

void OraSharedStateStore::set_vyr_id(DB_INSTANCE* inst, int32_t id) {
  if (inst) db_set_current_vyr_id(inst, id);
}

}  // namespace vyr::ora
