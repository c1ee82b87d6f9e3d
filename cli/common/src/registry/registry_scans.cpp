// Scans of the table registry into registration records: by id list, over every visible
// registration, and over the registrations modified in a segment of a lineage.
#include "vyr/cli/registry/registry_scans.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/cursor.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

// Runs the registry queries and hands back one record per call. A nonzero start executes a
// statement and returns its first row; later calls with start 0 fetch on until a nonzero code, the
// end of rows included, closes the scan. The state between calls sits in the RegistryScans that
// the policy returns for the instance. List, visible and bitmap scans share one open flag, so
// starting one ends another, while the scan of modified registrations has its own cursor and flag.
// Privilege masks are filled in separately, by db_registration_list_get_permissions.
constexpr int32_t kRegistryRowset = 100;
// Shorter lists are padded up to this: 5 ids give 30 markers, 25 of them bound to 0, while 40 ids
// give 40. One text thus serves every list of up to 30 ids, which lets the short-list statement
// stay prepared.
constexpr int32_t kLeastIdMarkers = 30;
// The interface's database names: 32 wide characters and the terminator.
constexpr size_t kDatabaseNameLen = 33;
// The names a DBMS's own scan text binds (users, schemas).
constexpr int32_t kBoundNameLen = 128;
// Must name the same columns in the same order as kRegistryColumnList, since rows selected through
// either are read by the same p.read_row.
constexpr char16_t kRegistryColumns[] =
    u"registration_id, database_name, table_name, owner, rowid_column, description, object_flags, "
    u"registration_date, config_keyword, minimum_id, imv_view_name";
constexpr const char16_t* kRegistryColumnList[] = {
    u"registration_id", u"database_name",     u"table_name", u"owner",      u"rowid_column", u"description",
    u"object_flags",    u"registration_date", u"config_keyword", u"minimum_id", u"imv_view_name"};

// One row in select-list order into a zeroed record; the permission mask stays 0.
int read_registry_row(const RegistryScanPolicy& p, DB_INSTANCE* inst, vyr::odbc::CliCursor& c,
                      int (*row_read)(DB_INSTANCE*, DB_REGINFO*), DB_REGINFO* out) {
  // The record is the caller's and may still hold an earlier row, so it is cleared before the tag,
  // three letters and a terminator, goes in.
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->tag, "ReG", 4);
  int rc = p.read_row(c, out);
  // The optional hook runs only after a successful read, and its failure counts as the row's,
  // which makes the callers close the scan.
  if (rc == 0 && row_read) rc = row_read(inst, out);
  return rc;
}

// The scan's statement closed and its unit of work ended as the DBMS wants it. A kept
// statement (`kept` its prepared flag) only ends its result after the last row; a
// failure makes the next scan prepare it again.
void end_registry_scan(const RegistryScanPolicy& p, DB_INSTANCE* inst, bool* open, vyr::odbc::CliCursor& c, int rc,
                       bool* kept = nullptr) {
  *open = false;
  if (kept && *kept && rc == QO_NO_MORE_ROWS) {
    (void)c.endResult();
  } else {
    c.closeStatement(false);
    if (kept) *kept = false;
  }
  // The hook receives the code that ended the scan, so it can tell the end of rows from a failure.
  if (p.scan_ended) p.scan_ended(inst, rc);
}

// A failure, the end of rows included, closes the scan.
int next_registry_row(const RegistryScanPolicy& p, DB_INSTANCE* inst, bool* open, vyr::odbc::CliCursor& c,
                      int (*row_read)(DB_INSTANCE*, DB_REGINFO*), DB_REGINFO* out, bool* kept = nullptr) {
  // This is also the answer to a call made after the end of rows, since the scan closed itself
  // there.
  if (!*open) return QO_SCAN_NOT_OPEN;
  int rc = c.fetch();
  if (rc == 0) rc = read_registry_row(p, inst, c, row_read, out);
  if (rc != 0) end_registry_scan(p, inst, open, c, rc, kept);
  return rc;
}

// The first row of a just executed scan.
int first_registry_row(const RegistryScanPolicy& p, DB_INSTANCE* inst, bool* open, vyr::odbc::CliCursor& c, int rc,
                       int (*row_read)(DB_INSTANCE*, DB_REGINFO*), DB_REGINFO* out, bool* kept = nullptr) {
  // No fetch comes first: executeRowset leaves the cursor on the first row, and fetching here
  // would skip it. The scan counts as open only once that row has been read.
  if (rc == 0) rc = read_registry_row(p, inst, c, row_read, out);
  if (rc == 0) {
    *open = true;
    return 0;
  }
  end_registry_scan(p, inst, open, c, rc, kept);
  return rc;
}

