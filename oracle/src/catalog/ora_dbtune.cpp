// DBTUNE rows on Oracle: a keyword read into the keyword record, the listings, the
// writes through the admin schema's dbtune_util package (a keyword completed with the
// parameters it must carry and its obsolete parameters translated), the deletes, the
// upgrade of an older table and the readers of the system tables' storage and of the
// compress rollback segment.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_catalogue_tables.h"
#include "statement/ora_block_outcome.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/dbtune_keyword_write.h"
#include "vyr/core/dbtune.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using vyr::common::CursorParam;
using vyr::common::db_dbtune_keyword_name;
using vyr::common::kCursorNull;
using vyr::common::ParamDirection;

constexpr size_t kConfigUnits = 8001;      // a configuration string read, with its terminator
constexpr int32_t kDbtuneErrorUnits = 512; // a block's SQLERRM
constexpr size_t kArchiveKeywordMax = 24;  // a keyword this long gets no "_ARCHIVE" form

// The name is pasted into the SQL text because Oracle takes no bind variable for a table name.
// Keyword and parameter values, by contrast, are bound by the statements that use it.
std::u16string table(DB_INSTANCE* inst) { return inst->admin_schema + u".dbtune"; }

// Both sides go through db_dbtune_keyword_name first, so a name as a row or a caller spells it can
// be held against one already brought to the stored form.
bool same(std::u16string_view a, std::u16string_view b) {
  return db_dbtune_keyword_name(std::u16string(a).c_str()) == db_dbtune_keyword_name(std::u16string(b).c_str());
}

// A null column, a failed read and an empty text all come back as the empty string, so a caller
// that must tell them apart reads the column itself. units counts the terminator.
std::u16string column_text(OraCursor& c, int col, size_t units) {
  std::vector<VYRWCHAR> buf(units, 0);
  int ind = 0;
  if (c.getWString(col, &ind, buf.data(), units) != 0 || ind == kCursorNull) return {};
  return std::u16string(buf.data());
}

// A connection gone at prepare time answers -69.
int prepare_failure(DB_INSTANCE* inst, const OraCursor& c, int rc) {
  // ORA-03114 (not connected) and ORA-01092 (instance terminated) both mean the session is gone.
  // The code is put in the instance's error record as well as returned, and callers use it to
  // leave out their own parse message. Other failures keep the cursor's code.
  const int32_t native = c.lastError().native;
  if (native == 3114 || native == 1092) {
    inst->common.xerr.code = QO_DB_CONNECTION_GONE;
    return QO_DB_CONNECTION_GONE;
  }
  return rc;
}

// ---- reading a keyword

// Rows of K (and of D unless K is D) into the record; values upper-cased or as they are.
int read_rows(DB_INSTANCE* inst, std::u16string k_name, const std::u16string& d_name, bool upper,
              DB_DBTUNE_KEYWORD* out) {
  // The value expression is the one thing that differs between the two passes
  // db_dbtune_read_keyword makes: folded by the server first, then the plain column if that pass
  // fails.
  const std::u16string value = upper ? u"UPPER(config_string)" : u"config_string";
  const std::u16string head = u"SELECT keyword, parameter_name, " + value + u" FROM " + table(inst);
  std::u16string sql;
  std::vector<std::u16string> binds;
  if (k_name.empty()) {
    sql = head + u" where keyword = :default_keyword ORDER BY parameter_name";
    // Without a keyword the default keyword takes its place, so the loop below sees its rows as
    // own rows: own_rows becomes 1 and the values land on the own side, not the default side.
    k_name = d_name;
    binds = {d_name};
  } else if (same(k_name, d_name)) {
    // One bind is enough when both names are the same. With the OR form a single row set would be
    // asked for twice, and binds would need two entries to fill both placeholders.
    sql = head + u" where keyword = :upper_lyr_keyword";
    binds = {k_name};
  } else {
    sql = head + u" where keyword = :upper_lyr_keyword  OR keyword = :default_keyword";
    binds = {k_name, d_name};
  }
  if (int rc = db_dbtune_keyword_init(out)) return rc;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  // Bind positions count from 1 in the order the placeholders stand in the text, so binds must
  // list the keyword before the default keyword.
  for (size_t i = 0; rc == 0 && i < binds.size(); ++i) rc = c.setWString(int(i) + 1, 0, binds[i].c_str());
  if (rc == 0) rc = c.execute();
  bool rows = false;
  // A successful execute already stands on the first row, so fetch comes at the end of a pass. The
  // loop ends with a nonzero rc, and QO_NO_MORE_ROWS is the normal one.
  for (; rc == 0; rc = c.fetch()) {
    rows = true;
    const std::u16string row_keyword = column_text(c, 1, DBTUNE_NAME_LEN);
    const std::u16string name = column_text(c, 2, DBTUNE_NAME_LEN);
    int ind = 0;
    std::vector<VYRWCHAR> buf(upper ? kConfigUnits : DBTUNE_ERROR_CONFIG_LEN, 0);
    c.getWString(3, &ind, buf.data(), buf.size());
    const std::u16string text = ind == kCursorNull ? std::u16string() : std::u16string(buf.data());
    // With K = ROADS and D = DEFAULTS, a ROADS row is own and a DEFAULTS row is not. The flag goes
    // to db_dbtune_set_param negated, which keeps the two sets of values apart in the record, so
    // the OR query needs no ORDER BY.
    const bool own = same(row_keyword, k_name);
    if (own) {
      out->own_rows = 1;
      vyr::core::wcopy(out->name, DBTUNE_NAME_LEN, k_name);
    }
    const int stored = db_dbtune_set_param(out, !own, name.c_str(), text);
    // A parameter name the record does not know is logged and passed over, so one stray row does
    // not keep the keyword's other values from being read. Other failures end the read. The insert
    // path is stricter and refuses such a name.
    if (stored == QO_UNKNOWN_DBTUNE_PARAMETER) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "Warning: Invalid dbtune Parameter found in dbtune table:\n\tConfig keyword: %U\n\tParameter "
                       "name: %U\n",
                       row_keyword.c_str(), name.c_str());
      if (ind != kCursorNull) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "\tConfig String : %U\n", buf.data());
    } else if (stored != 0) {
      return stored;
    }
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  // When just the default keyword had rows, the record takes its name while own_rows stays 0.
  // db_dbtune_read_keyword relies on this pair for LOGFILE_DEFAULTS.
  if (rows && !out->own_rows) vyr::core::wcopy(out->name, DBTUNE_NAME_LEN, d_name);
  return 0;
}

