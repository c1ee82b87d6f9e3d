// What the operations on a multiversioned table's delta rows share: the state lists,
// the lineage selections, the bound statements and the working logs of the shapes and
// XML documents of the rows that go.
#include "vyr/cli/versioning/delta_rows.h"

#include <climits>
#include <iterator>
#include <string>
#include <vector>

#include "vyr/backend/logfile.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

// One item of a state list: blanks around an optional sign and at most 18 digits.
bool read_state_id(const std::u16string& item, int64_t* id) {
  // An item of blanks alone has no first character and is refused; otherwise both ends exist. For
  // " -12 " the trimmed text is "-12", at is 1, and the result is -12.
  size_t b = item.find_first_not_of(u" \t\r\n");
  size_t e = item.find_last_not_of(u" \t\r\n");
  if (b == std::u16string::npos) return false;
  const std::u16string w = item.substr(b, e - b + 1);
  size_t at = w[0] == u'-' ? 1 : 0;
  // Refuses a lone minus sign, and caps the digits at 18 so that v can't overflow: the largest
  // value, 999999999999999999, is well inside int64_t.
  if (w.size() <= at || w.size() - at > 18) return false;
  int64_t v = 0;
  for (size_t i = at; i < w.size(); ++i) {
    if (w[i] < u'0' || w[i] > u'9') return false;
    v = v * 10 + (w[i] - u'0');
  }
  *id = at ? -v : v;
  return true;
}

}  // namespace

// Reads a comma-separated list strictly: an empty text, a doubled comma or a trailing one gives an
// empty item and fails. After a failure ids may hold the items read before the bad one, so callers
// must check the result first.
int db_delta_parse_state_list(const VYRWCHAR* text, std::vector<int64_t>* ids) {
  ids->clear();
  if (!text) return QO_INVALID_POINTER;
  const std::u16string t = vyr::core::wstr(text);
  size_t at = 0;
  while (true) {
    const size_t comma = t.find(u',', at);
    int64_t id = 0;
    if (!read_state_id(t.substr(at, comma == std::u16string::npos ? std::u16string::npos : comma - at), &id))
      return QO_INVALID_PARAM_VALUE;
    ids->push_back(id);
    if (comma == std::u16string::npos) return 0;
    at = comma + 1;
  }
}

// Puts the arguments in place of the tokens from left to right. The token's kind does not matter,
// as the arguments are already text: "%s IN (%d)" with "A" and "7" gives "A IN (7)". Inserted text
// is not scanned again, so a percent sign in it is harmless. A token without an argument left
// vanishes, surplus arguments are ignored, and other percent signs are copied.
std::u16string db_delta_format(std::u16string_view pattern, std::initializer_list<std::u16string> args) {
  static const std::u16string_view tokens[] = {u"%I64d", u"%lld", u"%s", u"%S", u"%U", u"%d"};
  std::u16string out;
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size();) {
    bool replaced = false;
    if (pattern[i] == u'%')
      for (std::u16string_view t : tokens)
        if (pattern.substr(i, t.size()) == t) {
          if (next != args.end()) out += *next++;
          i += t.size();
          replaced = true;
          break;
        }
    if (!replaced) out += pattern[i++];
  }
  return out;
}

std::u16string db_delta_state_list_text(const std::vector<int64_t>& ids) {
  std::u16string out;
  for (size_t i = 0; i < ids.size(); ++i) out += (i ? u"," : u"") + vyr::common::db_decimal(ids[i]);
  return out;
}

// Values are appended in the order of their question marks, so a caller may already hold values
// for placeholders that come earlier in its statement. With a low of 10 and a high of 20, kAbove
// takes ids 11 to 20, and the other bounded form takes 10 to 20.
std::u16string db_delta_lineage_select(const std::u16string& lineages, const DB_LINEAGE_SUBQUERY& q, LineageLow low,
                                       std::vector<int64_t>* values) {
  values->push_back(q.lineage_name);
  values->push_back(q.high_id);
  std::u16string s = u"SELECT l.lineage_id FROM " + lineages +
                     u" l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
  if (low != LineageLow::kNone) {
    s += low == LineageLow::kAbove ? u" AND l.lineage_id > ?" : u" AND l.lineage_id >= ?";
    values->push_back(q.low_id);
  }
  return s;
}