// A short list on the statement the scans keep: prepared at its first use with the
// least marker count, its markers past the list bound to 0.
int start_short_list(const RegistryScanPolicy& p, DB_INSTANCE* inst, RegistryScans* scans, const std::u16string& sql,
                     int32_t count, const int32_t* ids, int32_t role, DB_REGINFO* out) {
  vyr::odbc::CliCursor& c = scans->short_list;
  // Later calls with start 0 choose their cursor by this flag.
  scans->on_short_list = true;
  int rc = 0;
  // The text matters only while nothing is prepared. A kept statement is just bound and executed
  // again, so all short lists have to share one text.
  if (!scans->short_list_prepared) {
    std::vector<int32_t> pairs;
    for (int32_t i = 0; i < kLeastIdMarkers; ++i) pairs.insert(pairs.end(), {DB_CT_INTEGER, 4});
    rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(kLeastIdMarkers), pairs.data(), true, role);
    scans->short_list_prepared = rc == 0;
  }
  for (int32_t i = 0; rc == 0 && i < kLeastIdMarkers; ++i) rc = c.setInt(int16_t(i + 1), 0, i < count ? ids[i] : 0);
  if (rc == 0) rc = c.executeRowset(kRegistryRowset);
  return first_registry_row(p, inst, &scans->open, c, rc, p.scan_row_read, out, &scans->short_list_prepared);
}

// The next chunk of a bitmap's ids, started; -4 after the last.
int next_registry_chunk(const RegistryScanPolicy& p, DB_INSTANCE* inst, RegistryScans* scans, DB_REGINFO* out) {
  if (scans->chunk_next >= scans->chunk_ids.size()) return QO_NO_MORE_ROWS;
  const size_t first = scans->chunk_next;
  const size_t count = std::min(scans->chunk_ids.size() - first, size_t(p.bitmap_chunk));
  // Moved on before the chunk starts, so the next call takes the ids after it. With 250 ids and a
  // chunk size of 100 the chunks hold 100, 100 and 50, and the position goes to 100, 200 and 250.
  scans->chunk_next += count;
  return db_registration_scan_list(p, inst, 1, int32_t(count), scans->chunk_ids.data() + first, p.scan_role, out);
}

}  // namespace

std::u16string db_registration_scan_columns(const std::u16string& alias) {
  // A line break of blanks before the third, sixth and ninth column.
  std::u16string columns;
  // The alias is joined on as it stands, so it has to bring its own dot: "t." gives
  // "t.registration_id".
  for (size_t i = 0; i < std::size(kRegistryColumnList); ++i)
    columns += (i == 0 ? u"" : i % 3 == 2 ? u",       " : u",") + alias + kRegistryColumnList[i];
  return columns;
}

std::u16string db_registration_list_text(const std::u16string& registry, int32_t markers) {
  std::u16string in;
  // Three markers give "?,?,?". At least one is needed, as standard SQL has no empty IN list.
  for (int32_t i = 0; i < markers; ++i) in += i ? u",?" : u"?";
  return u"SELECT " + db_registration_scan_columns() + u" FROM  " + registry + u" WHERE registration_id IN (" + in +
         u") ORDER BY registration_id";
}

