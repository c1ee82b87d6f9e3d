// The fake back-end: programmable answers and a call log.
#include "fake_backend.h"
#include "fake_internal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <vyr/backend_api.h>
#include <vyr/sm_registration.h>
#include <vyr/sm_locks.h>
#include <vyr/core/memory.h>
#include <cctype>
#include <vyr/shape/coordref.h>
#include <vyr/layer_record.h>
#include <vyr/reginfo.h>
#include <vyr/core/wstring.h>
#include <vyr/archive_record.h>
#include <vyr/core/bitmap.h>
#include <vyr/core/varint.h>

#include <vyr/common/state.h>
#include <vyr/errors.h>
#include <vyr/informix/facts.h>


using namespace fakebe;


namespace fakebe {

// Does the part of an open that does not depend on the call's own arguments: allocate, log,
// answer. The caller builds the log line, while the programmed answer is looked up by the function
// name alone, so a test can fail the call without knowing its arguments. The record is zeroed, so
// a field not set here reads as 0 or null.
int fake_instance_open(const std::string& call, const char* fn, DB_INSTANCE_HOOKS* hooks, const VYRWCHAR* user,
                       DB_INSTANCE** out) {
  // The record is handed out even on failure: the caller reads its extended error and
  // closes it.
  DB_INSTANCE* inst = static_cast<DB_INSTANCE*>(std::calloc(1, sizeof(DB_INSTANCE)));
  *out = inst;
  // Paired with db_common_instance_release in DB_instance_close. It runs before the answer is
  // known, because a record from a failed open is closed as well and its extended error must be
  // usable.
  db_common_instance_state_init(&inst->common);
  // The hooks are copied by value, so later calls read the record's copy and not the caller's
  // struct. registration_by_hook depends on this copy. With null hooks it stays zeroed, and
  // lookups through it then answer that the table is not registered.
  if (hooks) inst->hooks = *hooks;
  MUB_wstrncpy(inst->user, user ? user : u"", 63);
  record(call);
  int rc = result(fn);
  // An open with a warning counts as open, just like a clean one. The opened flag remembers that
  // this record raised "open_instances", so that close lowers the count for the same records only.
  // Two opens of which one fails leave the count at 1, and closing both records brings it back to
  // 0.
  if (rc == 0 || rc == QO_CONNECTED_WITH_WARNING) {
    inst->opened = 1;
    fake_be_set_int("open_instances", num("open_instances", 0) + 1);
  }
  return rc;
}

}  // namespace fakebe