// The "_ARCHIVE" form of a history table's keyword, when that has rows.
int archive_keyword(DB_INSTANCE* inst, std::u16string* k_name) {
  // The suffix has 8 characters, so the longest keyword that still gets it, 23 characters, becomes
  // 31. A keyword that already contains the suffix is left as it is, which prevents a doubled one.
  if (k_name->size() >= kArchiveKeywordMax || k_name->find(u"_ARCHIVE") != std::u16string::npos) return 0;
  const std::u16string archive = *k_name + u"_ARCHIVE";
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT COUNT(*) FROM " + table(inst) + u" WHERE keyword = :archive_keyword");
  if (rc == 0) rc = c.setWString(1, 0, archive.c_str());
  if (rc == 0) rc = c.execute();
  int64_t n = 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, &n);
  // A missing table is no failure here: the keyword stays unchanged and the read that follows
  // meets the missing table itself.
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  // The caller's keyword is replaced just when the archive form has rows; otherwise the history
  // table uses the plain keyword's configuration.
  if (n > 0) *k_name = archive;
  return 0;
}

// ---- the package calls

std::u16string procedure(DB_INSTANCE* inst, const char* name, bool with_value) {
  // The block catches its own exceptions and hands them out through :sql_code and :error_string,
  // so execute can succeed although the package call failed. The outcome has to be read with
  // block_result after each execute. A placeholder repeated in a PL/SQL block is one bind, which
  // makes :sql_code number 4 with a value and number 3 without.
  return u"BEGIN /* Wendal plsql */ " + inst->admin_schema + u".dbtune_util." + vyr::core::widen(name) +
         (with_value ? u" (:key,:param_name,:config_str); :sql_code := " : u" (:key,:param_name); :sql_code := ") +
         inst->admin_schema +
         u".vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
}

int prepare_block(DB_INSTANCE* inst, OraCursor& c, const char* name, bool with_value) {
  // The entries follow the first appearance of the placeholders in the block: key, parameter name,
  // configuration string, code, error text. A change to the text made by procedure() must be
  // matched here and in the positions given to block_result.
  const CursorParam with[] = {{DB_CT_NSTRING, DBTUNE_NAME_LEN},
                              {DB_CT_NSTRING, DBTUNE_NAME_LEN},
                              {DB_CT_NCLOB, 0},
                              {DB_CT_INTEGER, 0, ParamDirection::kOutput},
                              {DB_CT_NSTRING, kDbtuneErrorUnits, ParamDirection::kOutput}};
  const CursorParam without[] = {{DB_CT_NSTRING, DBTUNE_NAME_LEN},
                                 {DB_CT_NSTRING, DBTUNE_NAME_LEN},
                                 {DB_CT_INTEGER, 0, ParamDirection::kOutput},
                                 {DB_CT_NSTRING, kDbtuneErrorUnits, ParamDirection::kOutput}};
  const int rc = with_value ? c.prepareCall(inst, nullptr, procedure(inst, name, true), with, false)
                            : c.prepareCall(inst, nullptr, procedure(inst, name, false), without, false);
  return rc == 0 ? 0 : prepare_failure(inst, c, rc);
}

// The block's outcome: 0; the package's own codes; -41 for a value too large; a
// deleted nothing (100) as -1002; else -51 with the DBMS code. The message names the
// procedure and the block's SQLERRM is its second text.
int block_result(DB_INSTANCE* inst, OraCursor& c, int sql_code_pos, const char* name) {
  // sql_code_pos is the bind number of :sql_code, 4 for the insert and update blocks and 3 for the
  // delete block, which has no configuration string.
  int64_t code = 0;
  VYRWCHAR text[kDbtuneErrorUnits + 1] = {};
  if (!db_block_failed(c, sql_code_pos, &code, text, kDbtuneErrorUnits + 1)) return 0;
  // The writes' message is padded; the delete's is not.
  const bool write = std::string_view(name) == "insert_dbtune";
  const std::string message = "Error executing stored procedure" + std::string(write ? 47 : 1, ' ') +
                              vyr::core::narrow(inst->admin_schema) + ".dbtune_util." + name;
  // The length is passed in bytes while the text is UTF-16, so a message of 10 units is given as
  // 20.
  const int32_t bytes = int32_t(std::u16string_view(text).size() * 2);
  const int32_t sql_code = int32_t(code);
  // This call comes first because it records the DBMS code and both texts. The branches below then
  // replace just the code for the cases that have a meaning of their own.
  int32_t rc = db_stored_procedure_result(inst, sql_code, message.c_str(), text, bytes);
  // ORA-01401 is a value too large for its column. It is accepted with either sign, since SQLCODE
  // reports Oracle errors as negative numbers.
  if (sql_code == 1401 || sql_code == -1401) {
    rc = QO_INTEGRITY_VIOLATION;
  } else if (sql_code == 100) {
    // 100 is PL/SQL's no-data-found, positive unlike other Oracle errors. It says that no row
    // matched, which is not a DBMS failure, so the DBMS code is cleared.
    rc = QO_NO_ROWS_DELETED;
    inst->common.xerr.dbms_code = 0;
  } else {
    return rc;
  }
  inst->common.xerr.code = rc;
  return rc;
}

// Clears the whole structure before filling it, so nothing of an earlier row remains. A null error
// is accepted, which lets the callers pass on whatever they were given.
void fill_error(DBTUNE_ERROR_INFO* error, const std::u16string& keyword, const std::u16string& name,
                const std::u16string& value) {
  if (!error) return;
  *error = DBTUNE_ERROR_INFO{};
  vyr::core::wcopy(error->keyword, DBTUNE_NAME_LEN, keyword);
  vyr::core::wcopy(error->parameter_name, DBTUNE_NAME_LEN, name);
  vyr::core::wcopy(error->config_string, DBTUNE_ERROR_CONFIG_LEN, value);
}

