// The administrator's state-tree tools: diagnosis and repair of the versioning catalogue
// (versions, states, lineages and modification rows of states that are gone) and of
// each multiversioned table's adds and deletes tables against the state tree.
#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "catalog/pg_systab_util.h"
#include "connection/pg_instance.h"
#include "connection/pg_text.h"
#include "instance/pg_state_tree_tools.h"
#include "shared_state/pg_id_generators.h"
#include "statement/pg_names.h"
#include "statement/pg_trans.h"
#include "registry/pg_registration.h"
#include "instance/pg_sm_store.h"
#include "versioning/pg_delta_sql.h"
#include "versioning/pg_side_values.h"
#include "versioning/pg_versioning_util.h"
#include "vyr/backend_api.h"
#include "vyr/common/extended_error_report.h"
#include "vyr/common/repair_table_list.h"
#include "vyr/common/state_parentage.h"
#include "vyr/common/state_tree_metadata_run.h"
#include "vyr/common/state_tree_selector.h"
#include "vyr/common/state_tree_diagnosis.h"
#include "vyr/common/state_tree_examined_states.h"
#include "vyr/common/state_tree_lost_deletes.h"
#include "vyr/common/state_tree_report.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::pg {
namespace {

using Row = std::array<int64_t, 3>;

constexpr int32_t kSharedTableLock = 1, kExclusiveTableLock = 2;
constexpr int32_t kRowIdType = 2, kToolIdBlock = 400;

// What the substitute hooks answer from: the instance being examined, the registrations
// of the table being cleaned (as it is and as its adds table) and the block of row ids
// last taken. One tool run at a time per thread.
struct ToolHookState {
  DB_INSTANCE* inst = nullptr;
  std::array<DB_REGINFO, 3> regs{};
  int32_t reg_count = 0;
  std::u16string generator;  // get-ids function of the table being cleaned
  int64_t current = 0, next = 0;
  int32_t left = 0;
};
thread_local ToolHookState tool_hooks;
StateTreeToolPoint tool_point = nullptr;

int32_t S_tool_registration_by_id(void*, int64_t registration_id, DB_REGINFO* out) {
  if (!out) return QO_INVALID_PARAM_VALUE;
  for (int32_t i = 0; i < tool_hooks.reg_count; ++i)
    if (tool_hooks.regs[size_t(i)].registration_id == registration_id) {
      *out = tool_hooks.regs[size_t(i)];
      return 0;
    }
  return QO_TABLE_NOREGISTERED;
}

// "[[database.]owner.]table"; without an owner any cached owner matches.
int32_t S_tool_registration_by_name(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (!table || !out) return QO_INVALID_PARAM_VALUE;
  std::u16string name = table, owner;
  size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) {
    owner = name.substr(0, dot);
    name = name.substr(dot + 1);
    size_t first = owner.rfind(u'.');
    if (first != std::u16string::npos) owner = owner.substr(first + 1);
  }
  for (int32_t i = 0; i < tool_hooks.reg_count; ++i) {
    const DB_REGINFO& r = tool_hooks.regs[size_t(i)];
    if (core::wequal_nocase(name, r.table_name) && (owner.empty() || core::wequal_nocase(owner, r.owner))) {
      *out = r;
      return 0;
    }
  }
  return QO_TABLE_NOREGISTERED;
}

// The tools keep no column definitions: every table reads its own from the catalogue.
int32_t S_tool_column_defs(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  if (out) *out = nullptr;
  if (count) *count = 0;
  return QO_TABLE_NOREGISTERED;
}
void S_tool_column_defs_release(int16_t, DB_COLUMN_REGINFO*) {}
void S_tool_forget_modified_tables(void*) {}

// The row-id hook: take 0 reads the id last handed out; otherwise the next id of the
// block, a new block of 400 from the cleaned table's generator when it is used up.
int64_t S_tool_next_row_id(void*, int32_t layer_id, int32_t take, DB_INSTANCE* instance) {
  ToolHookState& s = tool_hooks;
  if (!take) return s.current;
  if (s.left > 0) {
    --s.left;
    return s.current = s.next++;
  }
  DB_INSTANCE* inst = instance ? instance : s.inst;
  int32_t base = 0, got = 0;
  int rc = inst && !s.generator.empty()
               ? db_generator_get_range_int(inst, kRowIdType, s.generator.c_str(), kToolIdBlock, &base, &got)
               : QO_DB_IO_ERROR;
  if (rc != 0 || got < 1) {
    if (inst) log_print(inst, 0, "No sequence exists for layer %d.\n", layer_id);
    return QO_DB_IO_ERROR;
  }
  s.left = got - 1;
  s.next = int64_t(base) + 1;
  return s.current = base;
}