extern "C" {

VYR_EXPORT int DB_instance_open(const char*, const VYRWCHAR* schema, const VYRWCHAR* database,
                                const VYRWCHAR* user, const VYRWCHAR* password,
                                DB_INSTANCE_HOOKS* hooks, int32_t flag, DB_INSTANCE** out, VYR_ERRLOG*) {
  // The names are turned into UTF-8 for the log line. A null name is logged as empty text, and
  // with null hooks the line shows admin=-1, which keeps that case apart from an admin mode of 0.
  // The password is left out of the log.
  char db[512] = {}, server[600] = {}, sch[200] = {};
  MUB_wstrtoUTF8(db, sizeof db, database ? database : u"", -1);
  MUB_wstrtoUTF8(server, sizeof server, hooks ? hooks->server_part : u"", -1);
  MUB_wstrtoUTF8(sch, sizeof sch, schema ? schema : u"", -1);
  int rc = fake_instance_open(std::string("DB_instance_open schema=") + sch + " flag=" + std::to_string(flag) +
                                  " admin=" + std::to_string(hooks ? hooks->admin_mode : -1) + " database=" + db +
                                  " server=" + server + " locale=" + (hooks && hooks->locale ? hooks->locale : ""),
                              "DB_instance_open", hooks, user, out);
  DB_INSTANCE* inst = *out;
  // The password is compared only when a test has set "password" and the open itself answered 0;
  // otherwise whatever was passed is accepted. By now the record is already marked opened, so a
  // mismatch answers -93 with the instance still in the count until DB_instance_close takes it
  // out.
  std::string want = text("password");
  if (rc == 0 && !want.empty()) {
    char got[300] = {};
    MUB_wstrtoUTF8(got, sizeof got, password ? password : u"", -1);
    if (want != got) rc = -93;
    std::memset(got, 0, sizeof got);
  }
  // This answer carries a number with it: "expiry_days" (default 5) goes into dbms_code. Both
  // error fields are therefore written here, and the other answers go through fail_xerr.
  if (rc == -1020) {
    inst->common.xerr.code = rc;
    inst->common.xerr.dbms_code = static_cast<int32_t>(num("expiry_days", 5));
  } else {
    fail_xerr(inst, rc);
  }
  return rc;
}

VYR_EXPORT int DB_instance_init(DB_INSTANCE* inst, DB_SERVER_CONFIG*) {
  return inst_answer("DB_instance_init", inst);
}
// The record is released and freed whatever the programmed answer is, so the pointer is dead after
// this call even when it returns an error. A null instance still gives the answer and touches
// nothing else.
VYR_EXPORT int DB_instance_close(DB_INSTANCE* inst) {
  int rc = answer("DB_instance_close");
  if (!inst) return rc;
  // Only a record whose open succeeded raised the count, so only such a record lowers it. Without
  // this test, closing the record of a failed open would make the count one too low.
  if (inst->opened) fake_be_set_int("open_instances", num("open_instances", 0) - 1);
  db_common_instance_release(inst);
  std::free(inst);
  return rc;
}
VYR_EXPORT int DB_instance_get_release(DB_INSTANCE* inst, RELEASE_RECORD* r) {
  // "release=none": the release table holds no row.
  int rc = result_or("DB_instance_get_release", text("release") == "none" ? QO_RELEASE_TABLE_INVALID : 0);
  record("DB_instance_get_release");
  fail_xerr(inst, rc);
  if (rc) return rc;
  int32_t rel = static_cast<int32_t>(num("release", 103006));
  *r = RELEASE_RECORD{};
  set_wide(r->desc, RELEASE_DESC_LEN, text("release_desc"));
  r->release = rel;
  // A release of -1 is handed out without its parts: major, minor, bugfix and release_low then
  // stay 0 from the clearing above, and only the description and the release number are set.
  if (rel != -1) {
    // The default 103006 splits into major 10 (103006 / 10000), minor 3 (103 % 10) and bugfix 6
    // (103006 % 1000).
    r->major = rel / 10000, r->minor = (rel / 1000) % 10, r->bugfix = rel % 1000;
    r->release_low = static_cast<int32_t>(num("release_low", 93001));
  }
  return 0;
}
VYR_EXPORT int DB_instance_get_real_user(DB_INSTANCE*, VYRWCHAR* user) {
  set_wide(user, 33, text("real_user", "vyr_user"));
  return 0;
}
VYR_EXPORT int DB_instance_get_current_user(DB_INSTANCE*, VYRWCHAR* user) {
  // Falls back to "real_user" and then to "vyr_user". A test that sets only "real_user" therefore
  // moves both names, and one that sets "current_user" as well makes the two differ.
  set_wide(user, 33, text("current_user", text("real_user", "vyr_user")));
  return 0;
}
VYR_EXPORT int DB_instance_get_admin_user(DB_INSTANCE*, VYRWCHAR* user) {
  set_wide(user, 33, text("admin_user", "vyr"));
  return 0;
}
// "admin_names" (a comma list) answers by name when set.
VYR_EXPORT int DB_instance_user_is_vyr_admin(DB_INSTANCE*, const VYRWCHAR* user) {
  std::string names = text("admin_names");
  if (!names.empty() && user) {
    char u[128] = {};
    MUB_wstrtoUTF8(u, sizeof u, user, -1);
    // The commas put around both the list and the name make whole names match. With "anna,bo" the
    // search runs in ",anna,bo,": ",bo," is found and gives 1, while ",ann," is not found and
    // gives 0. The comparison is case-sensitive, and a blank after a comma counts as part of the
    // name.
    return ("," + names + ",").find("," + std::string(u) + ",") != std::string::npos ? 1 : 0;
  }
  // Without a name list, or with a null user, the answer programmed under "admin" holds for
  // whichever user is asked about.
  return result("admin");
}
VYR_EXPORT int DB_instance_get_status(DB_INSTANCE* inst, int32_t* status) {
  // The status is written to the output whatever the answer is, so a caller has to look at rc
  // before using it.
  int rc = inst_answer("DB_instance_get_status", inst);
  *status = static_cast<int32_t>(num("status", 1));
  return rc;
}
VYR_EXPORT int DB_instance_set_status(DB_INSTANCE* inst, int32_t status) {
  int rc = inst_answer("DB_instance_set_status", inst);
  // Written back to the setting that DB_instance_get_status reads, so the two calls agree. A
  // programmed failure leaves the old status in place.
  if (rc == 0) fake_be_set_int("status", status);
  return rc;
}
VYR_EXPORT int DB_instance_get_process_count(DB_INSTANCE* inst, int32_t, int32_t* count) {
  int rc = inst_answer("DB_instance_get_process_count", inst);
  *count = static_cast<int32_t>(num("process_count", 0));
  return rc;
}
VYR_EXPORT int DB_instance_is_read_only(DB_INSTANCE*) { return static_cast<int>(num("read_only_instance")); }
VYR_EXPORT int DB_instance_test_server(DB_INSTANCE* inst) { return inst_answer("DB_instance_test_server", inst); }
VYR_EXPORT int DB_instance_set_property(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* value) {
  record("DB_instance_set_property " + vyr::core::narrow(name ? name : u"") + "=" +
         vyr::core::narrow(value ? value : u""));
  int rc = result("DB_instance_set_property");
  fail_xerr(inst, rc);
  return rc;
}
VYR_EXPORT int DB_instance_update_table_stats(DB_INSTANCE* inst, const VYRWCHAR*) {
  return inst_answer("DB_instance_update_table_stats", inst);
}
VYR_EXPORT int DB_instance_scan(DB_INSTANCE*, int32_t mode, DB_INSTANCE_INFO* row) {
  // The cursor belongs to the thread and not to the instance: two scans on one thread share it,
  // and scans on different threads do not disturb each other.
  static thread_local int32_t next = 0;
  // Mode 1 rewinds and then goes on to return the first row in the same call. Mode 2 is the one in
  // which a programmed failure shows. With "instances" at 2, the calls give inst0 with id 0, inst1
  // with id 1, and then QO_NO_MORE_ROWS until the next rewind.
  if (mode == 1) next = 0;
  if (mode == 2)
    if (int rc = result("DB_instance_scan")) return rc;
  if (next >= num("instances", 0)) return QO_NO_MORE_ROWS;
  std::string name = "inst" + std::to_string(next);
  set_wide(row->name, 66, name);
  set_wide(row->schema, 33, "vyr");
  row->id = next++;
  return 0;
}
VYR_EXPORT int DB_instance_get_current_isolation_level(DB_INSTANCE* inst, int32_t* level) {
  int rc = inst_answer("DB_instance_get_current_isolation_level", inst);
  *level = static_cast<int32_t>(num("isolation", 2));
  return rc;
}
VYR_EXPORT int DB_instance_set_isolation_level(DB_INSTANCE* inst, int32_t level) {
  int rc = inst_answer("DB_instance_set_isolation_level", inst);
  // Kept in the setting that DB_instance_get_current_isolation_level reads, and only on success. A
  // failed change leaves the earlier level, or the default of 2, in force.
  if (rc == 0) fake_be_set_int("isolation", level);
  return rc;
}
VYR_EXPORT int DB_instance_is_isolation_allowed(DB_INSTANCE* inst, int32_t level, int32_t* answer_out) {
  // The permission and the return code are separate. Levels up to 4 are allowed and 5 or more
  // refused, by a fixed rule that no setting changes, while rc says only whether the question
  // itself succeeded.
  int rc = inst_answer("DB_instance_is_isolation_allowed", inst);
  *answer_out = level <= 4 ? 1 : 0;
  return rc;
}
VYR_EXPORT int DB_pinfo_purge_unused(DB_INSTANCE*) { return answer("DB_pinfo_purge_unused"); }

VYR_EXPORT int DB_server_config_read(DB_INSTANCE* inst, int32_t, DB_SERVER_CONFIG* c) {
  // Clearing comes first, so a field that has no line below reads as 0. Fields filled through num
  // can be changed by a test and are looked up afresh at each read; the plain constants are the
  // same for all tests.
  std::memset(c, 0, sizeof *c);
  c->connections = static_cast<int32_t>(num("connections", 999999));
  c->minbufsize = 16384;
  c->maxbufsize = 65536;
  c->minbufobjects = 512;
  c->maxblobsize = static_cast<int32_t>(num("maxblobsize", -1));
  c->blobmem = static_cast<int32_t>(num("blobmem", 1000000));
  c->layerautolocking = static_cast<int32_t>(num("layerautolocking", 0));
  c->int64types = static_cast<int32_t>(num("int64types", 0));
  c->autocommit = 1000;
  c->maxinitialfeats = 10000;
  c->maxdistinct = 512;
  c->streampoolsize = static_cast<int32_t>(num("streampoolsize", 6));
  c->shapeptsbufsize = 400000;
  c->attrbufsize = 50000;
  c->rasterbufsize = 204800;
  c->maxarraysize = 100;
  c->maxarraybytes = 550000;
  c->maxtimediff = static_cast<int32_t>(num("maxtimediff", -1));
  c->status = 1;
  c->statecaching = static_cast<int32_t>(num("statecaching", 1));
  c->stateautolocking = static_cast<int32_t>(num("stateautolocking", 0));
  c->readonly = static_cast<int32_t>(num("readonly", 0));
  c->int64types = static_cast<int32_t>(num("int64types", 0));
  c->defaultprecision = 64;
  // Stamps are read again at every check unless "tlminterval" says otherwise: a test sees
  // another connection's change at once.
  c->tlminterval = static_cast<int32_t>(num("tlminterval", 0));
  c->holdlogpooltables = 1;
  // The capacity is taken from the array itself, so the copy keeps fitting if the field's length
  // changes.
  set_wide(c->temp, static_cast<int32_t>(std::size(c->temp)), text("temp", "/tmp"));
  c->accept_timeout = static_cast<int32_t>(num("accept_timeout", 10));
  c->smallidblock = 16;
  c->errlogmode = 7;
  c->procstats = -1;
  c->maxgridsperfeat = 8000;
  // The programmed answer comes last, after the whole record is filled. A test that makes this
  // call fail therefore still leaves a complete configuration in c.
  return inst_answer("DB_server_config_read", inst);
}
VYR_EXPORT int DB_get_kwxconfig_property(DB_INSTANCE* inst, const VYRWCHAR*, int32_t* value) {
  *value = static_cast<int32_t>(num("kwxconfig_value", 0));
  return inst_answer("DB_get_kwxconfig_property", inst);
}

// ---- DBMS ----

VYR_EXPORT int DB_dbms_shape_attr_name(int32_t* flag, int32_t* count, VYRWCHAR (*names)[33]) {
  *flag = 0;
  *count = static_cast<int32_t>(num("shape_attr_count", 14));
  // Fourteen slots are emptied whatever "shape_attr_count" says, so the caller's array needs at
  // least 14 entries even when a test sets a smaller count. Only the first slot then gets a name.
  for (int i = 0; i < 14; ++i) names[i][0] = 0;
  set_wide(names[0], 33, "points");
  return answer("DB_dbms_shape_attr_name");
}
VYR_EXPORT int DB_dbms_shape_attr_name_resolve(DB_INSTANCE* i, const VYRWCHAR*, const VYRWCHAR* column,
                                               int32_t, VYRWCHAR* out) {
  char col[64] = {};
  MUB_wstrtoUTF8(col, sizeof col, column, -1);
  // The expression is the same for whichever attribute is asked for; only the column varies.
  // Column SHAPE gives st_area(SHAPE). The caller's buffer has to hold 256 characters.
  set_wide(out, 256, std::string("st_area(") + col + ")");
  return inst_answer("DB_dbms_shape_attr_name_resolve", i);
}
// Builds a list in the shape the callers receive it: one array of pointers, and a separate zeroed
// block of 64 characters for each name. No pointer is kept here, so the array and the names all
// belong to the caller. UPPER and LOWER give a count of 2 and three allocations.
static int make_list(int32_t* count, VYRWCHAR*** list, std::initializer_list<const char*> items) {
  *count = static_cast<int32_t>(items.size());
  *list = static_cast<VYRWCHAR**>(std::calloc(items.size(), sizeof(VYRWCHAR*)));
  int k = 0;
  for (const char* it : items) {
    (*list)[k] = static_cast<VYRWCHAR*>(std::calloc(64, sizeof(VYRWCHAR)));
    set_wide((*list)[k++], 64, it);
  }
  return 0;
}
VYR_EXPORT int DB_dbms_get_function_name(int32_t* count, VYRWCHAR*** names) {
  record("DB_dbms_get_function_name");
  return make_list(count, names, {"UPPER", "LOWER"});
}
VYR_EXPORT int DB_dbms_get_reserved_keyword_list(int32_t* count, VYRWCHAR*** names) {
  record("DB_dbms_get_reserved_keyword_list");
  return make_list(count, names, {"SELECT", "FROM", "WHERE"});
}
VYR_EXPORT int DB_dbms_get_qualify_rules(int32_t* rules, VYRWCHAR* text) {
  *rules = 3;
  set_wide(text, 64, ".");
  return answer("DB_dbms_get_qualify_rules");
}
VYR_EXPORT int DB_connection_get_pagination_clause(DB_INSTANCE* i, const VYRWCHAR* query, VYRWCHAR* out,
                                                   int32_t) {
  // The query gets the clause appended unchanged: "SELECT a FROM t" becomes "SELECT a FROM t LIMIT
  // ? OFFSET ?". The suffix adds 17 characters, so what q can hold still fits into the 700 given
  // for the output.
  char q[600] = {};
  MUB_wstrtoUTF8(q, sizeof q, query, -1);
  set_wide(out, 700, std::string(q) + " LIMIT ? OFFSET ?");
  return inst_answer("DB_connection_get_pagination_clause", i);
}
VYR_EXPORT int DB_connection_get_spatial_filter_sql(DB_INSTANCE* i, const VYRWCHAR* column, int32_t,
                                                    int32_t relation, const VYRWCHAR* matrix,
                                                    VYRWCHAR* sql) {
  char c[300] = {}, m[16] = {};
  MUB_wstrtoUTF8(c, sizeof c, column, -1);
  MUB_wstrtoUTF8(m, sizeof m, matrix ? matrix : u"", -1);
  // Only relation 8 puts the matrix into the text. Column shape with relation 8 and matrix
  // T******** gives rel8(shape,T********), and relation 1 gives rel1(shape) even when a matrix is
  // passed. A null matrix counts as empty text.
  set_wide(sql, 400, "rel" + std::to_string(relation) + "(" + c + (relation == 8 ? std::string(",") + m : "") + ")");
  return inst_answer("DB_connection_get_spatial_filter_sql", i);
}
VYR_EXPORT int DB_connection_is_dbms_ver_supported(DB_INSTANCE* i) {
  return inst_answer("DB_connection_is_dbms_ver_supported", i);
}
VYR_EXPORT int DB_connection_is_instance_upgradeable(DB_INSTANCE* i, int32_t* answer_out) {
  *answer_out = static_cast<int32_t>(num("upgradeable", 1));
  return inst_answer("DB_connection_is_instance_upgradeable", i);
}
// Shares the "upgradeable" setting with DB_connection_is_instance_upgradeable, so the two answer
// alike unless a test programs different return codes for them.
VYR_EXPORT int DB_connection_is_kwx_util_upgradeable(DB_INSTANCE* i, int32_t* answer_out) {
  *answer_out = static_cast<int32_t>(num("upgradeable", 1));
  return inst_answer("DB_connection_is_kwx_util_upgradeable", i);
}
VYR_EXPORT int DB_kwx_util_functions_create(DB_INSTANCE* i) { return inst_answer("DB_kwx_util_functions_create", i); }
VYR_EXPORT int DB_kwx_util_functions_exists(DB_INSTANCE* i) { return inst_answer("DB_kwx_util_functions_exists", i); }

// Layer facts of the DBMS played (fake_layers.cpp).
void fake_layer_facts(DB_SERVER_FACTS* f);
// The facts of each DBMS the tests play ("dbms_id"); another id cannot serve the server.
static int fake_server_facts(DB_SERVER_FACTS* f);
// The server asks before every request: the facts are kept while no setting changed.
VYR_EXPORT int DB_dbms_get_server_facts(DB_SERVER_FACTS* f) {
  // One set of facts serves all threads, so reading and rebuilding it happen under this lock. The
  // return code is kept along with the facts, so a refused "dbms_id" goes on being refused without
  // being worked out again.
  static std::mutex lock;
  static uint64_t kept_generation = 0;
  static bool kept_any = false;
  static DB_SERVER_FACTS kept{};
  static int kept_rc = 0;
  // The generation is read before the facts are built. If a setting changes in the meantime, the
  // facts are stored under the older number and the next call builds them again. Reading it
  // afterwards could label old facts with the new number.
  const uint64_t generation = fakebe::settings_generation();
  std::lock_guard<std::mutex> hold(lock);
  // kept_any covers the first call: kept_generation starts at 0, which the settings' own
  // generation could equal before anything has been built.
  if (!kept_any || kept_generation != generation) {
    kept_rc = fake_server_facts(&kept);
    kept_generation = generation;
    kept_any = true;
  }
  *f = kept;
  return kept_rc;
}
static int fake_server_facts(DB_SERVER_FACTS* f) {
  const int32_t id = static_cast<int32_t>(num("dbms_id", 11));
  // Informix leaves early. It passes neither through the switch nor through fake_layer_facts, so a
  // fact added further down does not reach it.
  if (id == VYR_DBMS_INFORMIX) {
    // Informix is played with its back-end's own facts.
    vyr::informix::ifx_server_facts(f);
    // Set after the back-end has filled in its facts, so that the test's setting is the one that
    // stays.
    f->reduced_build = num("reduced_build", 0) != 0;
    return 0;
  }
  *f = DB_SERVER_FACTS{};
  f->dbms_id = id;
  // PostgreSQL alone starts with lower-case names and the other ids with upper-case ones. The
  // switch below may still replace single facts, so these lines have to stay above it.
  const bool lower = id == VYR_DBMS_POSTGRESQL;
  f->registration_name_case = f->raster_name_case = lower ? DB_NAME_CASE_LOWER : DB_NAME_CASE_UPPER;
  f->owner_names_fold = 1;
  f->raster_check_name_case = DB_NAME_CASE_UPPER;
  switch (id) {
    case VYR_DBMS_ORACLE:
      f->execute_reply_after_fill = 1;
      f->logfile_query_envelope = 1;
      f->grid_order_refused_eflags = QO_STORAGE_GEOMETRY_TYPE;
      f->instance_name_upper = 1;
      f->upgrade_checks_dbms_version = 1;
      f->native_rowid_name_fixed = 1;
      f->query_shape_search = 1;
      break;
    case VYR_DBMS_SQLSERVER:
      f->execute_reply_after_fill = 1;
      f->logfile_query_envelope = 1;
      // Two bits are combined here, so a layer that has either of them in its flags is meant by
      // this fact. The Oracle and PostgreSQL cases name the geometry bit alone.
      f->grid_order_refused_eflags = QO_STORAGE_GEOMETRY_TYPE | 0x8000;
      f->server_part = DB_SERVER_PART_OPTIONS;
      f->schema_lock_switch = 1;
      f->admin_by_admin_user_name = 1;
      f->upgrade_checks_dbms_version = 1;
      f->state_id_before_insert = 1;
      f->owner_names_by_dbms_case = 1;
      break;
    case VYR_DBMS_DB2:
    case VYR_DBMS_DB2ZOS:
      f->user_from_session = 1;
      break;
    case VYR_DBMS_POSTGRESQL:
      f->grid_order_refused_eflags = QO_STORAGE_GEOMETRY_TYPE;
      f->server_part = DB_SERVER_PART_HOST;
      break;
    case 10:
      f->owner_name_blank = 1;
      break;
    case VYR_DBMS_UNSUPPORTED_15:
      f->commit_after_last_row = 1;
      // Replaces the upper-case default for registrations only; raster_name_case keeps the value
      // set before the switch.
      f->registration_name_case = DB_NAME_CASE_KEPT;
      break;
    // These ids are accepted and keep the common defaults. They need a case of their own because
    // an id that is not listed falls into the refusal below.
    case 13: case 14: case 16: case 17:
      break;
    // An unlisted id returns here, before the facts shared by all the listed ones are set. A new
    // DBMS therefore needs a case above even if it has nothing special to say.
    default:
      return QO_OPERATION_NOT_AVAILABLE;
  }
  // The ids 10 and 13 to 17 are not in this list and get 0, as does the UNSUPPORTED_15 case. That
  // one does appear in the next pair of facts, so the two lists have to be maintained separately.
  f->caches_all_layers = id == VYR_DBMS_ORACLE || id == VYR_DBMS_SQLSERVER ||
                         id == VYR_DBMS_DB2 || id == VYR_DBMS_POSTGRESQL || id == VYR_DBMS_DB2ZOS;
  f->describes_views_from_dbms = f->registration_sets_rowid_info =
      id == VYR_DBMS_ORACLE || id == VYR_DBMS_SQLSERVER || id == VYR_DBMS_POSTGRESQL || id == VYR_DBMS_UNSUPPORTED_15;
  f->reduced_build = num("reduced_build", 0) != 0;
  fake_layer_facts(f);
  return 0;
}
VYR_EXPORT int DB_dbms_current_time(DB_INSTANCE* inst, int64_t* now) {
  int rc = inst_answer("DB_dbms_current_time", inst);
  *now = num("now", 1700000000);
  return rc;
}

// ---- transactions ----

VYR_EXPORT int DB_trans_def_start(DB_INSTANCE* i) { return inst_answer("DB_trans_def_start", i); }
VYR_EXPORT int DB_trans_def_commit(DB_INSTANCE* i) { return inst_answer("DB_trans_def_commit", i); }
VYR_EXPORT int DB_trans_updt_rollback(DB_INSTANCE* i) { return inst_answer("DB_trans_updt_rollback", i); }
VYR_EXPORT int DB_trans_updt_start(DB_INSTANCE* i) { return inst_answer("DB_trans_updt_start", i); }
VYR_EXPORT int DB_trans_updt_commit(DB_INSTANCE* i) { return inst_answer("DB_trans_updt_commit", i); }
VYR_EXPORT int DB_trans_user_start(DB_INSTANCE* i) { return inst_answer("DB_trans_user_start", i); }
VYR_EXPORT int DB_trans_user_commit(DB_INSTANCE* i) { return inst_answer("DB_trans_user_commit", i); }
VYR_EXPORT int DB_trans_user_rollback(DB_INSTANCE* i) { return inst_answer("DB_trans_user_rollback", i); }
VYR_EXPORT int DB_trans_set_autocommit(DB_INSTANCE* i, int32_t interval) {
  int rc = answer("DB_trans_set_autocommit");
  // The interval is stored only on success, under the key that DB_trans_get_autocommit reads with
  // a default of 1000. After a programmed failure the getter goes on reporting the old interval.
  if (rc == 0) fake_be_set_int("autocommit", interval);
  (void)i;
  return rc;
}
VYR_EXPORT int DB_trans_get_autocommit(DB_INSTANCE*, int32_t* interval) {
  int rc = answer("DB_trans_get_autocommit");
  *interval = static_cast<int32_t>(num("autocommit", 1000));
  return rc;
}

// ---- connection ----

VYR_EXPORT int DB_connection_get_properties(DB_INSTANCE* i, int32_t* bits) {
  *bits = static_cast<int32_t>(num("connection_properties", 0));
  return inst_answer("DB_connection_get_properties", i);
}
VYR_EXPORT int DB_connection_switch_to_proxy_session(DB_INSTANCE* i, const VYRWCHAR*, const VYRWCHAR*,
                                                     int32_t, VYRWCHAR**, const VYRWCHAR*) {
  return inst_answer("DB_connection_switch_to_proxy_session", i);
}
VYR_EXPORT int DB_connection_restore_primary_session(DB_INSTANCE* i) {
  return inst_answer("DB_connection_restore_primary_session", i);
}
VYR_EXPORT int DB_connection_acquire(DB_INSTANCE* i) { return inst_answer("DB_connection_acquire", i); }
VYR_EXPORT int DB_connection_release(DB_INSTANCE* i) { return inst_answer("DB_connection_release", i); }
VYR_EXPORT int DB_connection_get_pagination_support(DB_INSTANCE* i, int32_t* value) {
  *value = static_cast<int32_t>(num("pagination", 1));
  return inst_answer("DB_connection_get_pagination_support", i);
}
VYR_EXPORT int DB_connection_set_inline_cad(DB_INSTANCE* i, int32_t) {
  return inst_answer("DB_connection_set_inline_cad", i);
}
VYR_EXPORT int DB_connection_disable_schema_cache(DB_INSTANCE* i) {
  return inst_answer("DB_connection_disable_schema_cache", i);
}
// Any value of "terminate_priv" other than 0 is reported as 2, so setting it to 1 also gives 2.
// Unset means 0.
VYR_EXPORT int DB_connection_user_has_terminate_priv(DB_INSTANCE* i, const VYRWCHAR*, int32_t* rights) {
  *rights = static_cast<int32_t>(num("terminate_priv", 0)) ? 2 : 0;
  return inst_answer("DB_connection_user_has_terminate_priv", i);
}
VYR_EXPORT int DB_connection_terminate_process(DB_INSTANCE* i, int32_t, int32_t) {
  return inst_answer("DB_connection_terminate_process", i);
}

// ---- log files and streams ----

VYR_EXPORT int DB_log_init(DB_INSTANCE* i) { return inst_answer("DB_log_init", i); }
VYR_EXPORT int DB_log_end(DB_INSTANCE* i) { return inst_answer("DB_log_end", i); }
VYR_EXPORT int DB_log_close(DB_INSTANCE* i, int32_t) { return inst_answer("DB_log_close", i); }

VYR_EXPORT int DB_stream_init(DB_STREAM** out, DB_INSTANCE*, const DB_STREAM_CALLER* caller,
                              const DB_STREAM_OPTIONS*) {
  *out = nullptr;
  // A missing caller or a missing name is logged as empty text after the function name. The output
  // pointer is already null here, so on a programmed failure the caller does not see a stale
  // stream.
  record(std::string("DB_stream_init ") + (caller && caller->name ? caller->name : ""));
  int rc = result("DB_stream_init");
  if (rc != 0) return rc;
  *out = static_cast<DB_STREAM*>(std::calloc(1, sizeof(DB_STREAM)));
  return *out ? 0 : -12;
}
VYR_EXPORT int DB_stream_close(DB_STREAM*, int32_t free_state, int32_t free_all) {
  record("DB_stream_close " + std::to_string(free_state) + " " + std::to_string(free_all));
  return result("DB_stream_close");
}
VYR_EXPORT int DB_stream_free(DB_STREAM*) { return answer("DB_stream_free"); }
// The stream's layer grew to the extent "layer_extent" ("minx,miny,maxx,maxy") of the
// layer "layer_id"; without it nothing grew (-1).
VYR_EXPORT int DB_layer_update_extent(DB_STREAM*, QO_LAYER* layer) {
  // The log entry comes before the test for "layer_extent", so a call that finds nothing grown is
  // still visible in the log. In that case the layer record is left as the caller passed it.
  record("DB_layer_update_extent");
  std::string e = text("layer_extent");
  if (e.empty()) return QO_FAILURE;
  // The whole record is cleared, so anything the caller had in it is lost and only the id and the
  // extent carry a value afterwards.
  std::memset(layer, 0, sizeof *layer);
  layer->layer_id = static_cast<int32_t>(num("layer_id", 1));
  // Values missing at the end stay 0 from the clearing above: "0,0,10" sets minx, miny and maxx
  // and leaves maxy at 0.
  std::sscanf(e.c_str(), "%lf,%lf,%lf,%lf", &layer->minx, &layer->miny, &layer->maxx, &layer->maxy);
  return 0;
}
VYR_EXPORT int DB_sp_layers_def_update_extent(DB_INSTANCE* i, int32_t layer_id, const double envelope[4],
                                              const double[4]) {
  char line[160];
  // The %g format keeps six significant digits, so 1234567.5 is logged as 1.23457e+06. A test that
  // compares log lines has to expect the shortened form. The second envelope passed in is not
  // logged.
  std::snprintf(line, sizeof line, "DB_sp_layers_def_update_extent %d %g %g %g %g", layer_id, envelope[0],
                envelope[1], envelope[2], envelope[3]);
  record(line);
  int rc = result("DB_sp_layers_def_update_extent");
  fail_xerr(i, rc);
  return rc;
}
VYR_EXPORT int DB_cache_all_layers(DB_INSTANCE* i) { return inst_answer("DB_cache_all_layers", i); }
// "registrations" of them, with ids from 1; "DB_registration_scan" fails the first read.
VYR_EXPORT int DB_registration_scan(DB_INSTANCE* i, int32_t start, DB_REGINFO* out) {
  record("DB_registration_scan " + std::to_string(start));
  static thread_local int32_t next = 0;
  // The answer is looked at before the rewind below. A programmed failure thus returns without
  // moving the cursor and without touching the output, even when start is set.
  if (int rc = result("DB_registration_scan")) {
    fail_xerr(i, rc);
    return rc;
  }
  // A nonzero start rewinds and reads the first row in the same call. With "registrations" at 2
  // the ids are 1 and 2, then QO_NO_MORE_ROWS. The cursor is kept per thread, not per instance.
  if (start) next = 0;
  if (next >= num("registrations", 0)) return QO_NO_MORE_ROWS;
  std::memset(out, 0, sizeof *out);
  out->registration_id = ++next;
  return 0;
}
VYR_EXPORT int DB_stream_flush_buffered_inserts(DB_STREAM*) {
  return answer("DB_stream_flush_buffered_inserts");
}

// Names split at their dots; registrations answer "not registered" unless a test sets an id.
VYR_EXPORT int DB_table_parse_name(DB_INSTANCE*, const VYRWCHAR* name, VYRWCHAR* database,
                                   VYRWCHAR* owner, VYRWCHAR* table) {
  record("DB_table_parse_name");
  // n counts the dots seen so far and is also the index of the part being filled. "own.tab" ends
  // with n at 1: parts[1] is the table, parts[0] the owner, and the database stays empty. "tab"
  // alone ends with n at 0.
  std::u16string parts[3];
  int n = 0;
  for (const VYRWCHAR* p = name; p && *p; ++p) {
    if (*p == u'.') {
      // A third dot would move the index past the three parts, so the name is refused here. None
      // of the outputs has been written at that point.
      if (++n > 2) return QO_INVALID_NAME;
      continue;
    }
    parts[n] += *p;
  }
  const std::u16string& t = parts[n];
  // When a part is missing the expression gives an empty string. The result is a temporary in both
  // cases, and binding it to a const reference keeps it alive until the function ends.
  const std::u16string& o = n >= 1 ? parts[n - 1] : std::u16string();
  const std::u16string& d = n == 2 ? parts[0] : std::u16string();
  // Copies at most cap - 1 characters and then writes the closing zero, so a name that is too long
  // is cut silently and no error is reported. The cap has to be the true length of the caller's
  // buffer.
  auto put = [](VYRWCHAR* out, const std::u16string& v, size_t cap) {
    size_t len = std::min(v.size(), cap - 1);
    std::copy_n(v.data(), len, out);
    out[len] = 0;
  };
  put(database, d, DB_REGINFO_NAME_LEN);
  put(owner, o, DB_REGINFO_NAME_LEN);
  put(table, t, DB_REGINFO_TABLE_LEN);
  return 0;
}

// ---- layers and registrations of the lock requests ----

// One layer "layer_id" (default 1) with "layer_privileges" (default 30), its first grid
// size "layer_gsize1" (default 0: no grid index) and a coordinate reference of origin
// -1000, -1000 and 100 units; "DB_layer_get_info_by_table_name"
// fails the lookup.
VYR_EXPORT int DB_layer_get_info_by_table_name(DB_INSTANCE* inst, DB_STREAM*, const VYRWCHAR* table,
                                               const VYRWCHAR* column, const VYRWCHAR*, QO_LAYER** out) {
  char t[400] = {}, c[80] = {};
  MUB_wstrtoUTF8(t, sizeof t, table ? table : u"", -1);
  MUB_wstrtoUTF8(c, sizeof c, column ? column : u"", -1);
  record(std::string("DB_layer_get_info_by_table_name ") + t + " " + c);
  *out = nullptr;
  // The output pointer was set to null above, so after a failed lookup the caller holds no layer
  // from an earlier call.
  int rc = result("DB_layer_get_info_by_table_name");
  if (rc != 0) {
    fail_xerr(inst, rc);
    return rc;
  }
  // The caller gets a pointer to this one record per thread and must not free it. The next lookup
  // on the same thread clears and refills it, so a caller that needs two layers at once has to
  // copy the first.
  static thread_local QO_LAYER layer;
  // Owns the coordinate reference for the thread's layer. It is created once at the thread's first
  // successful lookup and freed when the thread ends. Keeping it outside the layer record is what
  // lets that record be cleared with memset without losing the pointer.
  struct Ref {
    KxCoordRef* ref = nullptr;
    Ref() {
      KxCoordRefCreate(&ref);
      KxCoordRefSetOriginsUnits(ref, -1000, -1000, 100, 0, 1, 0, 1);
    }
    ~Ref() { KxCoordRefFree(ref); }
  };
  static thread_local Ref holder;
  KxCoordRef* ref = holder.ref;
  // This wipes the coordref pointer too, which is why it is put back near the end from the holder.
  std::memset(&layer, 0, sizeof layer);
  layer.layer_id = static_cast<int32_t>(num("layer_id", 1));
  layer.privileges = static_cast<int32_t>(num("layer_privileges", 30));
  layer.eflags = static_cast<int32_t>(num("layer_eflags", 0));
  layer.minimum_id = num("layer_minimum_id", 1);
  layer.cdate = static_cast<int32_t>(num("layer_cdate", 0));
  layer.gsize1 = static_cast<double>(num("layer_gsize1", 0));
  // The names come from the settings and not from the table and column asked for. Every successful
  // lookup therefore describes the same layer, and the names are empty when a test sets none.
  set_wide(layer.owner, QO_LAYER_NAME_LEN, text("layer_owner"));
  set_wide(layer.table_name, QO_LAYER_TABLE_LEN, text("layer_table"));
  set_wide(layer.spatial_column, QO_LAYER_NAME_LEN, text("layer_column"));
  layer.coordref = ref;
  *out = &layer;
  return 0;
}

// "table_privileges" (default 30).
VYR_EXPORT int DB_registration_get_permissions(DB_INSTANCE* inst, const DB_REGINFO*, int32_t* bits) {
  *bits = static_cast<int32_t>(num("table_privileges", 30));
  return inst_answer("DB_registration_get_permissions", inst);
}

}  // extern "C"