// The counterpart with the numbers written into the text, for statements that bind no values; it
// has no lower bound.
std::u16string db_delta_lineage_literal(const std::u16string& lineages, int64_t lineage_name, int64_t high) {
  return u"SELECT l.lineage_id FROM " + lineages + u" l WHERE l.lineage_name = " +
         vyr::common::db_decimal(lineage_name) + u" AND l.lineage_id <= " + vyr::common::db_decimal(high);
}

// Binds every value as a 64-bit integer, in order, and accepts an empty list. A statement that
// touches no rows counts as success.
int db_delta_run_bound(DB_INSTANCE* inst, const std::u16string& sql, const std::vector<int64_t>& values,
                       int32_t kind) {
  std::vector<int32_t> pairs;
  // The parameter description is a flat list of type and byte size, two entries for each value.
  for (size_t i = 0; i < values.size(); ++i) pairs.insert(pairs.end(), {DB_CT_INT64, 8});
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(values.size()), pairs.data(), false, kind);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c.setInt64(int16_t(i + 1), 0, values[i]);
  int32_t rows = 0;
  if (rc == 0) rc = c.executeCount(&rows);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Works on a copy, so the caller's log keeps its short name. A full table name that does not fit
// is an error, since a cut one would name another table.
int db_delta_qualified_log(const DeltaLogPolicy& p, DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, DB_LOGFILE_INFO* out) {
  *out = log;
  if ((log.flags & DB_LOG_WHOLE_NAME) &&
      !vyr::core::wcopy_fit(out->data_table, DB_LOG_PART_LEN, p.log_data_table(inst, log)))
    return QO_NAME_TOO_LONG;
  return 0;
}


FeatureLog::FeatureLog(const DeltaLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& r, const QO_LAYER* layer)
    : p_(p), inst_(inst), registration_(r), layer_(layer) {}

// A log that was not finished is thrown away here, which covers early returns in the callers.
FeatureLog::~FeatureLog() {
  if (descriptor_ != 0 || made_) discard();
}

// Where the layer needs no cleanup this succeeds without making a log, and the other methods then
// do nothing. Callers need not tell the two cases apart.
int FeatureLog::open(const DeltaNames& n) {
  if (!p_.feature_cleanup(layer_)) return 0;
  log_ = DB_LOGFILE_INFO{};
  if (int rc = DB_log_make_name(inst_, log_.name)) return rc;
  vyr::core::wcopy(log_.table_name, DB_LOG_TABLE_LEN, n.adds);
  vyr::core::wcopy(log_.column_name, DB_LOG_COLUMN_LEN, vyr::core::wstr(layer_->spatial_column));
  log_.registration_id = registration_.registration_id;
  log_.layer_id = layer_->layer_id;
  log_.reginfo = registration_;
  log_.flags = (p_.row_shapes(layer_) ? DB_LOG_ROWID : DB_LOG_LAYER) | DB_LOG_DELETE_BY_ID;
  if (int rc = DB_log_open(inst_, &log_, 1, &descriptor_)) {
    descriptor_ = 0;
    return rc;
  }
  made_ = true;
  return 0;
}

// Succeeds without adding anything when no log is open, which is also the case after close(), so
// ids must be added before it.
int FeatureLog::add(const std::u16string& condition) {
  if (descriptor_ == 0) return 0;
  int64_t n = 0;
  int rc = p_.add_ids_by_query(inst_, descriptor_, nullptr, nullptr, condition.c_str(), &n);
  if (rc == 0) count_ += n;
  return rc;
}

int FeatureLog::add_from(const std::u16string& column, const std::u16string& from) {
  if (descriptor_ == 0) return 0;
  int64_t n = 0;
  int rc = p_.add_ids_by_query(inst_, descriptor_, column.c_str(), from.c_str(), nullptr, &n);
  if (rc == 0) count_ += n;
  return rc;
}

int FeatureLog::close() {
  if (descriptor_ == 0) return 0;
  const int rc = DB_log_close(inst_, descriptor_);
  descriptor_ = 0;
  return rc;
}