// The registration as it is and a copy for its adds table ("a<id>", not multiversioned),
// so that the side-table code, which names a table and not a registration, finds one.
void S_tool_enter_registration(const DB_REGINFO& r) {
  ToolHookState& s = tool_hooks;
  s.reg_count = 0;
  s.regs[0] = r;
  DB_REGINFO adds = r;
  std::u16string name = u"a" + core::utf8_to_utf16(std::to_string(r.registration_id));
  core::wcopy(adds.table_name, DB_REGINFO_TABLE_LEN - 1, name.c_str());
  adds.object_flags &= ~DB_REG_MULTIVERSION;
  s.regs[1] = adds;
  s.reg_count = 2;
  VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
  s.generator = db_make_get_ids_procedure_name(r.owner, r.registration_id, fn) == 0 ? std::u16string(fn) : u"";
  s.left = 0;
}

// The instance's configuration and hooks as the caller had them, back on every way out:
// the tools read 64-bit ids whatever the configuration says, and fill the hook slots the
// caller left empty with their substitutes, only for the call.
class ToolFrame {
 public:
  explicit ToolFrame(DB_INSTANCE* inst)
      : inst_(inst), hooks_(inst->common.hooks), int64types_(inst->cfg_int64types), state_(tool_hooks) {
    inst_->cfg_int64types = 1;
    tool_hooks = ToolHookState{};
    tool_hooks.inst = inst;
    DB_INSTANCE_HOOKS& h = inst_->common.hooks;
    if (!h.server_context) h.server_context = &tool_hooks;
    if (!h.registration_by_name_hook) h.registration_by_name_hook = S_tool_registration_by_name;
    if (!h.registration_by_id_hook) h.registration_by_id_hook = S_tool_registration_by_id;
    if (!h.column_defs_hook) h.column_defs_hook = S_tool_column_defs;
    if (!h.column_defs_release) h.column_defs_release = S_tool_column_defs_release;
    if (!h.modified_tables_forget_hook) h.modified_tables_forget_hook = S_tool_forget_modified_tables;
    if (!h.layer_id_range_get) h.layer_id_range_get = S_tool_next_row_id;
  }
  ~ToolFrame() {
    inst_->common.hooks = hooks_;
    inst_->cfg_int64types = int64types_;
    tool_hooks = state_;
  }
  ToolFrame(const ToolFrame&) = delete;
  ToolFrame& operator=(const ToolFrame&) = delete;

 private:
  DB_INSTANCE* inst_;
  DB_INSTANCE_HOOKS hooks_;
  int32_t int64types_;
  ToolHookState state_;
};

using Report = vyr::common::StateTreeReport;

std::string num(int64_t v) { return std::to_string(v); }

// The tools run for the administrator only: the connected (or real) user must be the
// admin schema's owner, which is "vyr" on this DBMS.
bool tool_user_is_admin(DB_INSTANCE* inst) {
  VYRWCHAR user[PG_USER_LEN + 1] = {};
  core::wcopy(user, PG_USER_LEN, inst->user_name);
  if (!user[0]) DB_instance_get_real_user(inst, user);
  return user[0] && core::wequal_nocase(user, u"vyr");
}

// Rows of up to three 64-bit columns.
int S_fetch_id_columns(DB_INSTANCE* inst, const DeltaSql& sql, int columns, std::vector<Row>* out) {
  out->clear();
  return db_delta_select_rows(inst, sql, columns, [&](const int64_t* v) {
    Row r{0, 0, 0};
    for (int c = 0; c < columns; ++c) r[size_t(c)] = v[c];
    out->push_back(r);
  });
}

// A change of the catalogue or of a table's delta rows; commit modes 1 and 3 commit at
// once, 2 leaves the change to a later commit of the same run.
int S_execute_sql(DB_INSTANCE* inst, const DeltaSql& sql, int commit_mode, const char* what, FILE* file,
                  int32_t* rows) {
  *rows = 0;
  int rc = db_delta_exec(inst, sql, rows);
  if (rc == 0 && (commit_mode == 1 || commit_mode == 3)) rc = db_trans_commit(inst);
  if (rc != 0) {
    db_trans_rollback(inst);
    log_print(inst, 0, "S_execute_sql (\"%s\") Execute error (%d).\n%s\n", sql.text.c_str(), rc, what);
    if (file) std::fprintf(file, "S_execute_sql (\"%s\") Execute Immediate error (%d).\n%s\n", sql.text.c_str(), rc, what);
    vyr::common::db_print_extended_error(inst, file);
  }
  return rc;
}