// A count above 0 selects by id; otherwise the policy's visible_text, or the built-in query when
// there is none, supplies the rows. The built-in list text returns rows in id order, not list
// order, and an id given twice yields one row.
int db_registration_scan_list(const RegistryScanPolicy& p, DB_INSTANCE* inst, int32_t start, int32_t count,
                              const int32_t* ids, int32_t role, DB_REGINFO* out) {
  if (!inst || !out || (count > 0 && !ids)) return QO_INVALID_POINTER;
  RegistryScans* scans = p.scans(inst);
  if (!scans) return QO_OUT_OF_MEMORY;
  if (!start) {
    if (scans->on_short_list)
      return next_registry_row(p, inst, &scans->open, scans->short_list, p.scan_row_read, out,
                               &scans->short_list_prepared);
    return next_registry_row(p, inst, &scans->open, scans->scan, p.scan_row_read, out);
  }
  // A scan left unfinished is ended before its cursor is used again. The short-list statement
  // gives up only its result and stays prepared; the other statement is closed.
  if (scans->open) {
    if (scans->on_short_list)
      (void)scans->short_list.endResult();
    else
      scans->scan.closeStatement(false);
    scans->open = false;
  }
  // Lowered at every start; only start_short_list raises it again.
  scans->on_short_list = false;
  const std::u16string registry = p.registry_table(inst);
  std::u16string sql = u"SELECT " + std::u16string(kRegistryColumns) + u" FROM " + registry;
  std::vector<int32_t> pairs;
  std::vector<std::u16string> texts;
  if (count > 0) {
    const int32_t markers = std::max(count, kLeastIdMarkers);
    if (p.list_text) {
      sql = p.list_text(inst, markers);
    } else {
      sql += u" WHERE registration_id IN (";
      for (int32_t i = 0; i < markers; ++i) sql += i ? u",?" : u"?";
      sql += u") ORDER BY registration_id";
    }
    // Past 30 ids the text changes with the count, so longer lists go to the general cursor and
    // are prepared each time.
    if (p.cached_short_lists && count <= kLeastIdMarkers)
      return start_short_list(p, inst, scans, sql, count, ids, role, out);
    for (int32_t i = 0; i < markers; ++i) pairs.insert(pairs.end(), {DB_CT_INTEGER, 4});
  } else if (p.visible_text) {
    if (int rc = p.visible_text(inst, &sql, &texts)) return rc;
    for (size_t i = 0; i < texts.size(); ++i) pairs.insert(pairs.end(), {DB_CT_NSTRING, kBoundNameLen});
  } else {
    VYRWCHAR database[kDatabaseNameLen] = {};
    DB_database_get_current(inst, database);
    const std::u16string user = p.current_user(inst);
    const std::u16string cache = p.permission_filter(inst, vyr::core::wstr(database), user);
    // Without a filter table the plain select over the registry stands, with nothing to bind.
    if (!cache.empty()) {
      std::u16string all;
      for (const char16_t* column : kRegistryColumnList) all += (all.empty() ? u"" : u",") + std::u16string(column);
      // The union puts what the filter table lists together with what the user owns in the current
      // database. registration_id exists in both joined tables and needs its t. prefix, so it is
      // written out and cut from the list, whose remainder starts at ",database_name".
      sql = u"SELECT DISTINCT(t.registration_id)" + all.substr(all.find(u',')) + u" FROM " + registry +
            u" t inner join " + cache + u" p on t.registration_id = p.registration_id UNION ALL SELECT " + all +
            u" FROM " + registry + u" WHERE database_name = ? AND owner = ?";
      pairs = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
      texts = {vyr::core::wstr(database), user};
    }
  }
  vyr::odbc::CliCursor& c = scans->scan;
  // Each parameter takes two entries, type and length, hence the half: 30 ids fill 60 entries.
  int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(pairs.size() / 2), pairs.data(), true, role);
  for (size_t i = 0; rc == 0 && i < texts.size(); ++i) rc = c.setWString(int16_t(i + 1), 0, texts[i].c_str());
  // Texts and ids never meet in one statement: with a positive count texts is empty, and otherwise
  // this loop is skipped. Both loops can therefore number from marker 1.
  for (int32_t i = 0; rc == 0 && count > 0 && i < int32_t(pairs.size() / 2); ++i)
    rc = c.setInt(int16_t(i + 1), 0, i < count ? ids[i] : 0);
  if (rc == 0) rc = c.executeRowset(kRegistryRowset);
  return first_registry_row(p, inst, &scans->open, c, rc, p.scan_row_read, out);
}

// Set bits select the registrations, read through one id list or, when bitmap_chunk is positive,
// through several lists run one after another. A null bitmap scans the visible registrations
// instead.
int db_registration_scan_bitmap(const RegistryScanPolicy& p, DB_INSTANCE* inst, int32_t start,
                                const MUB_BITMAP* bitmap, DB_REGINFO* out) {
  if (p.bitmap_chunk > 0) {
    if (!inst || !out) return QO_INVALID_POINTER;
    RegistryScans* scans = p.scans(inst);
    if (!scans) return QO_OUT_OF_MEMORY;
    if (!start) {
      // The end of a chunk's rows starts the next chunk.
      int rc = db_registration_scan_list(p, inst, 0, 0, nullptr, p.scan_role, out);
      if (rc == QO_NO_MORE_ROWS && !scans->chunk_ids.empty()) rc = next_registry_chunk(p, inst, scans, out);
      return rc;
    }
    // Ids left from an earlier bitmap must go first, or a scan started with a null bitmap would
    // run on into them at its end.
    scans->chunk_ids.clear();
    scans->chunk_next = 0;
    if (!bitmap) return db_registration_scan_list(p, inst, start, 0, nullptr, p.scan_role, out);
  }
  if (!start || !bitmap) return db_registration_scan_list(p, inst, start, 0, nullptr, p.scan_role, out);
  std::vector<int32_t> ids;
  // Bit b stands for registration id b + 1: bits 0, 4 and 9 give ids 1, 5 and 10. The search
  // resumes one past the bit just found and ends on a negative result.
  for (int64_t b = MUB_Bitmap_Scan(bitmap, 0, 1); b >= 0; b = MUB_Bitmap_Scan(bitmap, b + 1, 1))
    ids.push_back(int32_t(b + 1));
  // An empty bitmap has to stop here: passed on as a list with count 0, it would select the
  // visible registrations instead of none.
  if (ids.empty()) return QO_NO_MORE_ROWS;
  if (p.bitmap_chunk > 0) {
    RegistryScans* scans = p.scans(inst);
    scans->chunk_ids = std::move(ids);
    return next_registry_chunk(p, inst, scans, out);
  }
  return db_registration_scan_list(p, inst, start, int32_t(ids.size()), ids.data(), p.scan_role, out);
}