// One row through the insert or the update block.
int db_dbtune_exec_row(DB_INSTANCE* inst, OraCursor& c, const char* name, const std::u16string& keyword,
             const std::u16string& param, const std::u16string& value, DBTUNE_ERROR_INFO* error) {
  // The cursor must come from prepare_block with a value. It is prepared once and bound anew for
  // each row, so all three inputs are set on every call.
  int rc = c.setWString(1, 0, keyword.c_str());
  if (rc == 0) rc = c.setWString(2, 0, param.c_str());
  // An empty value is bound as null, in keeping with Oracle's treatment of an empty string as
  // null. The second argument is the null indicator: 1 for null, 0 for a value.
  if (rc == 0) rc = c.setNClob(3, value.empty() ? 1 : 0, value);
  if (rc == 0) rc = c.execute();
  // A failure here is one of binding or running the block itself, reported as an I/O error. What
  // the package raised inside the block comes from block_result below. Either way error names the
  // row.
  if (rc != 0) {
    fill_error(error, keyword, param, value);
    inst->common.xerr.code = QO_DB_IO_ERROR;
    return QO_DB_IO_ERROR;
  }
  rc = block_result(inst, c, 4, name);
  if (rc != 0) fill_error(error, keyword, param, value);
  return rc;
}

// ---- the working list of an insert

struct WorkKeyword {
  // Held in the form db_dbtune_keyword_name gives, so it can be written to the table as it stands.
  std::u16string name;
  DB_DBTUNE_KEYWORD record{};
};

// Owns its entries and frees record and entry together when the insert ends, on every return path.
// The entries are separate heap objects, so a WorkKeyword pointer handed out stays valid while the
// vector grows. The list is handed on by reference, since a copy would free the same entries
// again.
struct WorkList {
  std::vector<WorkKeyword*> keywords;
  ~WorkList() {
    for (WorkKeyword* k : keywords) {
      vyr::common::db_dbtune_keyword_free(&k->record);
      delete k;
    }
  }
  // Null means that the keyword has not been met yet. The comparison normalises both names, so two
  // spellings of one keyword share one entry.
  WorkKeyword* find(std::u16string_view name) {
    for (WorkKeyword* k : keywords)
      if (same(k->name, name)) return k;
    return nullptr;
  }
};

// A new entry: every parameter at its built-in default, which counts as unset, and the
// special keyword's own values in place of the defaults.
int db_dbtune_list_add_keyword(WorkList& list, const std::u16string& name, WorkKeyword** out, bool* added) {
  *added = false;
  // A keyword met before keeps its record, so parameters given in a second block for the same name
  // are added to those of the first. added stays false, which tells DB_dbtune_insert that the
  // special keyword needs no writing of its own.
  if ((*out = list.find(name))) return 0;
  auto* k = new WorkKeyword;
  k->name = db_dbtune_keyword_name(name.c_str());
  // The entry joins the list before anything below can fail, so the list's destructor releases it
  // on the early returns too.
  list.keywords.push_back(k);
  if (int rc = db_dbtune_keyword_init(&k->record)) return rc;
  // S_insert_dbtuneTab_data writes each entry whose default_set is on. Cleared here, the flag
  // comes to mean that a DEFAULTS block supplied the value, and the built-in default remains
  // available as the value for a template parameter.
  for (int32_t i = 0; i < k->record.count; ++i) k->record.entries[i].default_set = 0;
  if (const OraSpecialKeyword* special = db_dbtune_find_special(k->name)) {
    for (const OraSpecialParam& p : special->params) {
      // A special parameter without a value of its own keeps the built-in default but still counts
      // as one the keyword must carry.
      if (!p.value) continue;
      // entries is ordered by position, not by id, and index translates the id into that position.
      DbtuneEntry& e = k->record.entries[k->record.index[p.id]];
      if (e.numeric) {
        e.default_number = std::strtod(p.value, nullptr);
      } else {
        // The record owns its default text, so the old one is freed before it is replaced. If the
        // copy fails the pointer is null, and the later release of the record does not meet the
        // freed text.
        std::free(e.default_text);
        if (!(e.default_text = vyr::core::wdup(vyr::core::widen(p.value)))) return QO_OUT_OF_MEMORY;
      }
    }
  }
  *out = k;
  *added = true;
  return 0;
}

int db_dbtune_collect_keyword(DB_INSTANCE* inst, WorkList& list, const DBTUNE_KEYWORD_INFO& rec, DBTUNE_ERROR_INFO* error) {
  WorkKeyword* k = nullptr;
  bool added = false;
  if (int rc = db_dbtune_list_add_keyword(list, rec.keyword, &k, &added)) return rc;
  // Values given for DEFAULTS go to the default side of the record and those for other keywords to
  // the own side. The writer looks at the flags of both sides, so both kinds become rows.
  const bool defaults = same(k->name, u"DEFAULTS");
  for (int32_t p = 0; p < rec.num_parameters; ++p) {
    const DBTUNE_PARAM_INFO& param = rec.parameters[p];
    const std::u16string value = param.config_string ? std::u16string(param.config_string) : std::u16string();
    const int rc = db_dbtune_set_param(&k->record, defaults, param.parameter_name, value);
    // Unlike the read, which skips unknown names, an insert stops here and returns the offending
    // row in error.
    if (rc == QO_UNKNOWN_DBTUNE_PARAMETER) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "Error Invalid dbtune Parameter found in dbtune file:\n\tConfig keyword: %U\n\tParameter "
                       "name: %U\n",
                       k->name.c_str(), param.parameter_name);
      if (param.config_string)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "\tConfig String : %U\n", param.config_string);
      fill_error(error, k->name, param.parameter_name, value);
      return rc;
    }
    if (rc != 0) return rc;
  }
  // The obsolete parameters are translated after the loop, when all of the keyword's values are in
  // the record. The writer skips entries marked obsolete.
  return db_dbtune_obsolete_apply(&k->record);
}

// A name shorter than the prefix gives false, because substr stops at the end of the name.
bool starts_with(const VYRWCHAR* name, std::u16string_view prefix) {
  return std::u16string_view(name).substr(0, prefix.size()) == prefix;
}