// ---- registrations ----
// Registrations written through the registry writers are kept by id and found by the
// shared-state store (fake_shared_state.cpp); "permissions" is the privilege mask every table grants (30).
namespace {

int fake_inst_result(const char* fn, DB_INSTANCE* inst) { return inst_answer(fn, inst); }
}  // namespace

extern "C" {

VYR_EXPORT int DB_check_identifier(DB_INSTANCE*, const VYRWCHAR* name) {
  record("DB_check_identifier");
  if (!name || !name[0]) return -322;
  // A character of 128 or more is replaced by 0, which isalnum rejects. This also keeps the
  // argument within the range isalnum accepts. ROADS_2 passes, while A.B fails at the dot and a
  // null or empty name was refused above. A leading digit is allowed.
  for (const VYRWCHAR* p = name; *p; ++p)
    if (!(std::isalnum(static_cast<int>(*p < 128 ? *p : 0)) || *p == u'_')) return -322;
  return 0;
}
VYR_EXPORT int DB_table_get_permissions(DB_INSTANCE* i, const VYRWCHAR*, const VYRWCHAR*, int32_t* mask) {
  *mask = static_cast<int32_t>(num("permissions", 30));
  return fake_inst_result("DB_table_get_permissions", i);
}
VYR_EXPORT int DB_is_mv_view(DB_INSTANCE* i, const VYRWCHAR*, VYRWCHAR* table) {
  set_wide(table, DB_REGINFO_TABLE_LEN, text("mv_view_of"));
  return fake_inst_result("DB_is_mv_view", i);
}
VYR_EXPORT int DB_registration_verify_table(DB_INSTANCE* i, DB_REGINFO*) {
  return fake_inst_result("DB_registration_verify_table", i);
}
VYR_EXPORT int DB_registration_set_rowid_info(DB_INSTANCE* i, DB_REGINFO*, int32_t) {
  return fake_inst_result("DB_registration_set_rowid_info", i);
}
VYR_EXPORT int DB_registration_list_get_permissions(DB_INSTANCE* i, DB_REGINFO* list, int32_t count) {
  // Only entries marked -1 are filled in; a mask that is already known, including 0, is kept. This
  // happens before the answer is fetched, so the list is completed even if the call then fails.
  for (int32_t k = 0; k < count; ++k)
    if (list[k].permissions == -1) list[k].permissions = static_cast<int32_t>(num("permissions", 30));
  return fake_inst_result("DB_registration_list_get_permissions", i);
}
VYR_EXPORT int DB_sp_registry_def_insert(DB_INSTANCE* i, const DB_REGINFO* r) {
  int rc = fake_inst_result("DB_sp_registry_def_insert", i);
  // The registration is stored only if the call succeeded, as a rejected insert would leave no
  // row. It is a copy of the whole record under its id, and an id already present is overwritten.
  if (rc == 0) {
    // The registry is also read by the shared-state store, so each change to it here is made while
    // holding this mutex.
    std::lock_guard<std::recursive_mutex> lock(registry_mutex());
    registry()[r->registration_id] = *r;
  }
  return rc;
}
VYR_EXPORT int DB_sp_registry_def_update(DB_INSTANCE* i, const DB_REGINFO* r) {
  int rc = fake_inst_result("DB_sp_registry_def_update", i);
  if (rc == 0) {
    std::lock_guard<std::recursive_mutex> lock(registry_mutex());
    // The whole record replaces the stored one, so a caller that wants to change one field has to
    // start from a full registration. An id that is not there yet is added rather than refused.
    registry()[r->registration_id] = *r;
  }
  return rc;
}
VYR_EXPORT int DB_sp_registry_def_delete(DB_INSTANCE* i, int32_t id) {
  int rc = fake_inst_result("DB_sp_registry_def_delete", i);
  if (rc == 0) {
    std::lock_guard<std::recursive_mutex> lock(registry_mutex());
    // Removing an id that is not stored does nothing, and the call still answers 0.
    registry().erase(id);
  }
  return rc;
}
VYR_EXPORT int DB_registered_table_add_rowid_column(DB_INSTANCE* i, DB_REGINFO*, int64_t* max_rowid) {
  // "max_rowid_unreported": a back-end whose add leaves the largest id unsaid.
  if (!num("max_rowid_unreported", 0)) *max_rowid = num("max_rowid", 0);
  // With "max_rowid_unreported" set, the output still holds whatever the caller put there before
  // the call. Otherwise it is "max_rowid", also when the answer is an error.
  return fake_inst_result("DB_registered_table_add_rowid_column", i);
}
VYR_EXPORT int DB_registered_table_get_max_rowid(DB_INSTANCE* i, const DB_REGINFO*, int64_t* max_rowid) {
  *max_rowid = num("max_rowid", 0);
  return fake_inst_result("DB_registered_table_get_max_rowid", i);
}
VYR_EXPORT int DB_registered_table_multiversion(DB_INSTANCE* i, DB_REGINFO*, int32_t on, int32_t allow_unique) {
  // Allowing unique indexes adds a log line of its own ahead of the usual one. The usual line
  // keeps the same form in both cases, so a test can look for either.
  if (allow_unique) record("DB_registered_table_multiversion allows unique indexes");
  record(std::string("DB_registered_table_multiversion ") + (on ? "1" : "0"));
  // Turning on and turning off have separate settings, the second with "_off" at its end, so a
  // test can let a table be made multiversioned and fail only the way back.
  int rc = static_cast<int>(num(on ? "DB_registered_table_multiversion" : "DB_registered_table_multiversion_off", 0));
  fail_xerr(i, rc);
  return rc;
}
VYR_EXPORT int DB_registered_table_has_delta_rows(DB_INSTANCE* i, const DB_REGINFO*, int32_t* has_rows) {
  *has_rows = static_cast<int32_t>(num("delta_rows", 0));
  return fake_inst_result("DB_registered_table_has_delta_rows", i);
}
VYR_EXPORT int DB_registered_table_truncate(DB_INSTANCE* i, const DB_REGINFO*) {
  return fake_inst_result("DB_registered_table_truncate", i);
}
// "locator_ids" lists the table's locators: "4,9".
VYR_EXPORT int DB_registered_table_get_locator(DB_INSTANCE* i, const DB_REGINFO*, int32_t** ids, int32_t* count) {
  *ids = nullptr;
  *count = 0;
  if (int rc = fake_inst_result("DB_registered_table_get_locator", i)) return rc;
  std::vector<int32_t> found;
  std::string all = text("locator_ids");
  // For "4,9" the first pass finds the comma at 1, reads 4 (strtol stops at the comma) and moves
  // to 2. The second finds no comma, reads 9 and jumps to the end. A trailing comma adds no
  // further entry, because the position is then already at the end.
  for (size_t pos = 0; pos < all.size();) {
    size_t end = all.find(',', pos);
    found.push_back(static_cast<int32_t>(std::strtol(all.c_str() + pos, nullptr, 10)));
    pos = end == std::string::npos ? all.size() : end + 1;
  }
  // No locators is a success with a null list and a count of 0, set at the top. Otherwise the list
  // is one malloc block that passes to the caller.
  if (found.empty()) return 0;
  *ids = static_cast<int32_t*>(std::malloc(found.size() * sizeof(int32_t)));
  std::memcpy(*ids, found.data(), found.size() * sizeof(int32_t));
  *count = static_cast<int32_t>(found.size());
  return 0;
}
VYR_EXPORT int DB_registered_table_delete_locator(DB_INSTANCE* i, const DB_REGINFO*, int32_t id, int32_t* last) {
  *last = static_cast<int32_t>(num("locator_last", 0));  // no locator left on the table
  record("DB_registered_table_delete_locator " + std::to_string(id));
  int rc = result("DB_registered_table_delete_locator");
  fail_xerr(i, rc);
  return rc;
}
VYR_EXPORT int DB_sp_vyrlocators_def_delete(DB_INSTANCE* i, int32_t id, int32_t** registration_ids, int32_t* count) {
  *registration_ids = nullptr;
  *count = 0;
  record("DB_sp_vyrlocators_def_delete " + std::to_string(id));
  int rc = result("DB_sp_vyrlocators_def_delete");
  fail_xerr(i, rc);
  if (rc == 0) {  // the caller frees the list
    *registration_ids = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
    **registration_ids = 1;
    *count = 1;
  }
  return rc;
}
VYR_EXPORT int DB_sp_metadata_def_delete_by_where(DB_INSTANCE* i, const DB_REGINFO*, const VYRWCHAR*) {
  return fake_inst_result("DB_sp_metadata_def_delete_by_where", i);
}
}  // extern "C"
namespace {
// The registration as the server hands it to the back-end.
int registration_by_hook(DB_INSTANCE* i, int32_t id, DB_REGINFO* out) {
  const DB_INSTANCE_HOOKS& h = i->hooks;
  // Without a hook the answer is the same as for an unknown registration, so callers need no
  // separate case for a connection that was opened without hooks.
  return h.registration_by_id_hook ? h.registration_by_id_hook(h.server_context, id, out) : QO_TABLE_NOREGISTERED;
}
}  // namespace
extern "C" {
// With "view_name_in_registry" set, the view's make and drop write the registry's view
// name themselves, as a back-end that keeps it there does: the drop reads the
// registration through the server's by-id hook and writes it without the name; the make
// reads it through the hook too (as its trigger texts name the side tables), then writes
// it with the name and stamps the registry through the store. A set
// "registry_stamp_at_view_make" becomes the stamp the connection finds when it reads the
// stamps during the make: the registry moved since its last read.
VYR_EXPORT int DB_registered_table_create_imv_view(DB_INSTANCE* i, DB_REGINFO* r) {
  int rc = fake_inst_result("DB_registered_table_create_imv_view", i);
  if (rc != 0 || !num("view_name_in_registry", 0)) return rc;
  // Set before the hook below is called, so that the reading it triggers already meets the moved
  // stamp. After the hook it would come too late for that.
  if (has("registry_stamp_at_view_make")) fake_be_set("stamp", text("registry_stamp_at_view_make").c_str());
  DB_REGINFO stored{};
  // Only the outcome of this read matters here. What is written next is the caller's record r,
  // with the view name in it, and not the copy just read.
  if ((rc = registration_by_hook(i, r->registration_id, &stored)) != 0) return rc;
  if ((rc = DB_sp_registry_def_update(i, r)) != 0) return rc;
  int64_t now = 0;
  // The stamp is touched after the registration has been written, so whoever notices the new stamp
  // and reads again finds the view name. The time handed back is not used.
  return shared_state_store().table_touch(i, SM_STAMP_REGISTRY, &now);
}
VYR_EXPORT int DB_registered_table_delete_imv_view(DB_INSTANCE* i, DB_REGINFO* r) {
  int rc = fake_inst_result("DB_registered_table_delete_imv_view", i);
  if (rc != 0 || !num("view_name_in_registry", 0)) return rc;
  DB_REGINFO stored{};
  // A registration the hook cannot find leaves nothing to rewrite, and the drop still answers 0.
  if (registration_by_hook(i, r->registration_id, &stored) == 0) {
    // The name is cleared in the copy read through the hook, so the caller's r keeps its view name
    // after the drop.
    stored.imv_view_name[0] = 0;
    DB_sp_registry_def_update(i, &stored);
  }
  return 0;
}
// "registered_columns" names the columns of every registered table: "a,b,c".
VYR_EXPORT int DB_registered_columns_get_list(DB_INSTANCE* i, const VYRWCHAR*, DB_COLUMN_REGINFO** list,
                                              int16_t* count) {
  *list = nullptr;
  *count = 0;
  if (int rc = fake_inst_result("DB_registered_columns_get_list", i)) return rc;
  std::vector<std::string> names;
  std::string all = text("registered_columns");
  for (size_t pos = 0; pos < all.size();) {
    size_t end = all.find(',', pos);
    names.push_back(all.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = end == std::string::npos ? all.size() : end + 1;
  }
  // Without any names in "registered_columns" the table counts as having no registered columns,
  // and the answer is -220 rather than an empty list.
  if (names.empty()) return -220;
  // All columns share one zeroed block that passes to the caller, so fields not set in the loop
  // are 0.
  auto* cols = static_cast<DB_COLUMN_REGINFO*>(std::calloc(names.size(), sizeof(DB_COLUMN_REGINFO)));
  for (size_t k = 0; k < names.size(); ++k) {
    set_wide(cols[k].column_name, DB_COLREG_COLUMN_LEN, names[k]);
    cols[k].vyr_type = 2;
    // The size grows with the position, so "a,b,c" get 10, 11 and 12. A test can see from it
    // whether columns were mixed up on the way.
    cols[k].column_size = static_cast<int32_t>(10 + k);
  }
  *list = cols;
  *count = static_cast<int16_t>(names.size());
  return 0;
}
VYR_EXPORT int DB_registered_column_metadata_update(DB_INSTANCE* i, const DB_REGINFO*, const DB_COLUMN_REGINFO*) {
  return fake_inst_result("DB_registered_column_metadata_update", i);
}

VYR_EXPORT int DB_row_lock_table_create(DB_INSTANCE* i, const DB_REGINFO*, void*, void*) {
  return fake_inst_result("DB_row_lock_table_create", i);
}
VYR_EXPORT int DB_row_lock_table_drop(DB_INSTANCE* i, const DB_REGINFO*) {
  return fake_inst_result("DB_row_lock_table_drop", i);
}
VYR_EXPORT int DB_row_lock_table_truncate(DB_INSTANCE* i, const DB_REGINFO*) {
  return fake_inst_result("DB_row_lock_table_truncate", i);
}
VYR_EXPORT int DB_table_make_name(const VYRWCHAR*, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out) {
  // The result is owner, a dot and the table; the database is ignored. Neither name may be null.
  // There is no length argument, so the caller's buffer needs room for both names plus two
  // characters, the dot and the closing zero.
  std::u16string s = std::u16string(owner) + u"." + table;
  std::copy(s.begin(), s.end(), out);
  out[s.size()] = 0;
  return 0;
}
VYR_EXPORT void DB_database_get_current(DB_INSTANCE*, VYRWCHAR* out) {
  set_wide(out, DB_REGINFO_NAME_LEN, text("database", ""));
}
VYR_EXPORT int DB_instance_lock(DB_INSTANCE* i) { return fake_inst_result("DB_instance_lock", i); }


// ---- catalogue writers, lists and single version of the registration spine ----

static int inst_line(DB_INSTANCE* i, const char* fn, const std::string& args) {
  record(std::string(fn) + " " + args);
  int rc = result(fn);
  fail_xerr(i, rc);
  return rc;
}
// Layers are only logged and answered, here and in the update and delete that follow. They are not
// kept in the way registrations are, so a later lookup does not see what was inserted.
VYR_EXPORT int DB_sp_layers_def_insert(DB_INSTANCE* i, QO_LAYER* l) {
  return inst_line(i, "DB_sp_layers_def_insert", vyr::core::narrow(l->owner) + "." + vyr::core::narrow(l->table_name) + " " + vyr::core::narrow(l->spatial_column));
}
VYR_EXPORT int DB_sp_layers_def_update(DB_INSTANCE* i, QO_LAYER* l) {
  return inst_line(i, "DB_sp_layers_def_update", vyr::core::narrow(l->owner) + "." + vyr::core::narrow(l->table_name) + " eflags " + std::to_string(l->eflags));
}
VYR_EXPORT int DB_sp_layers_def_delete(DB_INSTANCE* i, int32_t id) {
  return inst_line(i, "DB_sp_layers_def_delete", std::to_string(id));
}
VYR_EXPORT int DB_sp_layers_def_change_table_name(DB_INSTANCE* i, int32_t id, const VYRWCHAR* name) {
  return inst_line(i, "DB_sp_layers_def_change_table_name", std::to_string(id) + " " + vyr::core::narrow(name));
}
// "new_state_id", "new_lineage" and "state_time" are what the state procedures hand out.
static int state_out(DB_INSTANCE* i, const char* fn, const DB_STATE_INFO* s, int64_t* id, int64_t* lineage,
                     int64_t* when) {
  // The three outputs are filled in after the answer is known but regardless of it. Callers must
  // test rc first. Without settings they receive id 0, lineage 1 and time 100.
  int rc = inst_line(i, fn, vyr::core::narrow(s->owner));
  *id = num("new_state_id", 0);
  *lineage = num("new_lineage", 1);
  *when = num("state_time", 100);
  return rc;
}
VYR_EXPORT int DB_sp_states_def_insert(DB_INSTANCE* i, const DB_STATE_INFO* s, int64_t* id, int64_t* lineage,
                                       int64_t* when) {
  return state_out(i, "DB_sp_states_def_insert", s, id, lineage, when);
}
VYR_EXPORT int DB_sp_states_new_edit(DB_INSTANCE* i, const DB_STATE_INFO* s, int64_t* id, int64_t* lineage,
                                     int64_t* when) {
  return state_out(i, "DB_sp_states_new_edit", s, id, lineage, when);
}
VYR_EXPORT int DB_sp_states_def_update(DB_INSTANCE* i, const DB_STATE_INFO* s, int64_t* when) {
  *when = num("state_time", 100);
  return inst_line(i, "DB_sp_states_def_update", vyr::core::narrow(s->owner));
}
// The locks of the states removed go with them, as the DBMS deletes them.
VYR_EXPORT int DB_sp_states_def_delete(DB_INSTANCE* i, const int64_t* ids, int32_t count) {
  int rc = inst_line(i, "DB_sp_states_def_delete", std::to_string(count));
  // Dropped only on success: after a failed delete the states still exist, and so must their
  // locks.
  if (rc == 0) state_locks_drop(ids, count);
  return rc;
}
VYR_EXPORT int DB_sp_states_def_trim_lineage(DB_INSTANCE* i, const int64_t* ids, int32_t count, int64_t, int64_t) {
  int rc = inst_line(i, "DB_sp_states_def_trim_lineage", std::to_string(count));
  // Trimming a lineage removes the listed states just as a delete does, so their locks go too.
  if (rc == 0) state_locks_drop(ids, count);
  return rc;
}
VYR_EXPORT int DB_sp_del_mvtables_mod_base_save(DB_INSTANCE* i, const int32_t*, int32_t count, int64_t, int64_t) {
  return inst_line(i, "DB_sp_del_mvtables_mod_base_save", std::to_string(count));
}
VYR_EXPORT int DB_sp_versions_def_insert(DB_INSTANCE* i, const DB_VERSION_INFO* v, int32_t unique_name, VYRWCHAR*,
                                         int32_t) {
  return inst_line(i, "DB_sp_versions_def_insert", vyr::core::narrow(v->owner) + " " + vyr::core::narrow(v->parent_owner) +
                                                       " unique=" + std::to_string(unique_name));
}
VYR_EXPORT int DB_sp_versions_def_update(DB_INSTANCE* i, const DB_VERSION_INFO* v) {
  return inst_line(i, "DB_sp_versions_def_update", vyr::core::narrow(v->owner));
}
VYR_EXPORT int DB_sp_versions_def_delete(DB_INSTANCE* i, const VYRWCHAR* owner, const VYRWCHAR* name) {
  return inst_line(i, "DB_sp_versions_def_delete", vyr::core::narrow(owner) + " " + vyr::core::narrow(name));
}
VYR_EXPORT int DB_sp_versions_def_change_state(DB_INSTANCE* i, const DB_VERSION_INFO* v, int64_t state, int32_t) {
  return inst_line(i, "DB_sp_versions_def_change_state", vyr::core::narrow(v->owner) + " " + std::to_string(state));
}
VYR_EXPORT int DB_sp_versions_def_rename(DB_INSTANCE* i, const VYRWCHAR* owner, const VYRWCHAR*, const VYRWCHAR*) {
  return inst_line(i, "DB_sp_versions_def_rename", vyr::core::narrow(owner));
}
VYR_EXPORT int DB_sp_registry_def_change_table_name(DB_INSTANCE* i, int32_t id, const VYRWCHAR* name) {
  int rc = inst_line(i, "DB_sp_registry_def_change_table_name", std::to_string(id) + " " + vyr::core::narrow(name));
  std::lock_guard<std::recursive_mutex> lock(registry_mutex());
  if (rc == 0)
    if (auto it = registry().find(id); it != registry().end()) std::u16string(name).copy(it->second.table_name, 159);
  return rc;
}
VYR_EXPORT int DB_sp_rastercolumn_def_insert(DB_INSTANCE* i, const QO_RASTERCOLUMN* c) {
  return inst_line(i, "DB_sp_rastercolumn_def_insert",
                   vyr::core::narrow(c->owner) + "." + vyr::core::narrow(c->table_name) + " " + vyr::core::narrow(c->column_name));
}
VYR_EXPORT int DB_sp_rastercolumn_def_update(DB_INSTANCE* i, const QO_RASTERCOLUMN* c) {
  return inst_line(i, "DB_sp_rastercolumn_def_update", vyr::core::narrow(c->column_name));
}
VYR_EXPORT int DB_sp_rastercolumn_def_delete(DB_INSTANCE* i, int32_t id) {
  return inst_line(i, "DB_sp_rastercolumn_def_delete", std::to_string(id));
}
VYR_EXPORT int DB_sp_rastercolumn_def_rename(DB_INSTANCE* i, int32_t id, const VYRWCHAR* name) {
  return inst_line(i, "DB_sp_rastercolumn_def_rename", std::to_string(id) + " " + vyr::core::narrow(name));
}

// "state_<id>" = lineage/ancestor/ancestor...: the state's lineage and its ancestors, root first.
VYR_EXPORT int DB_state_get_by_id(DB_INSTANCE* i, int64_t id, int32_t with_lineage, DB_STATE_INFO* out) {
  // Cleared before the answer is looked at, so a failed read leaves an empty record with a null
  // lineage list instead of an old one.
  std::memset(out, 0, sizeof *out);
  int rc = inst_line(i, "DB_state_get_by_id", std::to_string(id));
  if (rc != 0) return rc;
  // "state_owner_<id>" and "state_closed_<id>" set one state apart from the others.
  set_wide(out->owner, DB_STATE_OWNER_LEN,
           text("state_owner_" + std::to_string(id),
                text("state_owner", text("current_user", text("real_user", "vyr_user")))));
  // The value for the single state wins over "state_closed", which holds for all states, and
  // without either it is 0. The owner above is found in the same way, falling back further to the
  // current user and the real user.
  out->closing_time = num("state_closed_" + std::to_string(id), num("state_closed", 0));
  auto rows = items("state_" + std::to_string(id));
  // A state without a setting of its own gets lineage 1 and no ancestors, so a state is never
  // reported as missing here. To play a missing state, a test programs the answer of the function.
  std::vector<int64_t> v = rows.empty() ? std::vector<int64_t>{1} : rows[0];
  out->state_id = id;
  out->lineage_name = v[0];
  // Returns with a null list and a count of 0, both left by the clearing, when the caller did not
  // ask for the lineage or when there is only the lineage name.
  if (!with_lineage || v.size() < 2) return 0;
  // Four bytes in front are reserved for the length, and then 10 for each number. The lineage name
  // in v[0] is not encoded, so its 10 bytes remain spare.
  std::vector<uint8_t> buf(4 + 10 * v.size());
  uint8_t* p = buf.data() + 4;
  for (size_t k = 1; k < v.size(); ++k) p = MUB_encode_varINT64(v[k], p, buf.data() + buf.size());
  // Written last because the length is known only once the ids are encoded. It counts the bytes of
  // the ids alone, without the four bytes it stands in itself.
  MUB_encode_varLONG(static_cast<int32_t>(p - buf.data() - 4), buf.data(), buf.data() + 4);
  // The block is as large as the working buffer, not just the used part, so a reader has to go by
  // the stored length or by lineage_count. It is allocated with malloc and passes to the caller.
  out->lineage_list = static_cast<uint8_t*>(std::malloc(buf.size()));
  std::memcpy(out->lineage_list, buf.data(), buf.size());
  out->lineage_count = static_cast<int32_t>(v.size() - 1);
  return 0;
}
// "modified_<state>" = registration ids changed in that state.
VYR_EXPORT int DB_state_list_get_modified_mvtables(DB_INSTANCE* i, const VYRWCHAR*, const VYRWCHAR* states,
                                                   const VYRWCHAR*, MUB_BITMAP* bitmap) {
  std::string list = vyr::core::narrow(states);
  int rc = inst_line(i, "DB_state_list_get_modified_mvtables", list);
  // Runs only when the call succeeded. For states "5,7" it reads "modified_5" and "modified_7" and
  // sets a bit for each registration id, so an id changed in both states appears once. The bitmap
  // is added to and not cleared, so the caller must pass an empty one to get these states alone.
  for (size_t pos = 0; rc == 0 && pos < list.size();) {
    size_t end = list.find(',', pos);
    std::string id = list.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    for (auto& reg : items("modified_" + id))
      for (int64_t r : reg) MUB_Bitmap_Set(bitmap, r, 1);
    pos = end == std::string::npos ? list.size() : end + 1;
  }
  return rc;
}
// "dependent_tables" = names the back-end finds for any registration.
VYR_EXPORT int DB_registration_get_dependent_tables(DB_INSTANCE* i, const DB_REGINFO*, const VYRWCHAR* table,
                                                    VYRWCHAR*** names, int32_t* count) {
  *names = nullptr;
  *count = 0;
  int rc = inst_line(i, "DB_registration_get_dependent_tables", vyr::core::narrow(table));
  std::string all = text("dependent_tables");
  std::vector<std::string> v;
  for (size_t pos = 0; pos < all.size();) {
    size_t end = all.find(',', pos);
    v.push_back(all.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = end == std::string::npos ? all.size() : end + 1;
  }
  if (v.empty()) return rc;
  *names = static_cast<VYRWCHAR**>(std::calloc(v.size(), sizeof(VYRWCHAR*)));
  // The count is raised as the names are stored and serves as the next free index, which relies on
  // it being 0 at the start. Each name is an allocation of its own besides the array.
  for (auto& n : v) {
    VYRWCHAR w[200] = {};
    set_wide(w, 200, n);
    (*names)[(*count)++] = MUB_wstrdup(w);
  }
  return rc;
}
VYR_EXPORT int DB_registered_table_make_single_version(DB_INSTANCE* i, const DB_REGINFO*, int64_t state,
                                                       int64_t lineage) {
  return inst_line(i, "DB_registered_table_make_single_version", std::to_string(state) + " " + std::to_string(lineage));
}
VYR_EXPORT int DB_version_parse_name(DB_INSTANCE* i, const VYRWCHAR* name, VYRWCHAR* owner, VYRWCHAR* version) {
  std::string n = vyr::core::narrow(name);
  // The split is at the last dot, so "a.b.c" has owner "a.b" and version "c". Without a dot the
  // current user is the owner. By default the owner is turned to lower case and the version name
  // is left alone: "Anna.Edit" gives "anna" and "Edit".
  size_t dot = n.rfind('.');
  std::string o = dot == std::string::npos ? text("current_user", text("real_user", "vyr_user")) : n.substr(0, dot);
  std::string v = dot == std::string::npos ? n : n.substr(dot + 1);
  // "version_owner_keeps_case": the owner as written, as a DBMS that ignores case may keep it.
  if (!num("version_owner_keeps_case", 0))
    for (char& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The limits leave room for the closing zero, so a name as long as the buffer is already too
  // long. The outputs stay untouched. The call is logged here by hand because the inst_line at the
  // end is not reached.
  if (v.empty() || v.size() >= DB_VERSION_NAME_LEN || o.size() >= DB_VERSION_OWNER_LEN) {
    record("DB_version_parse_name " + n);
    return QO_INVALID_VERSION_NAME;
  }
  set_wide(owner, DB_VERSION_OWNER_LEN, o);
  set_wide(version, DB_VERSION_NAME_LEN, v);
  return inst_line(i, "DB_version_parse_name", n);
}
// "version_state" is the state of every version (DEFAULT's: "default_state" when only that is set).
VYR_EXPORT int DB_version_get_by_name(DB_INSTANCE* i, const VYRWCHAR* owner, const VYRWCHAR* name,
                                      DB_VERSION_INFO* out) {
  std::memset(out, 0, sizeof *out);
  const std::string want = vyr::core::narrow(owner) + "." + vyr::core::narrow(name);
  // A programmed failure ends the call with a cleared record. It comes before the "versions" list,
  // so it also hits versions that the list contains.
  if (int rc = inst_line(i, "DB_version_get_by_name", want)) return rc;
  // The administrator's DEFAULT is in the shared DEFAULT state unless "version_state" says.
  const bool shared_default = vyr::core::narrow(name) == "DEFAULT" && !has("version_state") && has("default_state");
  out->state_id = shared_default ? num("default_state", 0) : num("version_state", 3);
  // "versions" = owner.name/id,...: when set, only these versions exist.
  std::string all = text("versions");
  if (all.empty()) {
    // "version_status" and "version_id" describe every version.
    set_wide(out->owner, DB_VERSION_OWNER_LEN, vyr::core::narrow(owner));
    set_wide(out->name, DB_VERSION_NAME_LEN, vyr::core::narrow(name));
    out->status = static_cast<uint32_t>(num("version_status", 0));
    out->version_id = static_cast<int32_t>(num("version_id", 0));
    return 0;
  }
  // The comparison is exact and case-sensitive. With "vyr.DEFAULT/1,anna.edit/4" the name
  // anna.edit is matched by the second entry and gets version id 4.
  for (size_t pos = 0; pos < all.size();) {
    size_t end = all.find(',', pos);
    std::string item = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    size_t slash = item.find('/');
    if (item.substr(0, slash) == want) {
      // Without a slash in the entry the whole entry is compared above, and slash + 1 wraps round
      // to 0 here. The number is then read from the start of the name, which gives 0 for
      // anna.edit.
      out->version_id = static_cast<int32_t>(std::strtol(item.c_str() + slash + 1, nullptr, 10));
      out->status = static_cast<uint32_t>(num("version_status", 0));
      set_wide(out->owner, DB_VERSION_OWNER_LEN, vyr::core::narrow(owner));
      set_wide(out->name, DB_VERSION_NAME_LEN, vyr::core::narrow(name));
      return 0;
    }
    pos = end == std::string::npos ? all.size() : end + 1;
  }
  // The answer fetched at the top was 0, so no error has been placed in the instance yet. A
  // version that is not listed has to set it here, or the caller would get a code without its
  // extended error.
  fail_xerr(i, QO_VERSION_NOEXIST);
  return QO_VERSION_NOEXIST;
}
VYR_EXPORT int DB_registered_column_metadata_create(DB_INSTANCE* i, const DB_REGINFO*, const DB_COLUMN_DEF*,
                                                    int16_t count) {
  return inst_line(i, "DB_registered_column_metadata_create", std::to_string(count));
}
VYR_EXPORT int DB_registered_column_metadata_alter(DB_INSTANCE* i, const DB_REGINFO* r, const DB_COLUMN_REGINFO* c) {
  return inst_line(i, "DB_registered_column_metadata_alter", vyr::core::narrow(r->table_name) + " " + vyr::core::narrow(c->column_name));
}
VYR_EXPORT int DB_registered_column_metadata_view(DB_INSTANCE* i, const VYRWCHAR* view, const DB_COLUMN_REGINFO* c,
                                                  int16_t count) {
  std::string cols;
  for (int16_t k = 0; k < count; ++k) cols += " " + vyr::core::narrow(c[k].column_name) + "/" + std::to_string(c[k].object_flags);
  return inst_line(i, "DB_registered_column_metadata_view", vyr::core::narrow(view) + cols);
}


// "described_columns" = "a,b": every table and view describes as these strings.
static int describe(DB_INSTANCE* i, const char* fn, const VYRWCHAR* table, int16_t* count, DB_COLUMN_DEF** out) {
  *count = 0;
  *out = nullptr;
  int rc = inst_line(i, fn, vyr::core::narrow(table));
  if (rc != 0) return rc;
  std::string all = text("described_columns");
  std::vector<std::string> v;
  for (size_t pos = 0; pos < all.size();) {
    size_t end = all.find(',', pos);
    v.push_back(all.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = end == std::string::npos ? all.size() : end + 1;
  }
  // A table with no columns set describes successfully with a count of 0 and a null list. Callers
  // have to cope with the null before reading columns.
  if (v.empty()) return 0;
  *out = static_cast<DB_COLUMN_DEF*>(std::calloc(v.size(), sizeof(DB_COLUMN_DEF)));
  for (auto& n : v) {
    // The count doubles as the index of the next column, so it is right at each step. The columns
    // lie in one zeroed block that passes to the caller.
    DB_COLUMN_DEF& d = (*out)[(*count)++];
    // "name:type" gives a column of that type.
    size_t colon = n.find(':');
    set_wide(d.name, DB_COLUMN_NAME_LEN, n.substr(0, colon));
    // "id:1" gives column id with type 1, and plain "id" gets type 5. Size and nullability are the
    // same for all columns.
    d.type = colon == std::string::npos ? 5 : std::atoi(n.c_str() + colon + 1);
    d.size = 20;
    d.nullable = 1;
  }
  return 0;
}
VYR_EXPORT int DB_table_describe(DB_INSTANCE* i, const VYRWCHAR* table, const DB_REGINFO*, int16_t* count,
                                 DB_COLUMN_DEF** out) {
  return describe(i, "DB_table_describe", table, count, out);
}
VYR_EXPORT int DB_table_describe_from_dbms(DB_INSTANCE* i, const VYRWCHAR* table, const DB_REGINFO*, int16_t* count,
                                           DB_COLUMN_DEF** out) {
  return describe(i, "DB_table_describe_from_dbms", table, count, out);
}
// Parts from the right: column, table, owner, database.
static int column_parse(const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table,
                        VYRWCHAR* column) {
  std::vector<std::string> parts;
  std::string t = vyr::core::narrow(text);
  // The part is stored before the test for the end, so an empty text still gives one empty part
  // and "t." gives "t" and an empty column.
  for (size_t pos = 0;;) {
    size_t dot = t.find('.', pos);
    parts.push_back(t.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos));
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  if (parts.size() > 4) return QO_INVALID_NAME;
  // Empty parts are put in front until there are four, which makes the fixed indexes below valid.
  // "t.c" becomes two empty parts, t and c, so table and column are set while database and owner
  // are empty. Five parts were refused above with no output written.
  parts.insert(parts.begin(), 4 - parts.size(), std::string());
  set_wide(database, DB_REGINFO_NAME_LEN, parts[0]);
  set_wide(owner, DB_REGINFO_NAME_LEN, parts[1]);
  set_wide(table, DB_REGINFO_TABLE_LEN, parts[2]);
  set_wide(column, DB_REGINFO_TABLE_LEN, parts[3]);
  return 0;
}
VYR_EXPORT int DB_column_parse_name(DB_INSTANCE*, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                                    VYRWCHAR* table, VYRWCHAR* column) {
  return column_parse(text, database, owner, table, column);
}
// Parses exactly as DB_column_parse_name does. In both, an owner missing from the text stays empty
// and is not replaced by the current user.
VYR_EXPORT int DB_column_parse_name_no_user(DB_INSTANCE*, const VYRWCHAR* text, VYRWCHAR* database,
                                            VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column) {
  return column_parse(text, database, owner, table, column);
}

}  // extern "C"

// ---- versions, states and row locks of the lock requests ----
// "versions": "owner.name/id,..."; other versions answer -126. "row_locking" 1 lets
// registrations keep row locks (else -1008). "row_locks": "id/user,..." are the locks
// held. "state_owner" (default the current user) and "state_closed" describe every state.
namespace {

std::string ids_text(int64_t count, const int64_t* ids) {
  std::string s;
  // Each id brings its own leading blank, so the text can be appended directly to a log line:
  // state 5 with ids 12 and 13 reads "5 12 13". No ids give empty text.
  for (int64_t i = 0; i < count; ++i) s += " " + std::to_string(ids[i]);
  return s;
}

// The held row locks, of one user or of all.
int row_locks_of(const std::string& user, int32_t* count, int64_t** ids, VYRWCHAR*** users) {
  *count = 0;
  *ids = nullptr;
  *users = nullptr;
  std::vector<std::pair<int64_t, std::string>> rows;
  std::string all = text("row_locks");
  for (size_t pos = 0; pos < all.size();) {
    size_t end = all.find(',', pos);
    std::string item = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    size_t slash = item.find('/');
    std::string who = slash == std::string::npos ? "" : item.substr(slash + 1);
    // An empty user selects all locks. With "12/anna,13/bo", asking for anna gives 12 alone. An
    // entry without a slash has no user and is therefore found only when all locks are asked for.
    // The number is read up to the slash.
    if (user.empty() || who == user) rows.emplace_back(std::strtoll(item.c_str(), nullptr, 10), who);
    pos = end == std::string::npos ? all.size() : end + 1;
  }
  if (rows.empty()) return 0;
  *ids = static_cast<int64_t*>(std::calloc(rows.size(), sizeof(int64_t)));
  *users = static_cast<VYRWCHAR**>(std::calloc(rows.size(), sizeof(VYRWCHAR*)));
  // The ids, the array of names and each single name are separate zeroed allocations, and all of
  // them pass to the caller. When no lock matches, nothing is allocated and both pointers stay
  // null.
  for (size_t i = 0; i < rows.size(); ++i) {
    (*ids)[i] = rows[i].first;
    (*users)[i] = static_cast<VYRWCHAR*>(std::calloc(33, sizeof(VYRWCHAR)));
    set_wide((*users)[i], 33, rows[i].second);
  }
  *count = static_cast<int32_t>(rows.size());
  return 0;
}

}  // namespace

extern "C" {

VYR_EXPORT int DB_row_lock_is_enable(const DB_REGINFO*, int32_t* code) {
  // The verdict is in *code, while the function itself returns 0 in either case. A caller that
  // checks the return value alone would take row locking to be available.
  record("DB_row_lock_is_enable");
  *code = num("row_locking", 0) ? 0 : QO_OPERATION_NOT_AVAILABLE;
  return 0;
}
VYR_EXPORT int DB_row_lock_init(DB_STREAM*, const DB_REGINFO*, int32_t, int32_t, int32_t batch, int32_t flags) {
  char line[80];
  // The flags are logged in hexadecimal and before the batch size, which is the reverse of the
  // argument order. Flags 16 with batch 100 read "0x10 100".
  std::snprintf(line, sizeof line, "DB_row_lock_init 0x%x %d", flags, batch);
  record(line);
  return result("DB_row_lock_init");
}
VYR_EXPORT int DB_row_lock_add(DB_STREAM*, int64_t count, const int64_t* ids, int64_t state_id, int64_t* failed_id) {
  record("DB_row_lock_add " + std::to_string(state_id) + ids_text(count, ids));
  // Adding and removing locks do not write "row_locks", so what the two lookups list remains what
  // the test has set. The failing id is reported only together with an error and is 0 on success.
  int rc = result("DB_row_lock_add");
  *failed_id = rc != 0 ? num("row_lock_failed_id", 0) : 0;
  return rc;
}
VYR_EXPORT int DB_row_lock_remove_by_ids(DB_STREAM*, int64_t count, const int64_t* ids, int64_t state_id) {
  record("DB_row_lock_remove_by_ids " + std::to_string(state_id) + ids_text(count, ids));
  return result("DB_row_lock_remove_by_ids");
}
VYR_EXPORT int DB_row_lock_get_by_user(DB_STREAM*, const VYRWCHAR* user, int32_t* count, int64_t** ids,
                                       VYRWCHAR*** users) {
  record("DB_row_lock_get_by_user " + vyr::core::narrow(user));
  if (int rc = result("DB_row_lock_get_by_user")) return rc;
  return row_locks_of(vyr::core::narrow(user), count, ids, users);
}
VYR_EXPORT int DB_row_lock_get_where(DB_STREAM*, const VYRWCHAR* where, int32_t* count, int64_t** ids,
                                     VYRWCHAR*** users) {
  // The condition is logged but not evaluated: the empty user below returns all the locks held. A
  // test of the condition therefore has to look at the log line and not at the rows.
  record("DB_row_lock_get_where " + vyr::core::narrow(where));
  if (int rc = result("DB_row_lock_get_where")) return rc;
  return row_locks_of("", count, ids, users);
}

}  // extern "C"
