/*
 * Reads, writes and completes the dbtune table, whose rows are a keyword, a parameter name and a
 * text value. dbtune_insert first checks the records, then writes them through DbtuneRowWriter,
 * and last adds the built-in defaults that are missing. The reading side either fills one
 * DB_DBTUNE_KEYWORD, with a second keyword as fallback, or builds allocated lists for the caller.
 * DbtuneFacts supplies the parameter definitions, whose index is the parameter id, and
 * PrimaryCalls the way statements are prepared and bound. A failed write rolls back in the writer,
 * so callers just return its code.
 */
#include "vyr/cli/catalog/dbtune_rows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword_write.h"
#include "vyr/common/state.h"
#include "vyr/core/dbtune.h"
#include "vyr/core/env.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

// A keyword longer than this is never given the archive suffix.
constexpr size_t kArchiveSuffixLimit = 24;

VyrErrlog* log_of(DB_INSTANCE* inst) { return db_instance_get_log(inst); }

// The copy belongs to the caller. Empty text still gets a terminator, so null means that memory
// ran out.
VYRWCHAR* copy_text(const std::u16string& s) {
  auto* p = static_cast<VYRWCHAR*>(std::malloc((s.size() + 1) * sizeof(VYRWCHAR)));
  if (p) std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(VYRWCHAR));
  return p;
}

const DbtuneBuiltinKeyword* find_builtin(const DbtuneFacts& facts, const std::u16string& name) {
  return vyr::common::db_dbtune_find_builtin(facts.builtins(), name);
}

// One keyword of a write: each parameter's own value and default, as read or given.
struct WorkKeyword {
  std::u16string name;
  std::vector<vyr::common::DbtuneWorkEntry> entries;
};

WorkKeyword fresh_keyword(const DbtuneFacts& facts, const std::u16string& name) {
  WorkKeyword k;
  k.name = name;
  k.entries.resize(size_t(facts.count));
  return k;
}

// Writes one keyword: its values (unless only what is missing is asked for) and, unless
// completion is off, the built-in defaults of the parameters a built-in keyword must carry
// and has no value for.
int write_keyword(const DbtuneFacts& facts, DbtuneRowWriter& writer, const WorkKeyword& k, bool missing_only,
                  bool no_completion, bool warn, DBTUNE_ERROR_INFO* error) {
  vyr::common::DbtuneKeywordWrite w;
  w.params = facts.params();
  w.count = facts.count;
  w.obsolete = facts.obsolete;
  w.log = log_of(writer.instance());
  w.write = [&](const std::u16string& keyword, const std::u16string& name, const std::u16string& value) {
    return writer.write(keyword, name, value, error);
  };
  // A null built-in stands for no completion, whether completion is turned off or the keyword is
  // not a built-in one.
  return vyr::common::db_dbtune_write_keyword(w, k.name, k.entries, no_completion ? nullptr : find_builtin(facts, k.name),
                                              missing_only, warn);
}

// The keyword list of a completion: built-in keywords met, each with the parameters it
// has.
WorkKeyword& keyword_of(const DbtuneFacts& facts, std::vector<WorkKeyword>& list, const std::u16string& name) {
  for (WorkKeyword& k : list)
    if (k.name == name) return k;
  // Adding may move the elements, which would invalidate references returned earlier; both callers
  // reserve enough beforehand.
  list.push_back(fresh_keyword(facts, name));
  return list.back();
}

// Every built-in keyword the list does not hold, written in full.
int write_unseen_builtins(const DbtuneFacts& facts, DbtuneRowWriter& writer, const std::vector<WorkKeyword>& seen_list,
                          bool warn, DBTUNE_ERROR_INFO* error) {
  for (const DbtuneBuiltinKeyword& b : facts.builtins()) {
    const std::u16string name = vyr::core::widen(b.name);
    bool seen = false;
    // The names are compared exactly, so a built-in name has to be spelled as
    // db_dbtune_keyword_name returns it, or the keyword counts as unseen.
    for (const WorkKeyword& k : seen_list) seen |= k.name == name;
    if (seen) continue;
    if (int rc = write_keyword(facts, writer, fresh_keyword(facts, name), true, false, warn, error)) return rc;
  }
  return 0;
}

}  // namespace

