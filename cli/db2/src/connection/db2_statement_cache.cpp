/*
 * Keeps prepared statements alive between uses on one connection and holds their number against a
 * limit taken from the driver or a tuning parameter. Named entries are prepared on first use;
 * spatial queries sit in slots, one per layer, each a chain of nodes that streams borrow. A stream
 * looks for a matching node and restores it, or hands its own statement over as a new node, and
 * gives the node back at release, still prepared for the next stream. The shared count
 * cursors_in_use decides whether more may be kept, so it has to follow what is prepared and
 * closed.
 */
#include "connection/db2_statement_cache.h"
#include "connection/db2_spatial_statements.h"

#include <cstdlib>
#include <new>
#include <string>

#include "connection/db2_cli_profile.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/cli/registry/registry_scans.h"
#include "vyr/cli/versioning/state_reads.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::db2 {

namespace {

using std::u16string;
using std::u16string_view;

// Indexed by Db2Named, so the order must follow that enumeration, and a missing line would leave a
// null format. Each line is used as a format with the entry's hits as its one argument.
constexpr const char* kNamedReport[size_t(Db2Named::kCount)] = {
    "Cached Logfile Delete Hits: %d\n",
    "Cached VYR_LOGFILE_DATA Insert Hits: %d\n",
    "Cached Logfile Insert Hits: %d\n",
    "Cached Logfile Query Hits: %d\n",
    "Cached VYR_LOGFILE_DATA Count Hits: %d\n",
    "Cached SYSCAT.TABAUTH Count Hits: %d\n",
    "Cached SYSCAT.TABAUTH Query Hits: %d\n",
    "Cached SYSCAT.TABAUTH Grantee Query Hits: %d\n",
    "Cached Count Session Logfile Query Hits: %d\n",
    "Cached Update Logfile Name Query Hits: %d\n",
    "Cached Select Log_Lid_Gen Sequence Query Hits: %d\n",
    "Cached Session LOGFILE_DATA Insert Hits: %d\n",
    "Cached Select DBMS time Hits: %d\n",
    "Cached Select Sequence Increment Hits: %d\n",
    "Cached Get Registration Scan Hits: %d\n",
    "Cached VYR.TABLE_REGISTRY (id) Query Hits: %d\n",
    "Cached VYR.TABLE_REGISTRY (owner:table) Query Hits: %d\n",
    "Cached VYR.COLUMN_REGISTRY (owner:table) Query Hits: %d\n",
    "Cached VYR.VERSIONS (owner:table) Query Hits: %d\n",
    "Cached VYR.VERSIONS (Id) Query Hits: %d\n",
    "Cached VYR.KWX_tables_last_modified (Name) Query Hits: %d\n",
    "Cached VYR.KWX_tables_last_modified (List) Query Hits: %d\n",
    "Cached Add_table_lock Query Hits: %d\n",
    "Cached Delete_table_lock Query Hits: %d\n",
    "Cached New_edit_state Query Hits: %d\n",
    "Cached Trim_state Query Hits: %d\n",
    "Cached Change_version_state Query Hits: %d\n",
    "Cached Add_state_lock Query Hits: %d\n",
    "Cached Delete_state_lock Query Hits: %d\n",
    "Cached Add_object_lock Query Hits: %d\n",
    "Cached Del_object_lock Query Hits: %d\n",
    "Cached open_state Query Hits: %d\n",
    "Cached close_state Query Hits: %d\n",
    "Cached vyr.version_util.touch_lineage Query Hits: %d\n",
    "Cached Autonomous Trans Check_TLM Hits: %d\n",
    "Cached Delete_state_list Query Hits: %d\n",
    "Cached del_mvmod_base Query Hits: %d\n",
    "Cached vyr_flag_modified Call Hits: %d\n",
};

Db2StatementCache& cache_of(DB_INSTANCE* inst) { return inst->statements; }

VYR_ERRLOG* log_of(DB_INSTANCE* inst) { return inst ? inst->common.log : nullptr; }

// A leading decimal integer, 0 when the text does not start with one.
int32_t leading_number(u16string_view text) {
  // Text after the digits is ignored: "40 cursors" gives 40.
  const std::string narrow = vyr::core::narrow(text);
  return static_cast<int32_t>(std::strtol(narrow.c_str(), nullptr, 10));
}

// One part of a name as DB2 resolves it: a plain part folds to upper case, a delimited
// one keeps its characters (its doubled quotes single).
std::vector<u16string> resolved_parts(u16string_view name) {
  // Starts with one part, so an empty name gives one empty part. As an example, vyr."My.""T"""
  // gives VYR and My."T": the dot inside the quotes does not split, and each doubled quote becomes
  // one.
  std::vector<u16string> parts(1);
  bool quoted = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (quoted) {
      if (c == u'"' && i + 1 < name.size() && name[i + 1] == u'"') {
        parts.back() += u'"';
        ++i;
      } else if (c == u'"') {
        quoted = false;
      } else {
        parts.back() += c;
      }
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u'.') {
      parts.emplace_back();
    } else {
      parts.back() += vyr::core::ascii_upper(c);
    }
  }
  return parts;
}

