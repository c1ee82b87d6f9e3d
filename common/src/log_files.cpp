#include "vyr/common/log_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {

LogFileState::~LogFileState() {
  for (LogFileEntry* e : list) delete e;
}

LogFileEntry* db_log_entry_add(LogFileState* s, const DB_LOGFILE_INFO& info, int32_t mode, int32_t opened) {
  auto* e = new (std::nothrow) LogFileEntry();
  if (!e) return nullptr;
  try {
    s->list.insert(s->list.begin(), e);
  } catch (...) {
    delete e;
    return nullptr;
  }
  e->descriptor = ++s->next_descriptor;
  e->info = info;
  e->mode = mode;
  e->opened = opened;
  return e;
}

LogFileEntry* db_log_entry_find(LogFileState* s, int32_t descriptor) {
  if (!s || descriptor <= 0) return nullptr;
  for (LogFileEntry* e : s->list)
    if (e->descriptor == descriptor && e->opened && !e->closed) return e;
  return nullptr;
}

void db_log_entry_unlink(LogFileState* s, LogFileEntry* e) {
  if (!s || !e) return;
  for (size_t i = 0; i < s->list.size(); ++i)
    if (s->list[i] == e) {
      s->list.erase(s->list.begin() + long(i));
      break;
    }
  delete e;
}

int db_log_session_entries(const LogFileState& s) {
  int n = 0;
  for (const LogFileEntry* e : s.list)
    if (!e->closed && (e->info.flags & DB_LOG_SESSION)) ++n;
  return n;
}

void db_log_entry_close(LogFileState* s, LogFileEntry* e) {
  e->reader.reset();
  e->inserts.clear();
  e->inserts.shrink_to_fit();
  e->deletes.clear();
  e->opened = 0;
  bool twin = false;
  for (const LogFileEntry* o : s->list)
    if (o != e && !o->closed && o->info.logfile_id == e->info.logfile_id) twin = true;
  if (twin || !db_log_in_own_table(e->info)) db_log_entry_unlink(s, e);
}

int db_log_entry_reopen(LogFileState* s, DB_LOGFILE_INFO* info, int32_t mode,
                     const std::function<bool(const LogFileEntry&)>& named, LogFileStore& store,
                     LogFileEntry** taken) {
  *taken = nullptr;
  for (LogFileEntry* e : s->list) {
    if (e->closed || !named(*e)) continue;
    if (!e->opened) {
      e->mode = mode;
      e->opened = 1;
      e->info.flags = (e->info.flags & ~kLogKindFlags) | (info->flags & kLogKindFlags);
      if (mode == 1) e->info.data_id = info->data_id;
      *info = e->info;
      *taken = e;
      return 0;
    }
    if (mode != 0) return QO_LOG_ALREADY_OPEN;
    if (e->mode != 0)
      if (int rc = db_log_flush_entry(s, e, store)) return rc;
  }
  return 0;
}

LogFileEntry* db_log_reuse_closed_entry(LogFileState* s, DB_LOGFILE_INFO* info,
                                     const std::function<bool(const LogFileEntry&)>& same_name, bool* same,
                                     const std::function<bool(const LogFileEntry&)>& candidate) {
  LogFileEntry *pick = nullptr, *last_own = nullptr, *first = nullptr;
  for (LogFileEntry* e : s->list) {
    if (!e->closed) continue;
    if (candidate && !candidate(*e)) continue;
    if (!first) first = e;
    if (!pick && same_name(*e)) pick = e;
    if (!(e->info.flags & DB_LOG_SESSION)) last_own = e;
  }
  *same = pick != nullptr;
  if (!pick) pick = last_own ? last_own : first;
  if (!pick) return nullptr;
  pick->closed = 0;
  pick->opened = 0;
  info->logfile_id = pick->info.logfile_id;
  info->session_tag = pick->info.session_tag;
  info->pool_table = pick->info.pool_table;
  std::memcpy(info->data_table, pick->info.data_table, sizeof info->data_table);
  std::memcpy(info->data_owner, pick->info.data_owner, sizeof info->data_owner);
  std::memcpy(info->data_db, pick->info.data_db, sizeof info->data_db);
  pick->info.flags = (pick->info.flags & ~kLogKindFlags) | (info->flags & kLogKindFlags);
  info->flags = pick->info.flags;
  pick->info.registration_id = info->registration_id;
  pick->info.layer_id = info->layer_id;
  std::memcpy(pick->info.table_name, info->table_name, sizeof info->table_name);
  std::memcpy(pick->info.column_name, info->column_name, sizeof info->column_name);
  pick->info.reginfo = info->reginfo;
  return pick;
}