// ---- metadata ----

// The catalogue's statements and reads for the shared metadata pass; the admin schema's
// owner is "vyr" on this DBMS, matched exactly.
vyr::common::StateTreeMetadataFace metadata_face(DB_INSTANCE* inst, FILE* file) {
  const std::u16string versions = from_utf8(db_systab_name(inst, "vyr_versions")),
                       states = from_utf8(db_systab_name(inst, "vyr_states")),
                       lineages = from_utf8(db_systab_name(inst, "vyr_state_lineages")),
                       modified = from_utf8(db_systab_name(inst, "vyr_mvtables_modified"));
  auto not_a_state = [&](const char16_t* column) {
    return std::u16string(column) + u" NOT IN   (SELECT state_id FROM " + states + u")";
  };
  vyr::common::StateTreeMetadataFace f;
  f.versions_of_missing_states = u"SELECT version_id,state_id FROM   " + versions + u" WHERE  " + not_a_state(u"state_id");
  f.states_with_invalid_parents =
      u"SELECT state_id,parent_state_id FROM   " + states + u" WHERE  " + not_a_state(u"parent_state_id");
  f.lineages_of_missing_states =
      u"SELECT lineage_id,lineage_name FROM   " + lineages + u" WHERE  " + not_a_state(u"lineage_id");
  f.modified_of_missing_states =
      u"SELECT state_id,registration_id FROM   " + modified + u" WHERE  " + not_a_state(u"state_id");
  f.delete_lineages = u"DELETE FROM " + lineages + u" WHERE  " + not_a_state(u"lineage_id");
  f.delete_modified = u"DELETE FROM " + modified + u" WHERE  " + not_a_state(u"state_id");
  f.fetch_pairs = [inst](const std::u16string& text, std::vector<vyr::common::StateTreeIdPair>* out) {
    DeltaSql sql;
    sql << db_utf8(text);
    out->clear();
    return db_delta_select_rows(inst, sql, 2, [&](const int64_t* v) { out->push_back({v[0], v[1]}); });
  };
  f.remove = [inst, file](const std::u16string& text, const char* context, int64_t* removed) {
    DeltaSql sql;
    sql << db_utf8(text);
    int32_t n = 0;
    const int rc = S_execute_sql(inst, sql, 1, context, file, &n);
    *removed = n;
    return rc;
  };
  f.registration_by_id = [inst](int32_t id, DB_REGINFO* out) { return db_registry_get_by_id(inst, id, out); };
  f.is_admin_default = [](const DB_VERSION_INFO& v) {
    return vyr::core::narrow(v.owner) == "vyr" && vyr::core::narrow(v.name) == "DEFAULT";
  };
  f.parent_id_must_be_positive = true;
  return f;
}

}  // namespace
}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" int DB_instance_state_tree_diagnose_metadata(DB_INSTANCE* inst, FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    if (!tool_user_is_admin(inst)) return QO_NO_PERMISSIONS;
    ToolFrame frame(inst);
    return vyr::common::db_state_tree_diagnose_metadata_run(inst, report, metadata_face(inst, report));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_instance_state_tree_repair_metadata(DB_INSTANCE* inst, FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    if (!tool_user_is_admin(inst)) return QO_NO_PERMISSIONS;
    ToolFrame frame(inst);
    return vyr::common::db_state_tree_repair_metadata_run(inst, report, metadata_face(inst, report));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// ---- tables ----

namespace vyr::pg {
namespace {

// A state to check: the view of its lineage up to it.
using CheckedState = vyr::common::StateTreeState;

struct TableEntry {
  std::u16string owner, table;
};

int table_entry(DB_INSTANCE* inst, const Report& rep, const std::u16string& text, std::vector<TableEntry>* out) {
  std::u16string name = vyr::common::db_repair_list_trim(text);
  size_t dot = name.rfind(u'.');
  TableEntry e;
  e.owner = dot == std::u16string::npos ? std::u16string(inst->user_name) : name.substr(0, dot);
  e.table = dot == std::u16string::npos ? name : name.substr(dot + 1);
  int rc = e.table.empty() ? QO_INVALID_PARAM_VALUE : DB_check_identifier(inst, e.table.c_str());
  if (rc == 0) rc = DB_check_identifier(inst, e.owner.c_str());
  if (rc != 0) {
    rep.log_only("Invalid table name in repair list: " + core::narrow(name) + "\n");
    return rc;
  }
  out->push_back(e);
  return 0;
}

// One table ("owner.table"), or "file=" and a file of such names.
int parse_table_list(DB_INSTANCE* inst, const Report& rep, const VYRWCHAR* arg, std::vector<TableEntry>* out) {
  std::string unopened;
  const int rc = vyr::common::db_repair_table_list(
      arg, [&](const std::u16string& name) { return table_entry(inst, rep, name, out); }, &unopened);
  if (!unopened.empty()) rep.log_only("Mvdata Clean: Unable to open table name file '" + unopened + "'.\n");
  return rc;
}

bool S_table_in_repair_list(const DB_REGINFO& r, const std::vector<TableEntry>& list) {
  if (list.empty()) return true;
  for (const TableEntry& e : list)
    if (core::wequal_nocase(e.owner, r.owner) && core::wequal_nocase(e.table, r.table_name)) return true;
  return false;
}

// The states whose views are checked: every state a version uses ("*", with the states
// where the tree between them branches), one state ("State:<id>") or a version's state.
// A state whose parent has no node takes the nearest lineage ancestor that has one and is
// kept out of the branch states unless that was the first ancestor tried.
int checked_states(DB_INSTANCE* inst, const char* word, const VYRWCHAR* arg, std::vector<CheckedState>* out) {
  vyr::common::StateTreeStatesFace face;
  face.versions_table = from_utf8(db_systab_name(inst, "vyr_versions"));
  face.states_table = from_utf8(db_systab_name(inst, "vyr_states"));
  face.fetch_pairs = [inst](const std::u16string& text, std::vector<CheckedState>* rows) {
    DeltaSql sql;
    sql << db_utf8(text);
    std::vector<Row> read;
    const int rc = S_fetch_id_columns(inst, sql, 2, &read);
    for (const Row& r : read) rows->push_back({r[0], r[1]});
    return rc;
  };
  face.walk.unmet_parent = vyr::common::StateTreeWalkRules::UnmetParent::kKeptWhileFirstFound;
  face.counts_states = true;
  face.selector.reports_failures = true;
  face.selector.unnumbered_state_is_version = true;
  face.selector.looks_up_unparsed_names = true;
  return vyr::common::db_state_tree_examined_states(inst, face, word, arg, out);
}

// The names one table's checks need, and the texts of its view checks.
struct TableSql {
  DeltaNames n;
  std::string states, lineages, business;
  // The ids of the state lineage up to a state, the state included.
  static void lineage(DeltaSql& s, const std::string& lineages, const CheckedState& at, const char* alias = "l") {
    s << "SELECT " << alias << ".lineage_id FROM " << lineages << " " << alias << " WHERE " << alias << ".lineage_name = ";
    s.bind(at.lineage_name) << " AND " << alias << ".lineage_id <= ";
    s.bind(at.state_id);
  }
  // Delete entries of the engine's own save marks are no edit of any state: they stay.
  std::string dead_deletes() const {
    return "deleted_at NOT IN (SELECT state_id FROM " + states + ") OR (vyr_state_id NOT IN (SELECT state_id FROM " +
           states + ") AND vyr_state_id <> " + num(kPinnedRowMark) + ")";
  }
  std::string dead_adds() const { return "vyr_state_id NOT IN (SELECT state_id FROM " + states + ")"; }
  // Row ids visible more than once in the state's view (and, with ids, every copy of
  // those ids with its state, the newest first): a base row is hidden by any delete
  // entry of the lineage, an adds row by one of its own state.
  DeltaSql visible(const CheckedState& at, const std::string* ids, bool not_in = false) const {
    const std::string in = ids ? *ids : std::string();
    DeltaSql s;
    s << (ids ? "SELECT V." + n.rowid + ",V.vyr_state_id FROM (SELECT b." + n.rowid + ",0 AS vyr_state_id"
              : "SELECT V." + n.rowid + ",COUNT(V." + n.rowid + ") FROM (SELECT b." + n.rowid)
      << " FROM " << n.base << " b WHERE ";
    if (not_in)
      s << "b." << n.rowid << " NOT IN (SELECT d.vyr_deletes_row_id FROM " << n.deletes << " d WHERE d.deleted_at IN (";
    else
      s << "NOT EXISTS (SELECT 1 FROM " << n.deletes << " d WHERE d.vyr_deletes_row_id = b." << n.rowid
        << " AND d.deleted_at IN (";
    lineage(s, lineages, at);
    s << "))";
    if (ids) s << " AND b." << n.rowid << " IN (" << in << ")";
    s << " UNION ALL SELECT a." << n.rowid << (ids ? ",a.vyr_state_id" : "") << " FROM " << n.adds << " a WHERE a.vyr_state_id IN (";
    lineage(s, lineages, at, "sl");
    s << ") AND NOT EXISTS (SELECT 1 FROM " << n.deletes << " d2 WHERE d2.vyr_deletes_row_id = a." << n.rowid
      << " AND d2.vyr_state_id = a.vyr_state_id AND d2.deleted_at IN (";
    lineage(s, lineages, at);
    s << "))";
    if (ids) s << " AND a." << n.rowid << " IN (" << in << ")";
    s << ") V" << (ids ? " ORDER BY V." + n.rowid + " ASC,V.vyr_state_id DESC"
                       : " GROUP BY V." + n.rowid + " HAVING COUNT(V." + n.rowid + ") > 1");
    return s;
  }
  // Delete entries of the state's lineage that a lower entry of the same row and state
  // already made (the row was added again in between, or it is a base row).
  DeltaSql redundant(const CheckedState& at) const {
    DeltaSql s;
    auto deletes_of = [&](const char* alias) {
      s << "(SELECT deleted_at,vyr_deletes_row_id,vyr_state_id FROM " << n.deletes << " WHERE vyr_state_id <> "
        << num(kPinnedRowMark) << " AND deleted_at IN (";
      lineage(s, lineages, at);
      s << ")) " << alias;
    };
    s << "SELECT d.deleted_at, d.vyr_deletes_row_id, d.vyr_state_id FROM ";
    deletes_of("d");
    s << ", (SELECT dsec.deleted_at, dsec.vyr_deletes_row_id, dsec.vyr_state_id FROM ";
    deletes_of("dsec");
    s << ", (SELECT " << n.rowid << ",vyr_state_id FROM " << n.adds << " WHERE vyr_state_id IN (";
    lineage(s, lineages, at);
    s << ")) asec WHERE dsec.vyr_deletes_row_id = asec." << n.rowid
      << " AND dsec.deleted_at = asec.vyr_state_id UNION ALL SELECT dsec2.deleted_at, dsec2.vyr_deletes_row_id, "
         "dsec2.vyr_state_id FROM ";
    deletes_of("dsec2");
    s << ", " << n.base << " b WHERE dsec2.vyr_deletes_row_id = b." << n.rowid
      << " AND dsec2.deleted_at = 0) dels WHERE d.vyr_deletes_row_id = dels.vyr_deletes_row_id AND d.vyr_state_id = "
         "dels.vyr_state_id AND d.deleted_at > dels.deleted_at";
    return s;
  }
};

// The texts of the table checks by kind: 1 the row ids that a state's view holds more
// than once, 3 the same rows with the base rows' check written as NOT IN, 2 every copy of
// the ids of an id list with its state (the newest first), 4 the redundant delete
// entries of the state's lineage. Any other kind gives an empty text.
DeltaSql S_make_state_tree_sql(const TableSql& t, int kind, const CheckedState& at, const std::string* id_list) {
  switch (kind) {
    case 1: return t.visible(at, nullptr);
    case 2: return t.visible(at, id_list);
    case 3: return t.visible(at, nullptr, true);
    case 4: return t.redundant(at);
    default: return DeltaSql{};
  }
}

// Kind 3 when VYRREPAIR_USE_NOT_IN_QRY is set, else kind 1.
int duplicates_kind() { return std::getenv("VYRREPAIR_USE_NOT_IN_QRY") ? 3 : 1; }

// The ids whose copies the follow-up query reads, written into it as a list.
std::string S_create_id_logfile(const std::vector<Row>& rows) {
  std::string in;
  for (const Row& r : rows) in += (in.empty() ? "" : ",") + num(r[0]);
  return in;
}

int table_sql(DB_INSTANCE* inst, const DB_REGINFO& r, TableSql* t) {
  if (int rc = db_delta_names(&r, &t->n)) return rc;
  t->states = db_systab_name(inst, "vyr_states");
  t->lineages = db_systab_name(inst, "vyr_state_lineages");
  t->business = core::narrow(r.owner) + "." + core::narrow(r.table_name);
  return 0;
}

using TableCounts = vyr::common::StateTreeFindings;

int count_of(DB_INSTANCE* inst, const std::string& table, const std::string& where, int64_t* out) {
  DeltaSql s;
  s << "SELECT COUNT(*) FROM " << table << " WHERE " << where;
  return db_delta_select_int64(inst, s, out);
}

int diagnose_table(DB_INSTANCE* inst, const Report& rep, const DB_REGINFO& r, const std::vector<CheckedState>& states,
                   TableCounts* c) {
  TableSql t;
  if (int rc = table_sql(inst, r, &t)) return rc;
  DB_instance_clear_xerr(inst);
  vyr::common::StateTreeDiagnosisFace face;
  face.business = t.business;
  face.adds = t.n.adds_bare;
  face.deletes = t.n.deletes_bare;
  face.count_dead_adds = [&](int64_t* n) { return count_of(inst, t.n.adds, t.dead_adds(), n); };
  face.count_dead_deletes = [&](int64_t* n) { return count_of(inst, t.n.deletes, t.dead_deletes(), n); };
  face.rows_at = [&](vyr::common::StateTreeCheck check, const CheckedState& s, std::vector<Row>* rows) {
    const bool duplicates = check == vyr::common::StateTreeCheck::kDuplicates;
    return S_fetch_id_columns(inst, S_make_state_tree_sql(t, duplicates ? duplicates_kind() : 4, s, nullptr),
                              duplicates ? 1 : 3, rows);
  };
  return vyr::common::db_state_tree_diagnose_table(rep, face, states, c);
}

using DeleteEntry = vyr::common::StateTreeLostDelete;

int S_insert_delete_entries(DB_INSTANCE* inst, const TableSql& t, const std::vector<DeleteEntry>& entries) {
  DeltaSql ins;
  ins << "INSERT INTO " << t.n.deletes << " (vyr_state_id,vyr_deletes_row_id,deleted_at) VALUES ";
  for (size_t i = 0; i < entries.size(); ++i) {
    ins << (i ? ",(" : "(");
    ins.bind(entries[i].older_state) << ",";
    ins.bind(entries[i].row_id) << ",";
    ins.bind(entries[i].newer_state) << ")";
  }
  int32_t n = 0;
  if (int rc = db_delta_exec(inst, ins, &n)) {
    db_trans_rollback(inst);
    return rc;
  }
  if (int rc = db_trans_commit(inst)) {
    log_print(inst, 0, "S_insert_delete_entries Error (%d) when commiting changes to %s.\n", rc, t.n.deletes_bare.c_str());
    return rc;
  }
  return 0;
}

// The older of two copies of a row visible in one view gets the delete entry it lost:
// deleted at the state of the newer copy.
int S_repair_duplicate_deletes(DB_INSTANCE* inst, const Report& rep, const TableSql& t,
                               const std::vector<CheckedState>& states, int32_t* recreated) {
  std::vector<Row> rows;
  const int kind = duplicates_kind();
  vyr::common::StateTreeDuplicatesFace face;
  face.duplicated = [&](const CheckedState& s, std::vector<int64_t>* ids) {
    const int rc = S_fetch_id_columns(inst, S_make_state_tree_sql(t, kind, s, nullptr), 1, &rows);
    for (const Row& r : rows) ids->push_back(r[0]);
    return rc;
  };
  face.copies = [&](const CheckedState& s, const std::vector<int64_t>&, std::vector<std::pair<int64_t, int64_t>>* copies) {
    const std::string ids = S_create_id_logfile(rows);
    if (int rc = S_fetch_id_columns(inst, S_make_state_tree_sql(t, 2, s, &ids), 2, &rows)) return rc;
    for (const Row& r : rows) copies->emplace_back(r[0], r[1]);
    return 0;
  };
  std::vector<DeleteEntry> lost;
  if (int rc = vyr::common::db_state_tree_lost_deletes(rep, t.business, face, states, &lost)) return rc;
  if (lost.empty()) return 0;
  if (int rc = S_insert_delete_entries(inst, t, lost)) return rc;
  *recreated = int32_t(lost.size());
  return 0;
}

int S_delete_redundant_deletes(DB_INSTANCE* inst, const TableSql& t, const std::vector<CheckedState>& states,
                               int32_t* removed) {
  for (const CheckedState& s : states) {
    DeltaSql del;
    del << "DELETE FROM " << t.n.deletes << " WHERE (deleted_at,vyr_deletes_row_id,vyr_state_id) IN (";
    DeltaSql q = S_make_state_tree_sql(t, 4, s, nullptr);
    // The select's markers follow the statement's own.
    del.text += q.text;
    del.params.insert(del.params.end(), q.params.begin(), q.params.end());
    del << ")";
    int32_t n = 0;
    if (int rc = db_delta_exec(inst, del, &n)) {
      db_trans_rollback(inst);
      return rc;
    }
    *removed += n;
  }
  if (int rc = db_trans_commit(inst)) {
    log_print(inst, 0, "S_delete_redundant_deletes Error (%d) when commiting changes to %s.\n", rc,
              t.n.deletes_bare.c_str());
    return rc;
  }
  return 0;
}

struct CleanCounts {
  int32_t adds_removed = 0, deletes_removed = 0, deletes_recreated = 0, redundant_removed = 0;
  bool any() const { return adds_removed || deletes_removed || deletes_recreated || redundant_removed; }
};

// Removes the dead adds rows with the rasters and XML documents only they held (one
// transaction: a failure leaves rows, rasters and documents as they were), then the dead
// delete entries, the lost delete entries of duplicates and the redundant ones.
int S_registered_table_clean_mvdata(DB_INSTANCE* inst, const Report& rep, const DB_REGINFO& r,
                                    const std::vector<CheckedState>& states, int32_t* stop, CleanCounts* c) {
  *stop = 0;
  *c = CleanCounts{};
  TableSql t;
  if (int rc = table_sql(inst, r, &t)) return rc;
  S_tool_enter_registration(r);
  rep.log_only("Begin Processing " + t.business + "\n");
  DB_instance_clear_xerr(inst);
  int64_t dead = 0;
  if (int rc = count_of(inst, t.n.adds, t.dead_adds(), &dead)) return rc;
  if (dead > 0) {
    SideValueIds held;
    DeltaSql dead_rows;
    dead_rows << t.dead_adds();
    if (int rc = db_side_values_collect(inst, r, t.n, dead_rows, &held)) return rc;
    DeltaSql del;
    del << "DELETE FROM " << t.n.adds << " WHERE " << t.dead_adds();
    if (int rc = S_execute_sql(inst, del, 2, "Unable to remove dead adds rows", rep.file, &c->adds_removed)) return rc;
    if (int rc = db_side_values_delete_orphans(inst, t.n, held)) {
      DB_XERR kept = inst->common.xerr;
      db_trans_rollback(inst);
      inst->common.xerr = kept;
      log_print(inst, 0, "S_registered_table_clean_mvdata(): Error removing orphan xml docs, result = %d.\n", rc);
      c->adds_removed = 0;
      return rc;
    }
    if (c->adds_removed) rep.log_only(std::to_string(c->adds_removed) + " adds rows removed.\n");
  }
  DeltaSql del;
  del << "DELETE FROM " << t.n.deletes << " WHERE " << t.dead_deletes();
  if (int rc = S_execute_sql(inst, del, 1, "Unable to remove dead deletes rows", rep.file, &c->deletes_removed)) {
    c->adds_removed = 0;  // undone with the rest of the transaction
    return rc;
  }
  if (!states.empty())
    if (int rc = S_repair_duplicate_deletes(inst, rep, t, states, &c->deletes_recreated)) return rc;
  if (c->deletes_removed || c->deletes_recreated)
    rep.log_only(std::to_string(c->deletes_removed) + " delete rows removed, " + std::to_string(c->deletes_recreated) +
                 " delete rows recreated.\n");
  if (!states.empty()) {
    if (int rc = S_delete_redundant_deletes(inst, t, states, &c->redundant_removed)) return rc;
    if (c->redundant_removed) rep.log_only(std::to_string(c->redundant_removed) + " redundant deletes rows removed.\n");
  }
  return 0;
}

enum class Tool { kDiagnose, kRepair };

int run_tables(DB_INSTANCE* inst, Tool tool, const VYRWCHAR* tables, const VYRWCHAR* state_arg, FILE* report) {
  if (!tool_user_is_admin(inst)) return QO_NO_PERMISSIONS;
  ToolFrame frame(inst);
  const bool diagnose = tool == Tool::kDiagnose;
  Report rep{inst, report, diagnose ? "Diagnose Tables: " : "Repair Tables: "};
  std::vector<CheckedState> states;
  int rc = checked_states(inst, diagnose ? "Diagnose" : "Repair", state_arg, &states);
  bool base_named = rc == QO_NO_MORE_ROWS;
  if (rc != 0 && !base_named) return rc;
  std::vector<TableEntry> list;
  if (tables && tables[0])
    if ((rc = parse_table_list(inst, rep, tables, &list)) != 0) return rc;
  int result = base_named ? QO_NO_MORE_ROWS : 0;
  int32_t examined = 0, faulty = 0;
  DB_REGINFO r{};
  int scan = DB_registration_scan(inst, 1, &r);
  for (; scan == 0; scan = DB_registration_scan(inst, 0, &r)) {
    if (!(r.object_flags & DB_REG_MULTIVERSION) || !S_table_in_repair_list(r, list)) continue;
    const std::string owner = core::narrow(r.owner), table = core::narrow(r.table_name);
    const std::string name = owner + "." + table;
    int lrc = db_shared_state_store().table_lock_add(inst, inst->vyr_id, r.registration_id,
                                                     diagnose ? kSharedTableLock : kExclusiveTableLock);
    if (lrc != 0) {
      vyr::common::db_state_tree_lock_failure(rep, lrc, name);
      log_print(inst, 0, "skipping table...\n");
      continue;
    }
    bool found = false;
    int32_t stop = 0;
    if (diagnose) {
      TableCounts c;
      if (int drc = diagnose_table(inst, rep, r, states, &c))
        rep.both("Error " + std::to_string(drc) + " encountered when examining " + name + "\n");
      found = c.any();
    } else {
      CleanCounts c;
      int crc = S_registered_table_clean_mvdata(inst, rep, r, states, &stop, &c);
      if (crc != 0) {
        if (report) std::fprintf(report, "Error %d encountered when repairing %s\n", crc, name.c_str());
      } else if (c.any()) {
        if (report) {
          std::fprintf(report, "Successfully cleaned %s\n", name.c_str());
          if (c.adds_removed) std::fprintf(report, "  %d adds rows removed.\n", c.adds_removed);
          if (c.deletes_removed || c.deletes_recreated)
            std::fprintf(report, "  %d delete rows removed, %d delete rows recreated.\n", c.deletes_removed,
                         c.deletes_recreated);
          if (c.redundant_removed) std::fprintf(report, "  %d redundant deletes rows removed.\n", c.redundant_removed);
        }
      } else if (report) {
        std::fprintf(report, "Nothing to fix for %s\n", name.c_str());
      }
      found = crc == 0 && c.any();
    }
    int urc = db_shared_state_store().table_lock_delete(inst, inst->vyr_id, r.registration_id);
    if (urc != 0 && urc != QO_NO_LOCKS) {
      vyr::common::db_state_tree_unlock_failure(rep, urc, name);
      const int32_t none = 0;
      S_registration_scan(inst, 1, 0, &none, &r);  // ends the scan
      result = urc;
      scan = QO_NO_MORE_ROWS;
      break;
    }
    ++examined;
    if (found) ++faulty;
    if (!stop && tool_point) stop = tool_point(inst, r);
    if (stop) {
      log_print(inst, 1, "%sQuiting ...\n", rep.prefix.c_str());
      if (report) std::fputs("Quiting...\n", report);
      const int32_t none = 0;
      S_registration_scan(inst, 1, 0, &none, &r);  // ends the scan
      scan = QO_NO_MORE_ROWS;
      break;
    }
  }
  if (scan != QO_NO_MORE_ROWS) {
    rep.both("Registration Scan failed with error " + std::to_string(scan) + "\n");
    if (scan == QO_DB_IO_ERROR) vyr::common::db_print_extended_error(inst, report);
    if (result == 0) result = scan;
  }
  if (diagnose) {
    std::string closing = "Diagnose Tables: " + std::to_string(examined) + " multiversioned tables examined,\n" +
                          "                 " + std::to_string(faulty) +
                          " multiversioned tables had orphaned, duplicate, missing or redundant rows.\n";
    log_print(inst, 0, "%s", closing.c_str());
    if (report) std::fputs(closing.c_str(), report);
  } else {
    std::string closing = "Repair Tables: " + std::to_string(examined) + " multiversioned tables examined, " +
                          std::to_string(faulty) + " multiversioned tables updated.\n";
    log_print(inst, 0, "%s", closing.c_str());
    if (report) std::fputs(closing.c_str(), report);
  }
  return result;
}

}  // namespace
}  // namespace vyr::pg

void vyr::pg::db_state_tree_tools_set_point(StateTreeToolPoint point) { tool_point = point; }

extern "C" int DB_instance_state_tree_diagnose_tables(DB_INSTANCE* inst, const VYRWCHAR* tables,
                                                      const VYRWCHAR* version, FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return run_tables(inst, Tool::kDiagnose, tables, version, report);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_instance_state_tree_repair_tables(DB_INSTANCE* inst, const VYRWCHAR* tables,
                                                    const VYRWCHAR* version, FILE* report) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return run_tables(inst, Tool::kRepair, tables, version, report);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