// The number of parts counts too: T and OWNER.T differ, shape and SHAPE are the same, and "shape"
// in quotes differs from both.
bool same_identifier(u16string_view a, u16string_view b) { return resolved_parts(a) == resolved_parts(b); }

// A reference into the stream's own query, valid only as long as that query and its lists are
// unchanged.
const std::vector<u16string>& stream_tables(const Db2StreamQuery& q) {
  return q.has_query_info ? q.query_tables : q.tables;
}

// Empty columns mark a node as unused: db_stream_spatial_cursor_find skips it and
// db_cache_spatial_cursor_free does nothing more to its contents. The node itself stays in its
// chain.
void free_node_contents(Db2SpatialCursor* node) {
  if (node->state.statement) node->state.statement->close();
  node->state = Db2QueryState{};
  node->hits = node->in_use = node->logfile_restricted = node->envelope = 0;
  node->params.clear();
  node->columns.clear();
}

}  // namespace

const char* db_cache_named_report_line(Db2Named entry) { return kNamedReport[size_t(entry)]; }

Db2CachedCursor& db_cache_entry(DB_INSTANCE* inst, Db2Named entry) { return cache_of(inst).named[size_t(entry)]; }

void db_cache_count_cursor(DB_INSTANCE* inst, int32_t delta) {
  if (inst) cache_of(inst).cursors_in_use += delta;
}

// Strictly above the limit: with a limit of 80, the 80th cursor is still within it. The tests made
// before a spatial statement is added use "at or above" instead, as they ask whether there is room
// for one more.
bool db_cache_over_limit(const DB_INSTANCE* inst) {
  return inst && inst->statements.cursors_in_use > inst->statements.max_cursors;
}