bool db_log_kept_for_reuse(const LogFileState& s, int32_t logfile_id) {
  for (const LogFileEntry* e : s.list)
    if (e->closed && e->info.logfile_id == logfile_id) return true;
  return false;
}

const LogFileEntry* db_log_entry_by_data_id(const LogFileState& s, int32_t data_id) {
  for (const LogFileEntry* e : s.list)
    if (!e->closed && e->info.data_id == data_id) return e;
  return nullptr;
}

void db_log_entries_altered(LogFileState* s, int32_t logfile_id, const DB_LOGFILE_INFO& next, DB_LOGFILE_INFO* info) {
  for (LogFileEntry* e : s->list)
    if (!e->closed && e->info.logfile_id == logfile_id) e->info = next;
  info->flags = next.flags;
}

void db_log_add_open_entries(const LogFileState& s, const std::function<bool(const DB_LOGFILE_INFO&)>& match,
                          std::vector<DB_LOGFILE_INFO>* rows) {
  for (const LogFileEntry* e : s.list) {
    if (e->closed || !match(e->info)) continue;
    bool listed = false;
    for (const DB_LOGFILE_INFO& r : *rows) listed = listed || r.logfile_id == e->info.logfile_id;
    if (!listed) rows->push_back(e->info);
  }
}

std::u16string db_log_make_temp_name(LogFileState* s, const std::u16string& user) {
  char tail[48];
  std::snprintf(tail, sizeof tail, ".XX%.8d_%d", s->session, s->name_counter++);
  return user + vyr::core::widen(tail);
}

// ---- id buffers ----

int db_log_flush_inserts(LogFileState* s, LogFileEntry* e, LogFileStore& store) {
  if (!e) return QO_INVALID_PARAM_VALUE;
  if (e->mode == 0) return QO_LOGS_NOT_ENABLED;
  if (e->holds_deletes) return 0;
  if (e->inserts.empty()) {
    e->last_result = 0;
    return 0;
  }
  // The data tables hold 32-bit ids: a larger one is refused, never cut.
  for (int64_t id : e->inserts)
    if (id > 2147483647) return e->last_result = QO_INVALID_PARAM_VALUE;
  if (int rc = store.insert_ids(e->info, e->inserts)) return e->last_result = rc;
  if (!db_log_in_own_table(e->info) && s) s->shared_rows_written = 1;
  e->inserts.clear();
  e->last_result = 0;
  return 0;
}

int db_log_flush_deletes(LogFileEntry* e, LogFileStore& store) {
  if (!e) return QO_INVALID_PARAM_VALUE;
  if (e->mode == 0) return QO_LOGS_NOT_ENABLED;
  if (!e->holds_deletes) return 0;
  int rc = e->deletes.empty() ? 0 : store.delete_ids(e->info, e->deletes);
  e->deletes.clear();
  e->holds_deletes = 0;
  e->last_result = rc;
  return rc;
}

int db_log_flush_entry(LogFileState* s, LogFileEntry* e, LogFileStore& store) {
  int rc = db_log_flush_inserts(s, e, store);
  int rc2 = db_log_flush_deletes(e, store);
  return rc ? rc : rc2;
}