// A row that is there already takes the new value; a row that can be neither added nor
// changed ends the write, and the unit of work is rolled back.
int DbtuneRowWriter::prepare(std::u16string_view insert_call, std::u16string_view update_call, const char* failure) {
  // Both calls take the same markers: three inputs and, when message_len_ is set, a number and a
  // message as outputs. set_call_answer must therefore run before prepare.
  const vyr::common::CursorParam params[] = {
      {DB_CT_NSTRING, DBTUNE_NAME_LEN}, {DB_CT_NSTRING, DBTUNE_NAME_LEN}, {DB_CT_NSTRING, DBTUNE_ERROR_CONFIG_LEN},
      {DB_CT_INTEGER, 4, vyr::common::ParamDirection::kOutput},
      {DB_CT_NSTRING, message_len_, vyr::common::ParamDirection::kOutput}};
  const std::span<const vyr::common::CursorParam> used(params, message_len_ > 0 ? 5 : 3);
  int rc = calls_.prepare(insert_, inst_, insert_call, used, false);
  if (rc == 0) rc = calls_.prepare(update_, inst_, update_call, used, false);
  if (rc != 0) MUB_print_vyrerr(log_of(inst_), VYR_LOG_ERROR, failure);
  return rc;
}

// Tries the insert first and falls back to the update. Both calls get the same three texts up
// front, so the second attempt needs no binding of its own. A failure of both rolls back the whole
// unit of work, including rows written by earlier calls.
int DbtuneRowWriter::write(const std::u16string& keyword, const std::u16string& name, const std::u16string& value,
                           DBTUNE_ERROR_INFO* error) {
  for (vyr::odbc::CliCursor* call : {&insert_, &update_}) {
    calls_.set_text(*call, 1, keyword);
    calls_.set_text(*call, 2, name);
    calls_.set_text(*call, 3, value);
  }
  CommonInstanceState* state = common_state(inst_);
  int rc = run(insert_, false);
  if (rc != 0) {
    // The insert's failure is expected when the row exists; cleared here, it does not remain as
    // the recorded error after a successful update.
    vyr_xerr_clear(&state->xerr);
    rc = run(update_, true);
  }
  if (rc == 0) return 0;
  vyr::common::db_dbtune_row_failed(state->log, error, keyword, name, value);
  // The rollback works on the same instance and could replace the recorded error, so the cause is
  // saved and put back.
  const DB_XERR kept = state->xerr;
  calls_.rollback(inst_);
  state->xerr = kept;
  return rc;
}