int db_cache_init(DB_INSTANCE* inst, Db2DbtuneParam dbtune) {
  if (!inst) return QO_INVALID_POINTER;
  Db2StatementCache& c = cache_of(inst);
  // Emptied so that db_cache_init_spatial_cursors, which leaves existing slots alone, builds them
  // anew.
  c.slots.clear();
  c.max_cursors = c.cursors_in_use = c.spatial_hits = c.spatial_misses = c.slots_in_use = 0;
  SQLUSMALLINT limit = 0;
  const SQLRETURN r = db2_cli_profile().calls(inst).get_info(inst->primary, SQL_MAX_CONCURRENT_ACTIVITIES, &limit,
                                                              sizeof limit, nullptr);
  if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) {
    MUB_print_vyrerr(log_of(inst), VYR_LOG_ERROR,
                     "db_cache_init - Error obtaining max open cursors parameter (%d).\n", int(r));
    DB_CLI_ERROR record{};
    db_cli_set_instance_xerr(inst, *db_cli_get_diag_record(&record, inst, SQL_NULL_HSTMT, r));
    return QO_DB_IO_ERROR;
  }
  // Only four fifths are used for the cache, which leaves the rest of the driver's statements to
  // others. A driver that reports 0 gives no figure, so 100 is assumed: 0 leads to 80, and 25
  // leads to 20.
  int32_t max = static_cast<int32_t>((limit > 0 ? limit : 100) * 8 / 10);
  // The tuning value replaces the computed one, whether larger or smaller. A failed read or an
  // empty value keeps the computed one, while a text without a leading number gives 0.
  if (inst->has_system_tables && dbtune) {
    bool found = false;
    u16string text;
    if (dbtune(inst, u"DEFAULTS", u"MAX_CACHED_CURSORS", &found, &text) == 0 && found && !text.empty()) {
      max = leading_number(text);
      // With a limit of 0, cursors_in_use is never below it, so no spatial statement is cached.
      if (max < 0) max = 0;
    }
  }
  c.max_cursors = max;
  if (int rc = db_cache_init_spatial_cursors(inst)) return rc;
  db_cache_clear_connection_cursors(inst);
  return 0;
}