int db_log_flush_writers(LogFileState* s, int32_t logfile_id, LogFileStore& store) {
  for (LogFileEntry* e : s->list)
    if (e->opened && !e->closed && e->mode != 0 && e->info.logfile_id == logfile_id)
      if (int rc = db_log_flush_entry(s, e, store)) return rc;
  return 0;
}

int db_log_buffer_add_ids(LogFileEntry* e, const int64_t* ids, int32_t count, LogFileStore& store,
                          LogFileState* s) {
  if (int rc = db_log_flush_deletes(e, store)) return rc;
  try {
    e->inserts.reserve(e->inserts.size() + std::max<size_t>(size_t(count), 1024));
    for (int32_t i = 0; i < count; ++i)
      if (ids[i] > 0 && !(i > 0 && ids[i] == ids[i - 1])) e->inserts.push_back(ids[i]);
    const size_t batch = store.insert_batch();
    if (batch == 0 || e->inserts.size() < batch) return 0;
    // The whole batches go now; what is left waits for the next add or the flush.
    const size_t whole = e->inserts.size() / batch * batch;
    std::vector<int64_t> rest(e->inserts.begin() + std::ptrdiff_t(whole), e->inserts.end());
    e->inserts.resize(whole);
    const int rc = db_log_flush_inserts(s, e, store);
    if (rc != 0) {
      e->inserts.insert(e->inserts.end(), rest.begin(), rest.end());
      return rc;
    }
    e->inserts = std::move(rest);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

int db_log_buffer_delete_ids(LogFileState* s, LogFileEntry* e, const int64_t* ids, int32_t count,
                          LogFileStore& store) {
  if (int rc = db_log_flush_inserts(s, e, store)) return rc;
  try {
    for (int32_t i = 0; i < count; ++i) {
      if (ids[i] <= 0) continue;
      if (ids[i] > 2147483647) return QO_INVALID_PARAM_VALUE;
      e->deletes.push_back(int32_t(ids[i]));
      e->holds_deletes = 1;
      if (e->deletes.size() >= kLogDeleteBatch)
        if (int rc = db_log_flush_deletes(e, store)) return rc;
      e->holds_deletes = 1;
    }
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
  if (e->deletes.empty()) e->holds_deletes = 0;
  return 0;
}

int db_log_buffer_take_id(LogFileState* s, LogFileEntry* e, int64_t id, LogFileStore& store) {
  if (id <= 0) return 0;
  try {
    e->inserts.push_back(id);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
  return e->inserts.size() >= kLogInsertBatch ? db_log_flush_inserts(s, e, store) : 0;
}

void db_log_buffer_clear(LogFileEntry* e) {
  e->inserts.clear();
  e->deletes.clear();
  e->holds_deletes = 0;
}

// ---- the pool and the connection's own tables ----

bool db_log_pool_may_ask(const LogFileState& s, int32_t connection_id, int64_t now, int32_t* reclaim) {
  *reclaim = 0;
  if (s.empty_pool_seen && now - s.last_empty_pool < kLogPoolRetrySeconds) return false;
  // A pool table is held under the connection id: without one there is nothing to hold it by.
  if (connection_id <= 0) return false;
  // A connection that never reclaimed asks to at once, however young the clock is.
  *reclaim = !s.reclaimed_pool || now - s.last_reclaim_pool > kLogPoolReclaimSeconds ? 1 : 0;
  return true;
}

void db_log_pool_answered(LogFileState* s, int64_t now, int32_t reclaim, int32_t table) {
  if (table > 0) return;
  s->last_empty_pool = now;
  s->empty_pool_seen = true;
  if (reclaim) {
    s->last_reclaim_pool = now;
    s->reclaimed_pool = true;
  }
}

namespace {

void set_own_table(DB_LOGFILE_INFO* info, int32_t temporary, const std::u16string& bare) {
  if (temporary) info->flags |= DB_LOG_WHOLE_NAME;
  vyr::core::wcopy(info->data_table, DB_LOG_PART_LEN, bare.c_str());
}

}  // namespace

int db_log_choose_data_table(LogFileState* s, int32_t connection_id, DB_LOGFILE_INFO* info, int* shared,
                          LogFileStore& store) {
  *shared = 0;
  info->pool_table = 0;
  // Standalone and session table names carry the connection id.
  if (connection_id > 0 && s->standalone_count < s->max_standalone) {
    int32_t pool = 0;
    if (int rc = store.pool_take(&pool)) return rc;
    info->flags &= ~(DB_LOG_SESSION | DB_LOG_WHOLE_NAME);
    if (pool > 0) {
      ++s->standalone_count;
      info->flags |= DB_LOG_STANDALONE | DB_LOG_WHOLE_NAME;
      info->pool_table = pool;
      return 0;
    }
    if (!store.may_create_tables()) {
      info->flags &= ~kLogPlaceFlags;
      *shared = 1;
      return 0;
    }
    int32_t temporary = 0;
    std::u16string q, b;
    if (int rc = store.create_table(false, &temporary, &q, &b)) {
      s->max_standalone = s->standalone_count;
      return rc;
    }
    ++s->standalone_count;
    info->flags |= DB_LOG_STANDALONE;
    set_own_table(info, temporary, b);
    return 0;
  }
  if (connection_id > 0 && s->allow_session) {
    info->flags &= ~(DB_LOG_STANDALONE | DB_LOG_WHOLE_NAME);
    info->flags |= DB_LOG_SESSION;
    if (s->session_table) {
      info->pool_table = s->session_pool;
      if (s->session_temp || s->session_pool) info->flags |= DB_LOG_WHOLE_NAME;
      if (!s->session_pool) vyr::core::wcopy(info->data_table, DB_LOG_PART_LEN, s->session_bare.c_str());
      return 0;
    }
    int32_t pool = 0;
    if (int rc = store.pool_take(&pool)) return rc;
    if (pool > 0) {
      s->session_table = 1;
      s->session_pool = pool;
      info->pool_table = pool;
      info->flags |= DB_LOG_WHOLE_NAME;
      return 0;
    }
    if (!store.may_create_tables()) {
      info->flags &= ~kLogPlaceFlags;
      *shared = 1;
      return 0;
    }
    int32_t temporary = 0;
    std::u16string q, b;
    if (int rc = store.create_table(true, &temporary, &q, &b)) {
      s->allow_session = 0;
      info->flags &= ~DB_LOG_SESSION;
      return rc;
    }
    s->session_table = 1;
    s->session_temp = temporary;
    s->session_name = q;
    s->session_bare = b;
    set_own_table(info, temporary, b);
    return 0;
  }
  info->flags &= ~kLogPlaceFlags;
  *shared = 1;
  return 0;
}

std::u16string db_log_combine_sql(int32_t type, const DB_LOGFILE_INFO& a, std::u16string_view ta,
                                  const DB_LOGFILE_INFO& b, std::u16string_view tb, const DB_LOGFILE_INFO& r,
                                  std::u16string_view tr) {
  using Text = std::u16string;
  auto num = [](int64_t v) { return vyr::core::widen(std::to_string(v)); };
  const bool keyed = db_log_has_data_id(r);
  const Text rd = keyed ? num(r.data_id) + u"," : Text();
  const Text head = u"INSERT INTO " + Text(tr) + u" (" + (keyed ? u"logfile_data_id," : u"") + u"vyr_row_id) ";
  auto cond = [&](const DB_LOGFILE_INFO& f, const char16_t* alias) {
    return db_log_has_data_id(f) ? Text(alias) + u"logfile_data_id = " + num(f.data_id) + u" AND " : Text();
  };
  auto where = [&](const DB_LOGFILE_INFO& f) {
    return db_log_has_data_id(f) ? u" WHERE logfile_data_id = " + num(f.data_id) : Text();
  };
  auto minus = [&](const DB_LOGFILE_INFO& x, std::u16string_view tx, const DB_LOGFILE_INFO& y, std::u16string_view ty) {
    return u"SELECT " + rd + u"LF1.vyr_row_id FROM " + Text(tx) + u" LF1 WHERE " + cond(x, u"LF1.") +
           u"NOT EXISTS (SELECT * FROM " + Text(ty) + u" LF2 WHERE " + cond(y, u"LF2.") +
           u"LF1.vyr_row_id = LF2.vyr_row_id)";
  };
  switch (type) {
    case 1:
      return head + u"SELECT DISTINCT " + rd + u"a.vyr_row_id FROM " + Text(ta) + u" a, " + Text(tb) + u" b WHERE " +
             cond(a, u"a.") + cond(b, u"b.") + u"a.vyr_row_id = b.vyr_row_id";
    case 2:
      return head + u"SELECT " + rd + u"vyr_row_id FROM " + Text(ta) + where(a) + u" UNION SELECT " + rd +
             u"vyr_row_id FROM " + Text(tb) + where(b);
    case 3: return head + minus(a, ta, b, tb);
    case 4: return head + minus(a, ta, b, tb) + u" UNION " + minus(b, tb, a, ta);
    default: return {};
  }
}

void db_log_start(LogFileState* s, int32_t session, int32_t max_standalone, int32_t allow_session, int32_t hold_pool) {
  s->session = session;
  s->countdown = 2147483647;
  s->max_standalone = max_standalone;
  s->allow_session = allow_session;
  s->hold_pool = hold_pool;
}

int db_log_take_ids(LogFileState* s, int32_t descriptor, const int64_t* ids, int32_t count, bool add,
                    LogFileStore& store) {
  if (!ids || count < 0) return QO_INVALID_PARAM_VALUE;
  LogFileEntry* e = db_log_entry_find(s, descriptor);
  if (!e) return QO_INVALID_LOG_DESCRIPTOR;
  if (e->mode == 0) return QO_LOGS_NOT_ENABLED;
  return add ? db_log_buffer_add_ids(e, ids, count, store, s) : db_log_buffer_delete_ids(s, e, ids, count, store);
}

int db_log_close_descriptor(LogFileState* s, int32_t descriptor, LogFileStore& store) {
  LogFileEntry* e = db_log_entry_find(s, descriptor);
  if (!e) return QO_INVALID_LOG_DESCRIPTOR;
  const int rc = e->mode != 0 ? db_log_flush_entry(s, e, store) : 0;
  // A kept entry read to its end reads again when it is opened again.
  e->last_result = 0;
  db_log_entry_close(s, e);
  return rc;
}

int db_log_read_ids(LogFileState* s, int32_t descriptor, int32_t most, int64_t* ids, int32_t* count,
                    const std::function<int(LogFileEntry*)>& open,
                    const std::function<int(LogFileEntry*, int64_t*)>& take, const std::function<void()>& finished) {
  if (!ids || !count || most <= 0) return QO_INVALID_PARAM_VALUE;
  if (descriptor == 0) return QO_INVALID_LOG_DESCRIPTOR;
  *count = 0;
  LogFileEntry* e = db_log_entry_find(s, descriptor);
  if (!e) return QO_INVALID_LOG_DESCRIPTOR;
  if (e->mode != 0) return QO_LOGS_NOT_ENABLED;
  if (!e->reader && e->last_result != 0) return e->last_result;
  int rc = 0;
  if (!e->reader) {
    rc = open(e);
    if (rc != 0 && rc != QO_NO_MORE_ROWS) {
      e->reader.reset();
      return rc;
    }
  }
  while (rc == 0 && *count < most) {
    int64_t id = 0;
    rc = take(e, &id);
    ids[(*count)++] = id;
  }
  if (rc == 0) return 0;
  e->reader.reset();
  e->last_result = rc;
  if (finished) finished();
  return rc;
}

}  // namespace vyr::common