int DbtuneRowWriter::run(vyr::odbc::CliCursor& call, bool update) {
  int rc = call.execute();
  if (answer_) rc = answer_(inst_, call, rc, update);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int dbtune_read_rows(const PrimaryCalls& calls, vyr::odbc::CliCursor& stmt, std::vector<DbtuneRow>* rows) {
  int rc = stmt.execute();
  for (; rc == 0; rc = stmt.fetch()) {
    DbtuneRow r;
    bool null = false;
    calls.text(stmt, 1, &null, &r.keyword);
    calls.text(stmt, 2, &null, &r.name);
    calls.text(stmt, 3, &null, &r.value);
    // null holds the answer for the value here, the last column read; a null value becomes empty
    // text.
    if (null) r.value.clear();
    rows->push_back(std::move(r));
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// read is the result of the caller's execute: 0 means the cursor stands on the first row, and
// QO_NO_MORE_ROWS leaves a reset keyword named after the fallback.
int dbtune_read_keyword_rows(const PrimaryCalls& calls, const DbtuneFacts& facts, vyr::odbc::CliCursor& rows,
                             int read, const std::u16string& requested, const std::u16string& fallback,
                             DB_DBTUNE_KEYWORD* out, std::set<int32_t>* set_by_row) {
  int rc = vyr::common::db_dbtune_keyword_reset(out, facts.params(), facts.count);
  if (rc != 0) return rc;
  for (int32_t i = 0; i < out->count; ++i) out->entries[i].obsolete = facts.obsolete(out->entries[i].id) ? 1 : 0;
  for (rc = read; rc == 0; rc = rows.fetch()) {
    std::u16string row_keyword, name, value;
    bool null = false;
    calls.text(rows, 1, &null, &row_keyword);
    calls.text(rows, 2, &null, &name);
    bool value_null = false;
    calls.text(rows, 3, &value_null, &value);
    // The statement returns rows of both keywords; the stored name tells them apart, in the form
    // db_dbtune_keyword_name gives. own_rows records that the requested one exists at all.
    const bool own = vyr::common::db_dbtune_keyword_name(row_keyword.c_str()) == requested;
    if (own) {
      out->own_rows = 1;
      vyr::core::wcopy(out->name, DBTUNE_NAME_LEN, requested);
    }
    int stored = vyr::common::db_dbtune_store_param(out, !own, name.c_str(), value_null ? u"" : value);
    if (stored == QO_UNKNOWN_DBTUNE_PARAMETER) continue;  // rows of parameters this release does not know
    if (stored != 0) return stored;
    DbtuneEntry* e = nullptr;
    vyr::common::db_dbtune_find_param(out, name.c_str(), &e);
    set_by_row->insert(e->id);
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  // Without a row of its own the keyword goes by the fallback's name; this needs out->name emptied
  // beforehand, as dbtune_read_keyword does.
  if (!out->name[0]) vyr::core::wcopy(out->name, DBTUNE_NAME_LEN, fallback);
  return 0;
}

int dbtune_read_keyword(DB_INSTANCE* inst, const PrimaryCalls& calls, const DbtuneFacts& facts,
                        const DbtuneReadSql& sql, int64_t object_flags, const VYRWCHAR* keyword,
                        const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out, std::set<int32_t>* set_by_row) {
  if (!inst || !out || !default_keyword) return QO_INVALID_POINTER;
  out->name[0] = 0;
  out->own_rows = 0;
  const std::u16string fallback = vyr::common::db_dbtune_keyword_name(default_keyword);
  std::u16string requested = keyword && keyword[0] ? vyr::common::db_dbtune_keyword_name(keyword) : fallback;
  const vyr::common::CursorParam name_param[] = {{DB_CT_NSTRING, DBTUNE_NAME_LEN}, {DB_CT_NSTRING, DBTUNE_NAME_LEN}};
  // Names reach the DBMS as parameters, never inside the text.
  if ((object_flags & DB_DBTUNE_ARCHIVING_FLAG) && keyword && requested.size() < kArchiveSuffixLimit) {
    vyr::odbc::CliCursor count;
    int rc = calls.prepare(count, inst, sql.count_keyword, {name_param, 1}, false);
    if (rc == 0) rc = calls.set_text(count, 1, requested + u"_ARCHIVE");
    if (rc == 0) rc = count.execute();
    int64_t n = 0;
    bool null = false;
    if (rc == 0) calls.int64(count, 1, &null, &n);
    if (rc != 0) return rc;
    if (n > 0) requested += u"_ARCHIVE";
  }
  vyr::odbc::CliCursor rows;
  int rc = calls.prepare(rows, inst, sql.keyword_and_fallback, name_param, false);
  if (rc == 0) rc = calls.set_text(rows, 1, requested);
  if (rc == 0) rc = calls.set_text(rows, 2, fallback);
  if (rc == 0) rc = rows.execute();
  // Finding no rows is passed on rather than returned, since the reset keyword under the
  // fallback's name is then the answer.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  return dbtune_read_keyword_rows(calls, facts, rows, rc, requested, fallback, out, set_by_row);
}

// The id is the index in facts.params(), or -1. Obsolete parameters are found as well, unlike in
// live_param.
int dbtune_param_id(const DbtuneFacts& facts, const std::u16string& name) {
  const DbtuneParamDef* params = facts.params();
  const std::u16string upper = vyr::common::db_dbtune_keyword_name(name.c_str());
  for (int32_t id = 0; id < facts.count; ++id)
    if (vyr::core::widen(params[id].name) == upper) return id;
  return -1;
}

int dbtune_parameter_names(const DbtuneFacts& facts, VYRWCHAR*** names, int32_t* count) {
  if (!names || !count) return QO_INVALID_POINTER;
  *names = nullptr;
  *count = 0;
  auto** list = static_cast<VYRWCHAR**>(std::calloc(size_t(facts.count), sizeof(VYRWCHAR*)));
  if (!list) return QO_OUT_OF_MEMORY;
  const DbtuneParamDef* params = facts.params();
  int32_t n = 0;
  // Text parameters come first, then numeric ones, in id order within each pass: with 1 numeric,
  // ids 0, 1, 2 are listed as 0, 2, 1. Obsolete ones are left out, so *count can be below
  // facts.count.
  for (bool numeric : {false, true})
    for (int32_t id = 0; id < facts.count; ++id) {
      if (facts.obsolete(id) || params[id].numeric != numeric) continue;
      if (!(list[n] = vyr::core::wdup(vyr::core::widen(params[id].name)))) {
        // The caller gets a complete list or none, so the n names copied so far are freed.
        for (int32_t i = 0; i < n; ++i) std::free(list[i]);
        std::free(list);
        return QO_OUT_OF_MEMORY;
      }
      ++n;
    }
  *names = list;
  *count = n;
  return 0;
}

// Runs the prepared cursor itself. With no rows it succeeds without touching the outputs, so the
// caller must have cleared them.
int dbtune_keyword_names(const PrimaryCalls& calls, vyr::odbc::CliCursor& stmt, VYRWCHAR*** keywords,
                         int32_t* count) {
  std::vector<std::u16string> names;
  int rc = 0;
  for (rc = stmt.execute(); rc == 0; rc = stmt.fetch()) {
    std::u16string k;
    bool null = false;
    calls.text(stmt, 1, &null, &k);
    names.push_back(std::move(k));
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (names.empty()) return 0;
  auto** list = static_cast<VYRWCHAR**>(std::calloc(names.size(), sizeof(VYRWCHAR*)));
  if (!list) return QO_OUT_OF_MEMORY;
  for (size_t i = 0; i < names.size(); ++i)
    if (!(list[i] = copy_text(names[i]))) {
      MUB_dbtune_free_keyword_list(list, int32_t(i));
      return QO_OUT_OF_MEMORY;
    }
  *keywords = list;
  *count = int32_t(names.size());
  return 0;
}

// Rows must arrive grouped by keyword, as a keyword met again later would start another record.
// With no rows the outputs are left as they were.
int dbtune_keyword_list(const PrimaryCalls& calls, vyr::odbc::CliCursor& stmt, DBTUNE_KEYWORD_INFO*** out,
                        int32_t* out_count) {
  std::vector<DbtuneRow> rows;
  if (int rc = dbtune_read_rows(calls, stmt, &rows)) return rc;
  // Consecutive rows of one keyword (any case) make one record.
  std::vector<std::pair<size_t, size_t>> groups;
  // A group is its first row and its length: keywords A, a, B give {0, 2} and {2, 1}.
  for (size_t i = 0; i < rows.size(); ++i)
    if (groups.empty() || !vyr::core::wequal_nocase(rows[i].keyword, rows[groups.back().first].keyword))
      groups.push_back({i, 1});
    else
      ++groups.back().second;
  if (groups.empty()) return 0;
  const size_t n = groups.size();
  // One zeroed block holds the n pointers followed by the n records; with 8-byte pointers and n =
  // 3 the records start at byte 24. The parameter arrays and texts are allocated separately.
  char* block = static_cast<char*>(std::calloc(1, n * sizeof(void*) + n * sizeof(DBTUNE_KEYWORD_INFO)));
  if (!block) return QO_NO_CONVERTER;
  auto** list = reinterpret_cast<DBTUNE_KEYWORD_INFO**>(block);
  auto* records = reinterpret_cast<DBTUNE_KEYWORD_INFO*>(block + n * sizeof(void*));
  for (size_t g = 0; g < n; ++g) {
    list[g] = &records[g];
    DBTUNE_KEYWORD_INFO& rec = records[g];
    const auto [first, m] = groups[g];
    vyr::core::wcopy(rec.keyword, DBTUNE_NAME_LEN, rows[first].keyword);
    rec.parameters = static_cast<DBTUNE_PARAM_INFO*>(std::calloc(m, sizeof(DBTUNE_PARAM_INFO)));
    if (!rec.parameters) {
      MUB_dbtunekeywordinfo_free_list(list, int32_t(n));
      return QO_OUT_OF_MEMORY;
    }
    for (size_t j = 0; j < m; ++j) {
      DBTUNE_PARAM_INFO& p = rec.parameters[j];
      vyr::core::wcopy(p.parameter_name, DBTUNE_NAME_LEN, rows[first + j].name);
      if (!(p.config_string = copy_text(rows[first + j].value))) {
        MUB_dbtunekeywordinfo_free_list(list, int32_t(n));
        return QO_OUT_OF_MEMORY;
      }
      // Counted after its text is copied, so the record does not count a parameter whose copy
      // failed.
      ++rec.num_parameters;
    }
  }
  *out = list;
  *out_count = int32_t(n);
  return 0;
}

// Gathers the parameters of the records before writing, so one given in a later record of the same
// keyword is not taken for missing. Values already present are not written again, as missing_only
// is true.
int dbtune_complete_builtin_keywords(const DbtuneFacts& facts, DbtuneRowWriter& writer,
                                     DBTUNE_KEYWORD_INFO* const* records, int32_t count, DBTUNE_ERROR_INFO* error) {
  std::vector<WorkKeyword> listed;
  listed.reserve(size_t(count > 0 ? count : 0));
  for (int32_t r = 0; r < count; ++r) {
    const DBTUNE_KEYWORD_INFO* rec = records[r];
    if (!rec) continue;
    WorkKeyword& k = keyword_of(facts, listed, vyr::common::db_dbtune_keyword_name(rec->keyword));
    for (int32_t p = 0; p < rec->num_parameters; ++p)
      if (int id = dbtune_param_id(facts, std::u16string(rec->parameters[p].parameter_name)); id >= 0)
        k.entries[size_t(id)].own_set = true;
  }
  for (const WorkKeyword& k : listed)
    if (find_builtin(facts, k.name))
      if (int rc = write_keyword(facts, writer, k, true, false, true, error)) return rc;
  // A keyword the file does not hold at all is no omission of the file's: no warnings.
  return write_unseen_builtins(facts, writer, listed, false, error);
}

// Rows must be grouped by keyword: a keyword is completed as soon as the next one begins, so rows
// turning up later would come after its defaults were written. Own values are just marked as set,
// not rewritten.
int dbtune_complete_table_keywords(const DbtuneFacts& facts, DbtuneRowWriter& writer,
                                   const std::vector<DbtuneRow>& rows, DBTUNE_ERROR_INFO* error) {
  std::vector<WorkKeyword> met;
  // Only built-in keywords enter met, so this reserve keeps open pointing at a live element.
  met.reserve(facts.builtins().size());
  WorkKeyword* open = nullptr;
  for (const DbtuneRow& r : rows) {
    const std::u16string keyword = vyr::common::db_dbtune_keyword_name(r.keyword.c_str());
    if (open && open->name != keyword) {
      if (int rc = write_keyword(facts, writer, *open, true, false, true, error)) return rc;
      open = nullptr;
    }
    if (!find_builtin(facts, keyword)) continue;
    open = &keyword_of(facts, met, keyword);
    if (int id = dbtune_param_id(facts, r.name); id >= 0) open->entries[size_t(id)].own_set = true;
  }
  if (open)
    if (int rc = write_keyword(facts, writer, *open, true, false, true, error)) return rc;
  return write_unseen_builtins(facts, writer, met, true, error);
}

namespace {

// The parameter of a name that is not obsolete, or null.
const DbtuneParamDef* live_param(const DbtuneFacts& facts, const std::u16string& name) {
  // The comparison is exact, so callers pass names already put through db_dbtune_keyword_name.
  const DbtuneParamDef* params = facts.params();
  const DbtuneParamDef* found = nullptr;
  for (int32_t id = 0; id < facts.count; ++id)
    if (!facts.obsolete(id) && vyr::core::widen(params[id].name) == name) found = &params[id];
  return found;
}

}  // namespace

// Checks the records without writing and stops at the first refused value. Names that are unknown
// or obsolete pass, since dbtune_insert leaves them out. error may be null.
int dbtune_refuse_ddl_ending(DB_INSTANCE* inst, const DbtuneFacts& facts, DBTUNE_KEYWORD_INFO* const* records,
                             int32_t count, DBTUNE_ERROR_INFO* error, DbtuneParamRefusal refuses) {
  auto known = [&](const std::u16string& name) { return live_param(facts, name); };
  // A clause text that would end its DDL is refused by name before any row is written.
  for (int32_t r = 0; r < count; ++r) {
    const DBTUNE_KEYWORD_INFO* rec = records[r];
    for (int32_t p = 0; rec && p < rec->num_parameters; ++p) {
      const DBTUNE_PARAM_INFO& param = rec->parameters[p];
      const std::u16string name = vyr::common::db_dbtune_keyword_name(param.parameter_name);
      const std::u16string value = param.config_string ? vyr::core::wstr(param.config_string) : u"";
      const DbtuneParamDef* def = known(name);
      // Two grounds for refusal: the parameter is placed in DDL and its text would end the
      // statement, or the optional refuses callback objects.
      const bool refused = def && ((vyr::common::db_dbtune_param_in_ddl(def->name, def->numeric) &&
                                    vyr::common::db_dbtune_clause_ends_ddl(value)) ||
                                   (refuses && refuses(*def, value)));
      if (!refused) continue;
      const std::u16string keyword = vyr::common::db_dbtune_keyword_name(rec->keyword);
      if (error) {
        *error = DBTUNE_ERROR_INFO{};
        vyr::core::wcopy(error->keyword, DBTUNE_NAME_LEN, keyword);
        vyr::core::wcopy(error->parameter_name, DBTUNE_NAME_LEN, name);
        vyr::core::wcopy(error->config_string, DBTUNE_ERROR_CONFIG_LEN, value);
      }
      MUB_print_vyrerr(log_of(inst), VYR_LOG_ERROR,
                       "Refused storage text in dbtune:\n\tConfig keyword: %U\n\tParameter name: %U\n", keyword.c_str(),
                       name.c_str());
      return QO_INVALID_PARAM_VALUE;
    }
  }
  return 0;
}

// Null records are skipped and a null config_string is written as empty text. A nonzero
// no_templates skips the completion of built-in keywords. No commit is issued here, so that is
// left to the caller.
int dbtune_insert(DB_INSTANCE* inst, const PrimaryCalls& calls, const DbtuneFacts& facts,
                  std::u16string_view insert_call, std::u16string_view update_call, DBTUNE_KEYWORD_INFO** records,
                  int32_t count, int32_t no_templates, DBTUNE_ERROR_INFO* error, const DbtuneCallAnswer* answer,
                  DbtuneParamRefusal refuses) {
  auto known = [&](const std::u16string& name) { return live_param(facts, name); };
  // A clause text that would end its DDL is refused by name before any row is written.
  if (int rc = dbtune_refuse_ddl_ending(inst, facts, records, count, error, refuses)) return rc;
  DbtuneRowWriter writer(inst, calls);
  // This must precede prepare, which declares the output markers by the message length.
  if (answer) writer.set_call_answer(answer->answer, answer->message_len);
  int rc = writer.prepare(insert_call, update_call, "S_insert_dbtuneTab_data error\n");
  if (rc != 0) return rc;
  for (int32_t r = 0; r < count; ++r) {
    const DBTUNE_KEYWORD_INFO* rec = records[r];
    if (!rec) continue;
    const std::u16string keyword = vyr::common::db_dbtune_keyword_name(rec->keyword);
    for (int32_t p = 0; p < rec->num_parameters; ++p) {
      const DBTUNE_PARAM_INFO& param = rec->parameters[p];
      const std::u16string name = vyr::common::db_dbtune_keyword_name(param.parameter_name);
      if (!known(name)) continue;  // names this release does not know are left out
      const std::u16string value = param.config_string ? vyr::core::wstr(param.config_string) : u"";
      // Nothing of the load stays after a failure: the rows written so far are in the
      // same unit of work, which the writer rolls back.
      if ((rc = writer.write(keyword, name, value, error)) != 0) return rc;
    }
  }
  if (!no_templates) return dbtune_complete_builtin_keywords(facts, writer, records, count, error);
  return 0;
}

// Takes the configuration from the dbtune table if it exists and otherwise from the file under the
// home directory. A successful table read gives 0 even when the keyword has no rows, with config
// left zeroed apart from what adjust changes.
int dbtune_system_storage_read(DB_INSTANCE* inst, const DbtuneSystemStorage& policy, const VYRWCHAR* keyword,
                               DB_SYSTAB_STORAGE_CONFIG* config) {
  if (config) std::memset(config, 0, sizeof *config);
  if (!inst || !keyword || !config) return QO_INVALID_POINTER;
  int rc = DB_instance_dbtune_table_exists(inst);
  if (rc == 0) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if ((rc = vyr::common::db_dbtune_get_keyword(inst, 0, keyword, &k)) != 0) return rc;
    // own_rows is tested so that values of a fallback keyword are not taken for this one's.
    if (k && k->own_rows) {
      config->state = DB_SYSTAB_STORAGE_FILLED;
      for (int i = 0; i < DB_SYSTAB_STORAGE_TEXTS; ++i)
        if (policy.slots[i] >= 0)
          vyr::core::wcopy(config->text[i], DB_SYSTAB_STORAGE_TEXT_LEN,
                           vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, policy.slots[i])));
    }
    if (policy.adjust) policy.adjust(inst, config);
    return 0;
  }
  // Only a missing table leads to the file; other failures would otherwise be hidden by its
  // values.
  if (rc != QO_TABLE_NOEXIST) {
    MUB_print_vyrerr(log_of(inst), VYR_LOG_ERROR,
                     "DB_read_system_tab_storage_config() ERROR: Reading dbtune table (%d)\n", rc);
    return rc;
  }
  // The failed look at the table is expected here, so its error must not remain recorded.
  vyr_xerr_clear(&common_state(inst)->xerr);
  char home[4096] = {};
  if (get_home_path(home, int32_t(sizeof home)) != 0) {
    std::fprintf(stderr, "WARNING: DIZUVEV environment variable not found.\n");
    rc = policy.no_home_answer;
  } else {
    const std::u16string path = vyr::core::widen(std::string(home) + "/etc/dbtune.vyr");
    rc = MUB_dbtuneFile_read_sysconfig(keyword, path.c_str(), config);
    if (rc != 0)
      MUB_print_vyrerr(log_of(inst), VYR_LOG_DIAG,
                       "WARNING: (%d) Unable to read system table storage config from %U\n", rc, path.c_str());
  }
  // adjust also runs when the file could not be read or no home was found, and rc is kept.
  if (policy.adjust) policy.adjust(inst, config);
  return rc;
}

}  // namespace vyr::cli