// Bounds and tolerances by dimension keep six decimals, so 0.0005 is written as 0.000500. Other
// numbers are cut to an integer toward zero, so 4.0 is written as 4.
std::u16string number_text(const DbtuneEntry& e, double v) {
  char buf[64];
  if (starts_with(e.name, u"SDO_UB_") || starts_with(e.name, u"SDO_LB_") || starts_with(e.name, u"SDO_TOLERANCE_"))
    std::snprintf(buf, sizeof buf, "%f", v);
  else
    std::snprintf(buf, sizeof buf, "%d", int(v));
  return vyr::core::widen(buf);
}

// The parameters of one keyword of the list as rows: its own values, those DEFAULTS
// gave it and, from its template, what it must carry (only those with only_missing).
int S_insert_dbtuneTab_data(DB_INSTANCE* inst, const std::u16string& keyword, bool only_missing, bool no_templates,
                  WorkList& list, DBTUNE_ERROR_INFO* error, bool warn) {
  // Both blocks are prepared once before the loop and used again for each row. The update serves
  // rows whose insert is refused, such as those of a keyword that is already stored.
  OraCursor insert, update;
  int rc = prepare_block(inst, insert, "insert_dbtune", true);
  if (rc == 0) rc = prepare_block(inst, update, "update_dbtune", true);
  if (rc != 0) {
    if (rc != QO_DB_CONNECTION_GONE)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_insert_dbtuneTab_data OCI oparse error.\n");
    return rc;
  }
  const std::u16string name = db_dbtune_keyword_name(keyword.c_str());
  WorkKeyword* k = list.find(name);
  // A keyword that is not in the list has nothing to write, which counts as success.
  if (!k) return 0;
  // With no_templates set there is no special keyword to consult, so a parameter nobody supplied
  // is left out, not filled in.
  const OraSpecialKeyword* special = no_templates ? nullptr : db_dbtune_find_special(name);
  for (int32_t i = 0; i < k->record.count; ++i) {
    const DbtuneEntry& e = k->record.entries[i];
    if (e.obsolete) continue;
    bool use_own = false;
    // An own value wins over a default. An entry with neither is written just when the keyword's
    // template lists its id, with the value db_dbtune_list_add_keyword prepared. For example, with
    // one parameter set by the caller and three listed in the template, the caller's row and the
    // remaining template rows are written.
    if (e.own_set) {
      if (only_missing) continue;
      use_own = true;
    } else if (e.default_set) {
      if (only_missing) continue;
    } else {
      bool listed = false;
      if (special)
        for (const OraSpecialParam& p : special->params) listed |= p.id == e.id;
      if (!listed) continue;
      if (warn)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "WARNING: Config parameter \"%U\" not found in keyword \"%U\". \n\t Inserting the default "
                         "values.\n",
                         e.name, name.c_str());
    }
    std::u16string value;
    // use_own picks the side of the record that the value comes from. A text entry with a null
    // pointer leaves value empty, and db_dbtune_exec_row binds that as null.
    if (e.numeric) value = number_text(e, use_own ? e.own_number : e.default_number);
    else if (const VYRWCHAR* t = use_own ? e.own_text : e.default_text) value = t;
    // Insert first and update after a failure lets the same call serve new and existing rows
    // without asking the table beforehand.
    rc = db_dbtune_exec_row(inst, insert, "insert_dbtune", name, e.name, value, error);
    if (rc != 0) {
      // The insert's error is wiped before the update is tried, so a successful update leaves no
      // trace of it and a failed one reports its own cause.
      if (error) *error = DBTUNE_ERROR_INFO{};
      vyr_xerr_clear(&inst->common.xerr);
      // The update's failure is reported under the insert's name, as the row's write.
      rc = db_dbtune_exec_row(inst, update, "insert_dbtune", name, e.name, value, error);
    }
    if (rc != 0) {
      vyr::common::db_dbtune_row_failed(inst->common.log, error, name, e.name, value);
      // The rollback can overwrite the instance's error record, so the row's error is saved around
      // it and put back for the caller. The commit comes at the end of DB_dbtune_insert, so the
      // rollback also takes back the rows of keywords written earlier in the same call.
      const DB_XERR kept = inst->common.xerr;
      db_rollback(inst);
      inst->common.xerr = kept;
      return rc;
    }
  }
  return 0;
}

// The keywords of the table, each a heap text.
int db_dbtune_keywords_read(DB_INSTANCE* inst, std::vector<std::u16string>* out) {
  // UNIQUE gives one row for each keyword, so the size of the result is also the number of records
  // db_dbtune_list_read allocates.
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT UNIQUE keyword FROM " + table(inst));
  if (rc == 0) rc = c.execute();
  for (; rc == 0; rc = c.fetch()) out->push_back(column_text(c, 1, DBTUNE_NAME_LEN));
  if (rc == QO_NO_MORE_ROWS) return 0;
  // Running out of memory keeps its code; other failures reach the caller as an I/O error.
  return rc == QO_OUT_OF_MEMORY ? rc : QO_DB_IO_ERROR;
}

// On failure Oracle's error is copied into the instance before the general I/O code is returned,
// so the caller can still ask for the cause.
int commit(DB_INSTANCE* inst) {
  if (db_commit(inst) == 0) return 0;
  DB_OCI_ERROR e;
  db_instance_get_oci_error(&e, inst);
  db_instance_set_dbms_error(inst, &e);
  return QO_DB_IO_ERROR;
}