// In the built-in text low is included and high is not: 10 and 20 take states 10 to 19. A
// registration modified in several of them comes back once, as it is matched with IN.
int db_registration_scan_modified(const RegistryScanPolicy& p, DB_INSTANCE* inst, int32_t start, int64_t low,
                                  int64_t high, int64_t lineage, DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  RegistryScans* scans = p.scans(inst);
  if (!scans) return QO_OUT_OF_MEMORY;
  if (!start) return next_registry_row(p, inst, &scans->modified_open, scans->modified, p.modified_row_read, out);
  if (scans->modified_open) {
    scans->modified.closeStatement(false);
    scans->modified_open = false;
  }
  std::u16string columns;
  for (const char16_t* column : kRegistryColumnList) columns += (columns.empty() ? u"r." : u", r.") + std::u16string(column);
  const std::u16string sql = p.modified_text ? p.modified_text(inst) : u"SELECT " + columns + u" FROM " + p.registry_table(inst) +
                             u" r WHERE r.registration_id IN (SELECT m.registration_id FROM " +
                             p.modified_table(inst) + u" m WHERE m.state_id IN (SELECT l.lineage_id FROM " +
                             p.lineages_table(inst) +
                             u" l WHERE l.lineage_name = ? AND l.lineage_id >= ? AND l.lineage_id < ?)) "
                             u"ORDER BY r.registration_id";
  const int32_t pairs[] = {DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INT64, 8};
  vyr::odbc::CliCursor& c = scans->modified;
  int rc = c.prepareParamsKind(inst, nullptr, sql, 3, pairs, true, vyr::odbc::kCursorAutocommit);
  // The markers run lineage, low, high, unlike the argument order, and a text from p.modified_text
  // has to take the same three.
  if (rc == 0) rc = c.setInt64(1, 0, lineage);
  if (rc == 0) rc = c.setInt64(2, 0, low);
  if (rc == 0) rc = c.setInt64(3, 0, high);
  if (rc == 0) rc = c.executeRowset(kRegistryRowset);
  return first_registry_row(p, inst, &scans->modified_open, c, rc, p.modified_row_read, out);
}

// The count of 0 is what asks for the visible registrations rather than a list.
int db_registration_scan(const RegistryScanPolicy& p, DB_INSTANCE* inst, int32_t start, DB_REGINFO* out) {
  return db_registration_scan_list(p, inst, start, 0, nullptr, p.scan_role, out);
}

// Only records whose mask is -1 are looked up; the others keep theirs. A database I/O error ends
// the loop and is returned, and the records after it stay as they were.
int db_registration_list_get_permissions(const RegistryScanPolicy& p, DB_INSTANCE* inst, DB_REGINFO* list,
                                         int32_t count) {
  if (!inst || (count > 0 && !list)) return QO_INVALID_POINTER;
  RegistryScans* scans = p.scans(inst);
  if (!scans) return QO_OUT_OF_MEMORY;
  scans->reuse = true;
  int rc = 0;
  for (int32_t i = 0; i < count; ++i) {
    DB_REGINFO& r = list[i];
    if (r.permissions != -1) continue;
    const std::u16string name =
        vyr::core::wstr(r.database_name) + u"." + vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name);
    // Other failures leave the mask as the look-up left it.
    int got = p.privilege_mask(inst, name.c_str(), &r.permissions);
    if (got == QO_DB_IO_ERROR) {
      rc = got;
      break;
    }
  }
  // The normal end and the break both come through here, so either way the permissions member is
  // reset and the reuse flag lowered.
  scans->permissions.reset();
  scans->reuse = false;
  return rc;
}

}  // namespace vyr::cli