int db_cache_init_spatial_cursors(DB_INSTANCE* inst) {
  Db2StatementCache& c = cache_of(inst);
  if (!c.slots.empty()) return 0;
  try {
    c.slots.resize(kSpatialSlots);
    // Each slot starts with one empty node that is not yet counted;
    // db_stream_spatial_cursor_cache_add counts it when it claims the slot.
    for (Db2SpatialSlot& s : c.slots) s.first = std::make_unique<Db2SpatialCursor>();
  } catch (...) {
    // No half-built slots stay behind, so a later call starts over instead of taking them for
    // complete.
    c.slots.clear();
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

// Resets the marks only: no statement is closed and the cursor count is not lowered. That fits
// db_cache_init, which has just set the count to 0; entries in use are given up with
// db_cache_stmt_free.
void db_cache_clear_connection_cursors(DB_INSTANCE* inst) {
  for (Db2CachedCursor& e : cache_of(inst).named) {
    e.prepared = e.hits = 0;
    e.buffer.clear();
    e.list_text.clear();
    e.sql.clear();
  }
}

// The SQL text counts only on the first use. A prepared entry ignores it, so callers must pass the
// same statement for the same entry each time.
int db_cache_stmt_use(DB_INSTANCE* inst, Db2Named entry, u16string_view sql,
                      std::span<const vyr::common::CursorParam> params, vyr::common::CursorRole role) {
  if (!inst) return QO_INVALID_POINTER;
  Db2CachedCursor& e = db_cache_entry(inst, entry);
  if (!e.prepared) {
    const int prepared = params.empty() ? e.statement.prepare(inst, nullptr, sql, role)
                                        : e.statement.prepareWithParams(inst, nullptr, sql, params, role);
    if (int rc = prepared) {
      db_instance_set_cursor_xerr(inst, e.statement.lastError());
      // Closed and reset so that the next use prepares again instead of running a broken
      // statement.
      e.statement.close();
      e.prepared = e.hits = 0;
      return rc;
    }
    e.prepared = 1;
    db_cache_count_cursor(inst, 1);
    // The text is kept only for a connection with session statistics.
    if (inst->session_stats) e.sql = u16string(sql);
  }
  ++e.hits;
  return 0;
}

void db_cache_stmt_release(DB_INSTANCE* inst, Db2CachedCursor& e) {
  // Gives up only a statement used once since it was prepared, and only above the limit; one used
  // a second time has proved worth keeping. Hits are above 0 only while the entry is prepared, so
  // the count below stays right.
  if (!inst || e.hits != 1 || !db_cache_over_limit(inst)) return;
  e.statement.close();
  e.hits = e.prepared = 0;
  db_cache_count_cursor(inst, -1);
}

void db_cache_stmt_free(DB_INSTANCE* inst, Db2CachedCursor& e) {
  e.statement.close();
  // An entry that was never prepared was never counted, so freeing it again changes nothing in the
  // count.
  if (e.prepared) db_cache_count_cursor(inst, -1);
  e.hits = e.prepared = 0;
  e.buffer.clear();
  e.list_text.clear();
  e.sql.clear();
}

void db_cache_logfile_stmt_free(DB_INSTANCE* inst, Db2CachedCursor& e) {
  if (inst && cache_of(inst).logfile_cursors_off) db_cache_stmt_free(inst, e);
}

void db_cache_free_connection_cursors(DB_INSTANCE* inst) {
  MUB_print_vyrerr(log_of(inst), VYR_LOG_DIAG, "Connection Cursors...\n");
  Db2StatementCache& c = cache_of(inst);
  for (size_t i = 0; i < c.named.size(); ++i) {
    Db2CachedCursor& e = c.named[i];
    if (!e.prepared) continue;
    // Reported before the free, which sets the hits to 0.
    MUB_print_vyrerr(log_of(inst), VYR_LOG_DIAG, kNamedReport[i], e.hits);
    db_cache_stmt_free(inst, e);
  }
}

void db_cache_free(DB_INSTANCE* inst) {
  if (!inst) return;
  Db2StatementCache& c = cache_of(inst);
  VYR_ERRLOG* log = log_of(inst);
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Maximum Number of Cursors         %d\n", c.max_cursors);
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Number of Cursors Used            %d\n", c.cursors_in_use);
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Spatial Cursor Cache Hits....... %d\n", c.spatial_hits);
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Spatial Cursor Cache Misses..... %d\n", c.spatial_misses);
  for (size_t i = 0; i < c.slots.size(); ++i) {
    Db2SpatialSlot& s = c.slots[i];
    // A slot with layer id 0 has not been claimed, so there is nothing in it to report.
    if (s.layer_id != 0) {
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Spatial Cursor Index [%d] for Layer_id %d\n", int(i), s.layer_id);
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "  Number of Active Cursors (%d)\n\n", s.cursors);
      for (Db2SpatialCursor* n = s.first.get(); n; n = n->next.get()) db_cache_spatial_cursor_free(n, log);
    }
    // Freed from the last node forward: a long list is not freed by recursion.
    while (s.first) s.first = std::move(s.first->next);
  }
  c.slots.clear();
  db_cache_free_connection_cursors(inst);
}

// Everything the connection holds for re-use goes here. Deleted pointers are set to null and lists
// emptied, so a second call finds nothing to free twice.
void db_cache_release_all(DB_INSTANCE* inst) {
  if (!inst) return;
  db_cache_free(inst);
  db_cache_delta_cursors_free(inst);
  db_cache_archive_cursors_free_all(inst);
  db_cache_archive_diff_lists_free(inst);
  delete inst->metadata_cursor;
  inst->metadata_cursor = nullptr;
  delete inst->registry_scans;
  inst->registry_scans = nullptr;
  inst->registration_dba = 0;
  // The scans are released before the object that holds them is deleted.
  if (inst->versioning_scans) vyr::cli::db_versioning_scans_release(inst->versioning_scans);
  delete inst->versioning_scans;
  inst->versioning_scans = nullptr;
}

void db_cache_spatial_cursor_free(Db2SpatialCursor* node, VYR_ERRLOG* log) {
  if (!node) return;
  if (!node->columns.empty()) {
    // Saved first, because freeing the contents clears the hits that the log line reports.
    const int32_t hits = node->hits;
    free_node_contents(node);
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Cursor Hits: %d\n", hits);
  }
  node->pending_logfile_armed = node->pending_logfile_value = 0;
}

// Finds the table's entry or makes an empty one. The list owns it through a pointer, so the
// address handed out stays valid when the list grows, until db_cache_delta_cursors_free.
int db_cache_delta_cursors_get(DB_INSTANCE* inst, int32_t registration, Db2DeltaCursors** out) {
  *out = nullptr;
  auto& list = cache_of(inst).delta;
  for (auto& e : list)
    if (e->registration == registration) {
      *out = e.get();
      return 0;
    }
  auto* e = new (std::nothrow) Db2DeltaCursors{};
  if (!e) return QO_OUT_OF_MEMORY;
  e->registration = registration;
  try {
    list.emplace_back(e);
  } catch (...) {
    // When the list cannot grow, no owner has taken the new entry yet, so it is deleted here.
    delete e;
    return QO_OUT_OF_MEMORY;
  }
  *out = e;
  return 0;
}

void db_cache_delta_cursors_free(DB_INSTANCE* inst) {
  auto& list = cache_of(inst).delta;
  if (list.empty()) return;
  VYR_ERRLOG* log = log_of(inst);
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Cached Versioned Delta and Spatial Tables Cursor Hits.\n\n");
  for (auto& e : list) {
    std::string line = "Table Reg [" + std::to_string(e->registration) + "] ";
    // Adds and deletes are prepared independently, so each is closed and counted down by its own
    // flag.
    if (e->adds_prepared) {
      line += "   A" + std::to_string(e->registration) + ": " + std::to_string(e->adds_hits) + " ";
      e->adds.close();
      db_cache_count_cursor(inst, -1);
    }
    if (e->deletes_prepared) {
      line += "   D" + std::to_string(e->registration) + ": " + std::to_string(e->deletes_hits) + " Inserts\n";
      e->deletes.close();
      db_cache_count_cursor(inst, -1);
    }
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "%s\n", line.c_str());
  }
  list.clear();
}