// The configuration-string column re-typed to NCLOB through a copy; the first failure
// is Oracle's code.
int convert_config_column(DB_INSTANCE* inst) {
  // The order keeps the strings in at least one column throughout: add the copy, fill it, drop the
  // old column, rename the copy. Oracle commits with each DDL statement, so a run that stops
  // leaves its finished steps in place. Stopped before the drop, the next db_dbtune_table_check
  // starts this function again; stopped after it, that check does the rename alone.
  const std::u16string t = table(inst);
  const std::u16string steps[] = {
      u" ALTER TABLE " + t + u" ADD              (config_string_tmp  NCLOB NULL)",
      u"UPDATE " + t + u" set config_string_tmp =              config_string",
      u" ALTER TABLE " + t + u" DROP (config_string)",
      u" ALTER TABLE " + t + u" RENAME COLUMN              config_string_tmp TO config_string"};
  for (size_t i = 0; i < 4; ++i) {
    const int32_t rc = db_execute_immediate(inst, steps[i].c_str(), 0, i == 3 ? kExecCommit : kExecDefault);
    // ORA-01430 says that the column to be added is already there. The update that follows fills
    // it again from config_string, so a half-done copy does no harm. In a later step the same code
    // counts as a failure.
    if (rc == 1430 && i == 0) continue;  // left by an interrupted run
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace

int db_dbtune_read_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword,
                           const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out) {
  // keyword may be null or normalise to nothing, in which case the default keyword alone is read.
  // default_keyword is required.
  if (!inst || !out || !default_keyword) return QO_INVALID_POINTER;
  std::u16string k_name = keyword ? db_dbtune_keyword_name(keyword) : std::u16string();
  const std::u16string d_name = db_dbtune_keyword_name(default_keyword);
  // The flag marks a history table, and the switch to the archive form has to come before the read
  // so that the query and the own-row test use the same name.
  if (!k_name.empty() && (object_flags & DB_DBTUNE_ARCHIVING_FLAG))
    if (int rc = archive_keyword(inst, &k_name)) return rc;
  out->own_rows = 0;
  out->name[0] = 0;
  int rc = read_rows(inst, k_name, d_name, true, out);
  if (rc != 0) {
    // Marks left by the failed first pass are cleared before the second, which reads the strings
    // without folding them on the server. The result of the second pass is final.
    out->own_rows = 0;
    out->name[0] = 0;
    if ((rc = read_rows(inst, k_name, d_name, false, out)) != 0) return rc;
  }
  // For log files the default keyword is a full answer: if the requested keyword has no rows but
  // LOGFILE_DEFAULTS has, the record counts as having rows of its own. With other default keywords
  // own_rows stays 0 and the caller can see that the keyword itself was not found.
  if (d_name == u"LOGFILE_DEFAULTS" && !out->own_rows && std::u16string_view(out->name) == d_name) out->own_rows = 1;
  return 0;
}

int db_dbtune_table_check(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  const std::u16string t = table(inst);
  const std::u16string sql = u"SELECT config_string FROM " + t;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  // A describe returns the column's type without running the query or fetching a row, and an
  // absent table or column shows up as an error.
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDescribe);
  DB_VYA_COLUMN col{};
  if (rc == 0) rc = db_vya_describe_column(&vya, &col, 1);
  db_vya_free(&vya);
  if (rc == 942) return QO_TABLE_NOEXIST;
  // A conversion stopped between its drop and its rename leaves the strings only in the
  // copy: the rename finishes it.
  if ((rc == 904 || rc == QO_COLUMN_NOEXIST) && db_table_describe_probe(inst, u"config_string_tmp", t) == 0) {
    const int32_t renamed = db_execute_immediate(
        inst, (u" ALTER TABLE " + t + u" RENAME COLUMN              config_string_tmp TO config_string").c_str(), 0,
        kExecCommit);
    return renamed > 0 ? db_map_dbms_error(inst, renamed) : renamed;
  }
  // Positive codes are Oracle's and get mapped, while negative ones are already the engine's own
  // and pass unchanged.
  if (rc > 0) rc = db_map_dbms_error(inst, rc);
  if (rc != 0) return rc;
  // Oracle describes an NCLOB with the CLOB type code too, so a converted column ends the check
  // here and a repeated call changes nothing.
  if (col.type == SQLT_CLOB) return 0;
  return convert_config_column(inst);
}

int db_dbtune_list_read(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter,
                        DBTUNE_KEYWORD_INFO*** list, int32_t* count, DbtuneListing listing) {
  if (!inst || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  const std::u16string k_name = keyword && keyword[0] ? db_dbtune_keyword_name(keyword) : std::u16string();
  const std::u16string p_name = parameter && parameter[0] ? db_dbtune_keyword_name(parameter) : std::u16string();
  // A named keyword needs one record. For a full listing the number of distinct keywords is read
  // first, because the block below is allocated once and does not grow.
  size_t n = 1;
  if (k_name.empty()) {
    std::vector<std::u16string> names;
    if (int rc = db_dbtune_keywords_read(inst, &names)) return rc;
    // An empty table is a success with a null list and a count of 0, set above.
    if (names.empty()) return 0;
    n = names.size();
  }
  // n pointers, then the n records they point to.
  void* block = std::calloc(n, sizeof(DBTUNE_KEYWORD_INFO*) + sizeof(DBTUNE_KEYWORD_INFO));
  if (!block) return QO_NO_CONVERTER;
  // The pointer array and the records share one zeroed allocation, so records that no row reaches
  // have no parameters and a null array.
  auto** records = static_cast<DBTUNE_KEYWORD_INFO**>(block);
  auto* items = reinterpret_cast<DBTUNE_KEYWORD_INFO*>(records + n);
  for (size_t i = 0; i < n; ++i) records[i] = &items[i];
  const std::u16string head = u"SELECT keyword, parameter_name, config_string FROM   " + table(inst) + u" WHERE  keyword = :keyword";
  std::u16string sql;
  if (!k_name.empty() && !p_name.empty()) sql = head + u"  AND parameter_name = :parameter_name";
  else if (!k_name.empty()) sql = head;
  else {
    sql = u"SELECT keyword, parameter_name, config_string FROM " + table(inst) + u" ";
    // The listing for a connection without binary storage drops whole keywords, not single rows:
    // one parameter with a listed value excludes all rows of its keyword. TO_CHAR is needed
    // because Oracle does not compare a LOB column with = directly.
    if (listing == DbtuneListing::kForTheConnection && !inst->allow_binary_storage)
      sql += u" WHERE keyword NOT IN (select keyword from " + table(inst) +
             u" WHERE TO_CHAR(config_string) = 'VYRBINARY' OR TO_CHAR(config_string) = 'VYRLOB' OR "
             u"TO_CHAR(config_string) = 'OGCWKB') ";
    // The loop below opens a new record whenever the keyword changes from the row before, so equal
    // keywords must arrive next to each other.
    sql += u"order by keyword";
  }
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0 && !k_name.empty()) rc = c.setWString(1, 0, k_name.c_str());
  if (rc == 0 && !p_name.empty()) rc = c.setWString(2, 0, p_name.c_str());
  if (rc == 0) rc = c.execute();
  int32_t opened = 0;
  for (; rc == 0; rc = c.fetch()) {
    const std::u16string row_keyword = column_text(c, 1, DBTUNE_NAME_LEN);
    // Rows for A, A and B open record 0 at the first row, add to it at the second and open record
    // 1 at the third, leaving opened at 2.
    if (opened == 0 || !same(row_keyword, records[opened - 1]->keyword)) {
      // The break leaves rc at 0, so the keywords collected so far are returned as a success.
      if (size_t(opened) == n) break;  // a keyword added since the count
      vyr::core::wcopy(records[opened]->keyword, DBTUNE_NAME_LEN, row_keyword);
      ++opened;
    }
    DBTUNE_KEYWORD_INFO* r = records[opened - 1];
    // The array grows by one for each row. The result goes to a separate pointer because realloc
    // keeps the old block when it fails, and the record must still own that block when the list is
    // freed.
    void* grown = std::realloc(r->parameters, size_t(r->num_parameters + 1) * sizeof(DBTUNE_PARAM_INFO));
    if (!grown) {
      rc = QO_OUT_OF_MEMORY;
      break;
    }
    r->parameters = static_cast<DBTUNE_PARAM_INFO*>(grown);
    DBTUNE_PARAM_INFO& p = r->parameters[r->num_parameters];
    p = DBTUNE_PARAM_INFO{};
    vyr::core::wcopy(p.parameter_name, DBTUNE_NAME_LEN, column_text(c, 2, DBTUNE_NAME_LEN));
    if (!(p.config_string = vyr::core::wdup(column_text(c, 3, kConfigUnits)))) {
      rc = QO_OUT_OF_MEMORY;
      break;
    }
    // Counted after both texts are in place, so num_parameters covers complete entries and the
    // slot of a failed copy stays outside it.
    ++r->num_parameters;
  }
  // A keyword without rows is no error: the caller then gets a list that is not null together with
  // a count of 0. On a real failure the list is freed here and the outputs stay null and 0.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    MUB_dbtunekeywordinfo_free_list(records, int32_t(n));
    return rc;
  }
  *list = records;
  *count = opened;
  return 0;
}