// Fills the log by a statement of its own instead of through the descriptor. The number of ids is
// then unknown, which count_ records as -1.
int FeatureLog::fill(const std::u16string& sql) {
  if (!made_) return 0;
  count_ = -1;
  return db_delta_run_bound(inst_, sql, {}, vyr::odbc::kCursorOwnTrans);
}

// The log is closed before its rows are used. A count of zero skips the work, while -1 from fill()
// still runs it. A count beyond 32 bits, such as 3000000000, is passed on as -1 too.
int FeatureLog::delete_orphans() {
  if (!made_) return 0;
  int rc = close();
  DB_LOGFILE_INFO joined{};
  if (rc == 0 && count_ != 0) rc = db_delta_qualified_log(p_, inst_, log_, &joined);
  if (rc == 0 && count_ != 0)
    rc = p_.delete_orphan_shapes(inst_, layer_, &registration_, &joined,
                                       int32_t(count_ < 0 || count_ > INT32_MAX ? -1 : count_));
  return rc;
}

// Failing to delete the log is reported but not returned, because the shapes have been dealt with
// by then.
void FeatureLog::finish() {
  if (!made_) return;
  made_ = false;
  if (DB_log_delete(inst_, log_.name) != 0)
    MUB_print_vyrerr(common_state(inst_)->log, VYR_LOG_ERROR, "Unable to delete working FID logfile %U.\n", log_.name);
}

int FeatureLog::clean_up() {
  if (!made_) return 0;
  return db_delta_clean_up_end(inst_, delete_orphans(), [this] { finish(); });
}

// The path for abandoned work: errors from closing and deleting are ignored, and KeptError spans
// both calls.
void FeatureLog::discard() {
  KeptError keep(inst_);
  if (descriptor_ != 0) DB_log_close(inst_, descriptor_);
  descriptor_ = 0;
  if (made_) DB_log_delete(inst_, log_.name);
  made_ = false;
}

// Lists the table's XML columns by column id. A registration without DB_REG_XML gives an empty
// list and runs no query.
int db_delta_xml_columns(const DeltaLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& r, std::vector<XMLCOLUMN_CACHE_ENTRY>* out) {
  out->clear();
  if (!(r.object_flags & DB_REG_XML)) return 0;
  vyr::odbc::CliCursor c;
  int rc = c.prepareAndExecuteDefault(inst, nullptr,
                                      u"SELECT column_id, column_name FROM " + p.xmlcolumns_table(inst) +
                                          u" WHERE registration_id = " + vyr::common::db_decimal(r.registration_id) +
                                          u" ORDER BY column_id");
  // The body reads a row before the first fetch(), so it relies on the execute call to stand on
  // the first row.
  for (; rc == 0; rc = c.fetch()) {
    XMLCOLUMN_CACHE_ENTRY e{};
    int null = 0;
    if ((rc = c.getInt(1, &null, &e.column_id)) != 0 ||
        (rc = c.getWString(2, &null, e.column_name, std::size(e.column_name))) != 0)
      return rc;
    e.registration_id = r.registration_id;
    out->push_back(e);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

XmlLogs::XmlLogs(const DeltaLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& r) : p_(p), inst_(inst), registration_(r) {}

XmlLogs::~XmlLogs() { discard(); }

// Makes one log for each XML column. logs_, descriptors_, entries_ and columns_ run in parallel,
// so index i means the same column in all of them. If a later log fails, the earlier ones are
// already listed and discard() removes them.
int XmlLogs::open(const DeltaNames& n) {
  if (!(registration_.object_flags & DB_REG_XML)) return 0;
  if (int rc = db_delta_xml_columns(p_, inst_, registration_, &entries_)) return rc;
  for (const XMLCOLUMN_CACHE_ENTRY& e : entries_) {
    DB_LOGFILE_INFO log{};
    if (int rc = DB_log_make_name(inst_, log.name)) return rc;
    vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, n.adds);
    vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, vyr::core::wstr(e.column_name));
    log.registration_id = registration_.registration_id;
    log.reginfo = registration_;
    log.flags = DB_LOG_USER_COLUMN | DB_LOG_DELETE_BY_ID;
    int32_t fd = 0;
    if (int rc = DB_log_open(inst_, &log, 1, &fd)) return rc;
    logs_.push_back(log);
    descriptors_.push_back(fd);
  }
  // The addresses point into entries_, so that vector must not change while columns_ is in use.
  for (const XMLCOLUMN_CACHE_ENTRY& e : entries_) columns_.push_back(&e);
  return 0;
}