int db_cache_archive_cursors_get(DB_INSTANCE* inst, int32_t registration, Db2ArchiveCursors** out) {
  *out = nullptr;
  auto& list = cache_of(inst).archive;
  for (auto& e : list)
    if (e->registration == registration) {
      *out = e.get();
      return 0;
    }
  // Unlike the delta entry, this one is owned from the start, so a failure in either reserve or
  // push_back frees it by itself.
  try {
    auto e = std::make_unique<Db2ArchiveCursors>();
    e->registration = registration;
    for (auto& ids : e->ids) ids.reserve(kIdListStep);
    list.push_back(std::move(e));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
  *out = list.back().get();
  return 0;
}

void db_cache_archive_cursors_free(DB_INSTANCE* inst, int32_t registration) {
  auto& list = cache_of(inst).archive;
  // From the back, so that erasing an entry does not shift those still to be looked at.
  for (size_t i = list.size(); i-- > 0;)
    if (list[i]->registration == registration) list.erase(list.begin() + long(i));
}

void db_cache_archive_cursors_free_all(DB_INSTANCE* inst) {
  auto& list = cache_of(inst).archive;
  if (list.empty()) return;
  VYR_ERRLOG* log = log_of(inst);
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Cached Non-versioned Archive Cursor Hits.\n\n");
  for (auto& e : list) MUB_print_vyrerr(log, VYR_LOG_DIAG, "Table Reg [%d] \n\n", e->registration);
  list.clear();
}

int db_cache_archive_diff_lists_init(DB_INSTANCE* inst) {
  Db2StatementCache& c = cache_of(inst);
  try {
    // Space is reserved now, so that the first ids can be added without growing the lists.
    for (auto& list : c.diff) {
      list.clear();
      list.reserve(kIdListStep);
    }
  } catch (...) {
    db_cache_archive_diff_lists_free(inst);
    return QO_OUT_OF_MEMORY;
  }
  // Set only when all the lists are ready; on failure the free above has left it false.
  c.diff_lists = true;
  c.diff_position = 0;
  return 0;
}

void db_cache_archive_diff_lists_free(DB_INSTANCE* inst) {
  Db2StatementCache& c = cache_of(inst);
  // Swapping with an empty vector gives the memory back, which clear() alone would not do.
  for (auto& list : c.diff) std::vector<int64_t>().swap(list);
  c.diff_lists = false;
  c.diff_position = 0;
}

// ---- the spatial cursor cache ------------------------------------------------------

int db_cache_spatial_slot_add_cursor(DB_INSTANCE* inst, size_t slot) {
  Db2StatementCache& c = cache_of(inst);
  if (slot >= c.slots.size()) return QO_INVALID_PARAM_VALUE;
  Db2SpatialSlot& s = c.slots[slot];
  auto* node = new (std::nothrow) Db2SpatialCursor{};
  if (!node) return QO_OUT_OF_MEMORY;
  // Walks to the empty pointer at the end of the chain. The new node must go last, because callers
  // find it by walking to the last node.
  std::unique_ptr<Db2SpatialCursor>* at = &s.first;
  while (*at) at = &(*at)->next;
  at->reset(node);
  // Counted as soon as the node exists, before it holds a statement, in the slot and for the
  // connection.
  ++s.cursors;
  ++c.cursors_in_use;
  return 0;
}

// A stream with a borrowed node works on the node's state and otherwise on its own, so code that
// goes through here need not know which it is.
Db2QueryState& db_stream_query_state(DB_STREAM* stream) {
  return stream->query.cached ? stream->query.cached->state : stream->query.own;
}

int db_stream_spatial_cursor_cacheable(DB_STREAM* stream) {
  DB_INSTANCE* inst = stream->common.instance;
  const Db2StreamQuery& q = stream->query;
  const Db2StatementCache& c = inst->statements;
  // Tested first, so at the limit the answer is 0 even for a stream that already holds a cached
  // node.
  if (c.cursors_in_use >= c.max_cursors || q.not_cacheable) return 0;
  if (q.cached) return 1;
  // What can be shared is a plain envelope query on one layer: columns known, no condition, at
  // most one table, no XML columns.
  if (!stream->common.layer || !q.has_envelope || q.columns.empty() || !q.where.empty() ||
      stream_tables(q).size() > 1 || q.xml_columns > 0)
    return 0;
  constexpr int32_t kArchiveDifferences = 9;
  if (q.has_query_info && q.query_kind == kArchiveDifferences) return 0;
  return 1;
}

// Returns 0 for a match and -1 otherwise. Both sides must have the same columns in the same order,
// since fetched values are placed by position.
int db_stream_spatial_cursor_matches(DB_STREAM* stream, const Db2SpatialCursor* node) {
  const Db2StreamQuery& q = stream->query;
  if (q.columns.empty() || node->columns.size() != q.columns.size()) return -1;
  const std::vector<u16string>& tables = stream_tables(q);
  // Leaves exactly one table on each side; queries over several tables never match.
  if (tables.empty() || tables.size() != node->tables.size() || tables.size() > 1) return -1;
  for (size_t i = 0; i < tables.size(); ++i)
    if (!same_identifier(tables[i], node->tables[i])) return -1;
  for (size_t i = 0; i < q.columns.size(); ++i)
    if (!same_identifier(vyr::core::wstr(q.columns[i].name), vyr::core::wstr(node->columns[i].name))) return -1;
  // A condition's literals mean what they say: texts compared exactly.
  if (q.where != node->where) return -1;
  if ((node->logfile_restricted != 0) != q.logfile_active) return -1;
  if ((node->envelope != 0) != q.has_envelope) return -1;
  if (node->params.size() != q.params.size()) return -1;
  // Parameters are compared by kind only, so a difference in their values does not prevent a
  // match.
  for (size_t i = 0; i < q.params.size(); ++i)
    if (node->params[i].kind != q.params[i].kind) return -1;
  if (q.xml_columns > 0) return -1;
  return 0;
}

int db_stream_spatial_cursor_find(DB_STREAM* stream, Db2SpatialCursor** out) {
  *out = nullptr;
  const QO_LAYER* layer = stream->common.layer;
  if (!layer) return -1;
  DB_INSTANCE* inst = stream->common.instance;
  Db2StatementCache& c = inst->statements;
  // At the limit no new node may be added later, but the search goes on: taking an existing node
  // needs no further cursor.
  if (c.cursors_in_use >= c.max_cursors) stream->query.not_cacheable = true;
  for (size_t i = c.slots.size(); i-- > 0;) {
    Db2SpatialSlot& s = c.slots[i];
    if (s.layer_id == 0 || s.layer_id != layer->layer_id) continue;
    for (Db2SpatialCursor* n = s.first.get(); n; n = n->next.get()) {
      if (n->columns.empty() || db_stream_spatial_cursor_matches(stream, n) != 0) continue;
      if (n->in_use) {
        // The same query is open in another stream. Its statement cannot serve two result sets,
        // and the mark keeps cache_add from storing a second copy.
        stream->query.not_cacheable = true;
        return -1;
      }
      ++s.hits;
      ++c.spatial_hits;
      // The hit is counted here, but the node is not yet claimed; db_stream_spatial_cursor_restore
      // sets in_use.
      ++n->hits;
      *out = n;
      return 0;
    }
    // A layer has one slot, so no other slot needs a look once this one has no match.
    return -1;
  }
  return -1;
}

int db_stream_spatial_cursor_cache_add(DB_STREAM* stream) {
  Db2StreamQuery& q = stream->query;
  // A stream that cannot be cached is no error: it returns 0 and keeps its own statement.
  if (q.not_cacheable || q.cached || !stream->common.layer) return 0;
  DB_INSTANCE* inst = stream->common.instance;
  Db2StatementCache& c = inst->statements;
  const int32_t layer_id = stream->common.layer->layer_id;
  Db2SpatialCursor* node = nullptr;
  for (size_t i = c.slots.size(); i-- > 0 && !node;) {
    if (c.slots[i].layer_id == 0 || c.slots[i].layer_id != layer_id) continue;
    // The layer already has a slot, so its chain grows by one node, which is then the last.
    if (int rc = db_cache_spatial_slot_add_cursor(inst, i)) return rc;
    node = c.slots[i].first.get();
    while (node->next) node = node->next.get();
    ++c.spatial_misses;
  }
  if (!node) {
    Db2SpatialSlot* free_slot = nullptr;
    for (Db2SpatialSlot& s : c.slots)
      if (s.layer_id == 0) {
        free_slot = &s;
        break;
      }
    if (!free_slot) {
      q.not_cacheable = true;
      return 0;
    }
    // The slot's first node was made uncounted at init, so claiming it raises the same counters
    // that db_cache_spatial_slot_add_cursor raises for a new one.
    ++free_slot->cursors;
    free_slot->layer_id = layer_id;
    ++c.slots_in_use;
    ++c.cursors_in_use;
    ++c.spatial_misses;
    node = free_slot->first.get();
  }
  // The copies that can fail come before the state is moved, so on a failure the stream still owns
  // its statement.
  try {
    node->columns = q.columns;
    node->tables = stream_tables(q);
    node->where = q.where;
    node->params = q.params;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
  // Ownership passes to the node here. From now on the stream reaches the statement through
  // q.cached, and its own state is left empty.
  node->state = std::move(q.own);
  q.own = Db2QueryState{};
  node->logfile_restricted = q.logfile_active ? 1 : 0;
  node->envelope = q.has_envelope ? 1 : 0;
  node->xml_columns = q.xml_columns;
  // The pending log file setting is remembered with the node, so that a later restore can put it
  // back on the connection.
  if (c.pending_logfile_armed) {
    node->pending_logfile_armed = 1;
    node->pending_logfile_value = c.pending_logfile_value;
  }
  node->in_use = 1;
  q.cached = node;
  return 0;
}

int db_stream_spatial_filter_refresh(DB_STREAM* stream, Db2SpatialCursor* node, const Db2SpatialStreamCalls& calls) {
  Db2QueryState& state = node->state;
  // The encoded filter belongs to the previous stream's envelope and must not be used for this
  // one.
  state.encoded_filter.clear();
  QO_LAYER* layer = nullptr;
  const int32_t id = stream->common.layer ? stream->common.layer->layer_id : 0;
  if (int rc = calls.layer_info(stream, id, &layer)) return rc;
  // The call can succeed and still give no layer, which is reported as a layer that does not
  // exist.
  if (!layer) return QO_LAYER_NOEXIST;
  if (int32_t rc = KxsEnvelopeToPlane(layer->coordref, stream->query.envelope, state.plane_envelope))
    return rc;
  const int rc = calls.find_srid(stream, layer, &state.srid);
  // Set even when the srid lookup failed, as the plane envelope has already changed by then.
  state.fetch_changed = true;
  return rc;
}

int db_stream_spatial_cursor_restore(DB_STREAM* stream, Db2SpatialCursor* node, int32_t mode,
                                     const std::vector<void*>& column_buffers, const Db2SpatialStreamCalls& calls) {
  Db2StreamQuery& q = stream->query;
  // The node is set up only when the stream does not hold one yet; a stream that does goes
  // straight to the reset.
  if (!q.cached) {
    q.own = Db2QueryState{};
    // Claimed before the steps that can fail. After an error the stream still holds the node, and
    // db_stream_stmt_state_release gives it back.
    node->in_use = 1;
    q.cached = node;
    Db2StatementCache& c = stream->common.instance->statements;
    if (node->pending_logfile_armed) {
      c.pending_logfile_armed = 1;
      c.pending_logfile_value = node->pending_logfile_value;
      q.carries_pending_logfile = true;
    }
    if (stream->common.spatial_filters)
      if (int rc = calls.filters_prepare(stream)) return rc;
    // The shape goes into the caller's buffer for its column, unless the node fetches it apart or
    // the caller passed fewer buffers than that.
    if (q.shape_column >= 0 && !node->state.shape_apart && size_t(q.shape_column) < column_buffers.size())
      q.shape_buffer = column_buffers[size_t(q.shape_column)];
    if (q.has_envelope) {
      if (q.shape_column < 0 && !q.shape_buffer) {
        try {
          // With no shape column the envelope query still needs somewhere to put a shape, so the
          // stream lends 64 bytes of its own (8 times 8).
          q.spare_shape.assign(sizeof(int64_t) * 8, 0);
        } catch (...) {
          return QO_OUT_OF_MEMORY;
        }
        q.shape_buffer = q.spare_shape.data();
      }
      if (int rc = db_stream_spatial_filter_refresh(stream, node, calls)) return rc;
    }
    try {
      q.params = node->params;
    } catch (...) {
      return QO_OUT_OF_MEMORY;
    }
  }
  // Last, once buffers, filter and parameters are in place, and also for a stream that already
  // held its node.
  return calls.query_reset(stream, mode);
}

void db_stream_stmt_state_release(DB_STREAM* stream) {
  Db2StreamQuery& q = stream->query;
  if (q.cached) {
    Db2SpatialCursor* node = q.cached;
    node->in_use = 0;
    // Ends the open result but does not close the statement, so the node stays prepared for the
    // next stream.
    if (node->state.statement) node->state.statement->endResult();
    q.cached = nullptr;
    return;
  }
  // May move the statement into the cache and leave the pointer empty, hence the test on the next
  // line. It has to come before the close, which would leave nothing worth keeping.
  db_spatial_statement_keep(stream);
  if (q.own.statement) q.own.statement->close();
  q.own = Db2QueryState{};
}

}  // namespace vyr::db2