int db_read_compress_config(DB_INSTANCE* inst, DB_COMPRESS_CONFIG* config) {
  if (!inst || !config) return QO_INVALID_POINTER;
  *config = DB_COMPRESS_CONFIG{};
  // The check comes before the listing because it can finish or carry out the change of the column
  // to NCLOB, and it returns the missing-table code if there is no table.
  if (int rc = db_dbtune_table_check(inst)) return rc;
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  if (int rc = db_dbtune_list_read(inst, u"DEFAULTS", u"COMPRESS_ROLLBACK_SEGMENT", &list, &count)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "db_read_compress_config ()                             Parameter read ERROR: %d\n", rc);
    return rc;
  }
  // list[0] is looked at just when a row was found. The query names one keyword, so there is at
  // most one record.
  if (count > 0)
    for (int32_t i = 0; i < list[0]->num_parameters; ++i) {
      const DBTUNE_PARAM_INFO& p = list[0]->parameters[i];
      if (!same(p.parameter_name, u"COMPRESS_ROLLBACK_SEGMENT")) continue;
      // A null string becomes an empty segment name, and set is still 1: it says that the
      // parameter has a row, not that the name is filled.
      vyr::core::wcopy(config->rollback_segment, 32, std::u16string(p.config_string ? p.config_string : u""));
      config->set = 1;
    }
  MUB_dbtunekeywordinfo_free_list(list, count);
  return 0;
}