// Logs the document ids of the adds rows that meet the condition, leaving out rows without a
// document. The condition is joined with AND, so one with an OR at its top level must come in
// parentheses.
int XmlLogs::add(const std::u16string& condition) {
  for (size_t i = 0; i < logs_.size(); ++i) {
    if (descriptors_[i] == 0) continue;
    const std::u16string column = p_.column_name(logs_[i].column_name);
    int64_t n = 0;
    if (int rc = p_.add_ids_by_query(inst_, descriptors_[i], column.c_str(), nullptr,
                                         (condition + u" AND " + column + u" IS NOT NULL").c_str(), &n))
      return rc;
  }
  return 0;
}

// The same for a given table, which gets the alias b; the condition must use that alias where it
// names the table's columns.
int XmlLogs::add_from(const std::u16string& table, const std::u16string& condition) {
  for (size_t i = 0; i < logs_.size(); ++i) {
    if (descriptors_[i] == 0) continue;
    const std::u16string column = u"b." + p_.column_name(logs_[i].column_name);
    int64_t n = 0;
    if (int rc = p_.add_ids_by_query(inst_, descriptors_[i], column.c_str(), (table + u" b").c_str(),
                                         (condition + u" AND " + column + u" IS NOT NULL").c_str(), &n))
      return rc;
  }
  return 0;
}

// Goes on after a failure so that no log stays open, and returns the first error.
int XmlLogs::close() {
  int first = 0;
  for (int32_t& fd : descriptors_) {
    const int rc = fd ? DB_log_close(inst_, fd) : 0;
    fd = 0;
    if (first == 0) first = rc;
  }
  return first;
}

// Gathers documents from two places: business rows replaced by the delete entries of
// delete_states, and adds rows made in add_states. It must run before those rows are deleted, as
// the ids are read from them.
int XmlLogs::by_states(const DeltaNames& n, const std::u16string& delete_states,
                          const std::u16string& add_states) {
  int rc = open(n);
  if (rc == 0)
    rc = add_from(n.business, u"b." + n.rowid + u" IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM " + n.deletes +
                                  u" WHERE DELETED_AT IN (" + delete_states + u"))");
  if (rc == 0) rc = add(u"VYR_STATE_ID IN (" + add_states + u")");
  if (rc == 0) rc = close();
  return rc;
}

int XmlLogs::clean_up() {
  if (logs_.empty()) return 0;
  return db_delta_clean_up_end(inst_, delete_orphans(), [this] { finish(); });
}

int XmlLogs::delete_orphans() {
  if (logs_.empty()) return 0;
  int rc = close();
  // Sized in full beforehand, so the pointers taken in the loop stay valid.
  std::vector<DB_LOGFILE_INFO> joined(logs_.size());
  std::vector<const DB_LOGFILE_INFO*> ptrs;
  for (size_t i = 0; rc == 0 && i < logs_.size(); ++i) {
    rc = db_delta_qualified_log(p_, inst_, logs_[i], &joined[i]);
    ptrs.push_back(&joined[i]);
  }
  if (rc == 0) rc = p_.delete_orphan_docs(inst_, registration_, columns_, ptrs, false);
  return rc;
}

// Emptying the lists makes the destructor's discard() do nothing.
void XmlLogs::finish() {
  for (const DB_LOGFILE_INFO& log : logs_)
    if (DB_log_delete(inst_, log.name) != 0)
      MUB_print_vyrerr(common_state(inst_)->log, VYR_LOG_ERROR, "Unable to delete working xml logfile %U.\n", log.name);
  logs_.clear();
  descriptors_.clear();
}

void XmlLogs::discard() {
  if (logs_.empty()) return;
  KeptError keep(inst_);
  close();
  for (const DB_LOGFILE_INFO& log : logs_) DB_log_delete(inst_, log.name);
  logs_.clear();
  descriptors_.clear();
}

}  // namespace vyr::cli