// An empty segment with a return of 0 means that none is configured. On an error the segment is
// empty as well, so the return code has to be looked at first.
int32_t db_compress_segment_of_dbtune(DB_INSTANCE* inst, std::u16string* segment) {
  if (!segment) return QO_INVALID_POINTER;
  segment->clear();
  DB_COMPRESS_CONFIG config{};
  if (int rc = db_read_compress_config(inst, &config)) return rc;
  if (config.set) *segment = config.rollback_segment;
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_dbtune_get_list(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter,
                       DBTUNE_KEYWORD_INFO*** list, int32_t* count) {
  return db_dbtune_list_read(inst, keyword, parameter, list, count);
}

// The caller gets an array of separately allocated texts, which goes back through
// MUB_dbtune_free_keyword_list. With no keywords the array is null and the count 0.
int DB_dbtune_get_keywords(DB_INSTANCE* inst, VYRWCHAR*** keywords, int32_t* count) {
  if (!inst || !keywords || !count) return QO_INVALID_POINTER;
  *keywords = nullptr;
  *count = 0;
  std::vector<std::u16string> names;
  if (int rc = db_dbtune_keywords_read(inst, &names)) return rc;
  if (names.empty()) return 0;
  auto** out = static_cast<VYRWCHAR**>(std::calloc(names.size(), sizeof(VYRWCHAR*)));
  if (!out) return QO_OUT_OF_MEMORY;
  for (size_t i = 0; i < names.size(); ++i)
    if (!(out[i] = vyr::core::wdup(names[i]))) {
      // i is the number of texts already copied, so the slot that failed is left out of the
      // release.
      MUB_dbtune_free_keyword_list(out, int32_t(i));
      return QO_OUT_OF_MEMORY;
    }
  *keywords = out;
  *count = int32_t(names.size());
  return 0;
}

// Takes the names from the fixed table below and does not touch the instance or the database, so
// it answers without a connection.
int DB_dbtune_get_parameters(DB_INSTANCE*, VYRWCHAR*** names, int32_t* count) {
  if (!names || !count) return QO_INVALID_POINTER;
  *names = nullptr;
  *count = 0;
  // The listing's own order: the current texts, then the current numbers.
  static const char* const kListed[] = {
      "F_STORAGE", "F_INDEX_AREA", "F_INDEX_LEN", "F_INDEX_FID", "S_STORAGE", "S_INDEX_ALL", "S_INDEX_SP_FID",
      "B_STORAGE", "B_INDEX_ROWID", "B_INDEX_SHAPE", "B_INDEX_USER", "B_INDEX_XML", "B_INDEX_RASTER",
      "B_INDEX_TO_DATE", "A_STORAGE", "A_INDEX_ROWID", "A_INDEX_SHAPE", "A_INDEX_STATEID", "A_INDEX_USER",
      "A_INDEX_XML", "A_INDEX_RASTER", "D_STORAGE", "D_INDEX_STATE_ROWID", "D_INDEX_DELETED_AT", "GEOMETRY_STORAGE",
      "ATTRIBUTE_BINARY", "ST_GEOM_LOB_STORAGE", "ST_INDEX_PARTITION_LOCAL", "SDO_INDEX_SHAPE", "SDO_A_INDEX_SHAPE",
      "SDO_DIMNAME_1", "SDO_DIMNAME_2", "SDO_DIMNAME_3", "SDO_DIMNAME_4", "SDO_INDEX", "QO_ANNOCAD_LOB_STORAGE",
      "SDO_ELEM_INFO_VARRAY_STORAGE", "SDO_ORDINATES_VARRAY_STORAGE", "LF_INDEXES", "LF_STORAGE", "LD_STORAGE",
      "LD_INDEX_ROWID", "LD_INDEX_DATA_ID", "SESSION_STORAGE", "SESSION_INDEX", "RAS_STORAGE", "RAS_INDEX_ID",
      "BND_STORAGE", "BND_INDEX_ID", "BND_INDEX_COMPOSITE", "AUX_STORAGE", "AUX_INDEX_COMPOSITE", "BLK_STORAGE",
      "BLK_INDEX_COMPOSITE", "RASTER_STORAGE", "RDT_STORAGE", "RDT_INDEX_COMPOSITE", "XML_DOC_INDEX",
      "XML_DOC_STORAGE", "XML_DOC_UNCOMPRESSED_TYPE", "XML_DOC_MODE", "XML_DOC_TEXT_TYPE", "XML_DOC_LOB_STORAGE",
      "XML_DOC_VAL_LOB_STORAGE", "XML_IDX_STORAGE", "XML_IDX_INDEX_PK", "XML_IDX_INDEX_ID", "XML_IDX_INDEX_TAG",
      "XML_IDX_INDEX_DOUBLE", "XML_IDX_INDEX_TEXT", "XML_IDX_INDEX_STRING", "XML_IDX_TEXT_UPDATE_METHOD",
      "XML_IDX_TEXT_UPDATE_MEMORY", "XML_IDX_TEXT_TAG_STORAGE", "XML_INDEX_TAGS_TABLE", "XML_INDEX_TAGS_INDEX",
      "XML_COLUMN_STORAGE", "XMLDB_INDEX_FULLTEXT", "XMLDB_INDEX_TAG", "COMMENT", "UI_TEXT", "UI_NETWORK_TEXT",
      "UI_TOPOLOGY_TEXT", "COMPRESS_ROLLBACK_SEGMENT", "STATE_LINEAGES_TABLE", "STATE_LINEAGES_INDEX",
      "STATES_TABLE", "STATES_INDEX", "VERSIONS_TABLE", "VERSIONS_INDEX", "MVTABLES_MODIFIED_TABLE",
      "MVTABLES_MODIFIED_INDEX", "UNICODE_STRING", "UI_TERRAIN_TEXT", "SDO_TESSELLATION", "SDO_DIM_X_LOWER",
      "SDO_DIM_X_UPPER", "SDO_DIM_Y_LOWER", "SDO_DIM_Y_UPPER", "SDO_DIM_TOLERANCE", "SDO_LB_1", "SDO_UB_1",
      "SDO_TOLERANCE_1", "SDO_LB_2", "SDO_UB_2", "SDO_TOLERANCE_2", "SDO_LB_3", "SDO_UB_3", "SDO_TOLERANCE_3",
      "SDO_LB_4", "SDO_UB_4", "SDO_TOLERANCE_4", "SDO_ORDCNT", "SDO_SRID", "SDO_LEVEL", "SDO_VYRGRID_LEVEL1",
      "SDO_VYRGRID_LEVEL2", "SDO_VYRGRID_LEVEL3", "SDO_NUMTILES", "SDO_MAXLEVEL", "SDO_COMMIT_INTERVAL",
      "SESSION_TEMP_TABLE"};
  // The array has room for kDbtuneParamCount names, so kListed must not grow beyond that constant.
  // count returns the number of names filled in.
  auto** out = static_cast<VYRWCHAR**>(std::calloc(kDbtuneParamCount, sizeof(VYRWCHAR*)));
  if (!out) return QO_OUT_OF_MEMORY;
  int32_t n = 0;
  for (const char* name : kListed)
    if (!(out[n++] = vyr::core::wdup(vyr::core::widen(name)))) {
      MUB_dbtune_free_parameter_list(out, n);
      return QO_OUT_OF_MEMORY;
    }
  *names = out;
  *count = n;
  return 0;
}

// Works in stages: check all clause texts, collect and write each record, add the special keywords
// the caller left out, then commit once. A null record is skipped in the first two stages, and a
// null records array is accepted when count is 0.
int DB_dbtune_insert(DB_INSTANCE* inst, DBTUNE_KEYWORD_INFO** records, int32_t count, int32_t no_templates,
                     DBTUNE_ERROR_INFO* error) {
  if (!inst || (count > 0 && !records)) return QO_INVALID_POINTER;
  if (error) *error = DBTUNE_ERROR_INFO{};
  // A clause text that would end its DDL is refused by name before any row is written.
  const DbtuneParamDef* defs = db_dbtune_param_table();
  // A separate pass over all records, so that a refusal in the last one still leaves the table
  // untouched.
  for (int32_t r = 0; r < count; ++r) {
    for (int32_t p = 0; records[r] && p < records[r]->num_parameters; ++p) {
      const DBTUNE_PARAM_INFO& param = records[r]->parameters[p];
      const std::u16string name = db_dbtune_keyword_name(param.parameter_name);
      const std::u16string value = param.config_string ? std::u16string(param.config_string) : std::u16string();
      bool refused = false;
      // A name that is not in the parameter table leaves refused at false and passes this stage;
      // db_dbtune_collect_keyword rejects it later with its own message.
      for (int32_t d = 0; d < kDbtuneParamCount; ++d)
        if (name == vyr::core::widen(defs[d].name))
          refused = vyr::common::db_dbtune_param_in_ddl(defs[d].name, defs[d].numeric) &&
                    vyr::common::db_dbtune_clause_ends_ddl(value);
      if (!refused) continue;
      const std::u16string keyword = db_dbtune_keyword_name(records[r]->keyword);
      fill_error(error, keyword, name, value);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "Refused storage text in dbtune:\n\tConfig keyword: %U\n\tParameter name: %U\n",
                       keyword.c_str(), name.c_str());
      return QO_INVALID_PARAM_VALUE;
    }
  }
  // One list serves the whole call, so the last stage can tell which special keywords the caller
  // has already supplied.
  WorkList list;
  int rc = 0;
  for (int32_t r = 0; r < count; ++r) {
    if (!records[r]) continue;
    if ((rc = db_dbtune_collect_keyword(inst, list, *records[r], error)) != 0) return rc;
    // A keyword that appears in two records is written again with the merged values; rows that the
    // insert block then refuses go through the update block.
    if ((rc = S_insert_dbtuneTab_data(inst, records[r]->keyword, false, no_templates != 0, list, error, true)) != 0) return rc;
  }
  // With templates allowed, special keywords missing from the input are written from their
  // built-in values.
  if (!no_templates)
    for (const OraSpecialKeyword& special : db_dbtune_special_keywords()) {
      WorkKeyword* k = nullptr;
      bool added = false;
      const std::u16string name = vyr::core::widen(special.name);
      if ((rc = db_dbtune_list_add_keyword(list, name, &k, &added)) != 0) return rc;
      // added is false for a special keyword the caller supplied, since its missing parameters
      // were filled in when its record was written. The warning about inserted defaults is asked
      // for just when the caller passed records, as a call without any wants nothing but the
      // defaults.
      if (added && (rc = S_insert_dbtuneTab_data(inst, name, false, false, list, error, records != nullptr)) != 0) return rc;
    }
  return commit(inst);
}

int DB_dbtune_delete_data(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter) {
  if (!inst) return QO_INVALID_POINTER;
  // The keyword is required, so a delete cannot be asked for without naming one.
  if (!keyword || !keyword[0]) return QO_INVALID_PARAM_VALUE;
  const std::u16string k_name = db_dbtune_keyword_name(keyword);
  const std::u16string p_name = parameter ? db_dbtune_keyword_name(parameter) : std::u16string();
  OraCursor c;
  int rc = prepare_block(inst, c, "delete_dbtune", false);
  if (rc != 0) {
    if (rc != QO_DB_CONNECTION_GONE)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_dbtune_delete_data OCI oparse error.\n");
    return rc;
  }
  rc = c.setWString(1, 0, k_name.c_str());
  // A null parameter is bound as null, marked by the indicator 1. An empty but non-null one is
  // bound as a value, so the two reach the procedure through different indicators.
  if (rc == 0) rc = c.setWString(2, parameter ? 0 : 1, p_name.c_str());
  if (rc == 0) rc = c.execute();
  if (rc != 0) return QO_DB_IO_ERROR;
  // The result code is bind 3 in this block. If nothing matched, the caller gets
  // QO_NO_ROWS_DELETED and no commit takes place.
  if ((rc = block_result(inst, c, 3, "delete_dbtune")) != 0) return rc;
  // A delete outside a user transaction is kept at once, as an insert is.
  return db_trans_in_user_trans(inst) ? 0 : commit(inst);
}

int DB_read_system_tab_storage_config(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_SYSTAB_STORAGE_CONFIG* config) {
  if (!inst || !config) return QO_INVALID_POINTER;
  // The whole structure is zeroed first, so a return of 0 with state still at zero means that no
  // configuration was found for the keyword.
  std::memset(config, 0, sizeof *config);
  int rc = db_dbtune_table_check(inst);
  // A column type the check does not accept is no obstacle to reading the keyword, so that code
  // goes the same way as success.
  if (rc == 0 || rc == QO_INVALID_COLUMN_TYPE) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if ((rc = vyr::common::db_dbtune_get_keyword(inst, 0, keyword, &k)) != 0) return rc;
    // Values that come from the default keyword alone do not count as storage for the system
    // tables; state is left unset and the caller can tell.
    if (!k->own_rows) return 0;
    // The order of the ids fixes the meaning of config->text: slot 0 holds B_STORAGE, slot 1
    // B_INDEX_USER, slot 12 XML_INDEX_TAGS_INDEX. The list must stay in step with the readers of
    // that array.
    const int32_t ids[DB_SYSTAB_STORAGE_TEXTS] = {
        kB_STORAGE,           kB_INDEX_USER,        kB_INDEX_ROWID,          kSTATES_TABLE,
        kSTATES_INDEX,        kSTATE_LINEAGES_TABLE, kSTATE_LINEAGES_INDEX,  kVERSIONS_TABLE,
        kVERSIONS_INDEX,      kMVTABLES_MODIFIED_TABLE, kMVTABLES_MODIFIED_INDEX, kXML_INDEX_TAGS_TABLE,
        kXML_INDEX_TAGS_INDEX};
    config->state = DB_SYSTAB_STORAGE_FILLED;
    for (int32_t i = 0; i < DB_SYSTAB_STORAGE_TEXTS; ++i)
      vyr::core::wcopy(config->text[i], DB_SYSTAB_STORAGE_TEXT_LEN,
                       std::u16string(vyr::common::db_dbtune_param_get_string(k, ids[i])));
    return 0;
  }
  if (rc == QO_TABLE_NOEXIST) {
    // With no dbtune table the same storage texts are read from etc/dbtune.vyr under the directory
    // DIZUVEV names. Without the variable there is no second source, and the missing-table code is
    // returned.
    const char* home = std::getenv("DIZUVEV");
    if (!home) {
      std::fprintf(stderr, "WARNING: DIZUVEV environment variable not found.\n");
      return QO_TABLE_NOEXIST;
    }
    const std::u16string path = vyr::core::widen(std::string(home) + "/etc/dbtune.vyr");
    rc = MUB_dbtuneFile_read_sysconfig(keyword, path.c_str(), config);
    if (rc != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "WARNING: (%d) Unable to read system table storage config from %U\n",
                       rc, path.c_str());
    return rc;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "DB_read_system_tab_storage_config() ERROR: Reading dbtune table (%d)\n", rc);
  return rc;
}

}  // extern "C"
