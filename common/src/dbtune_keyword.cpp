// DBTUNE keyword records and the connection's cache of them.
#include "vyr/common/dbtune_keyword.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "vyr/common/backend.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

// The three records a connection keeps.
struct DbtuneKeywordCache {
  DB_DBTUNE_KEYWORD general = {};
  DB_DBTUNE_KEYWORD logfile = {};
  DB_DBTUNE_KEYWORD defaults = {};
  // The keyword each was read for: one without rows of its own is kept under the
  // default's name, and is no read of the default.
  std::u16string general_asked, logfile_asked, defaults_asked;
};

namespace vyr::common {
namespace {

VYRWCHAR fold(VYRWCHAR c) { return (c >= u'a' && c <= u'z') ? VYRWCHAR(c - 32) : c; }

// The first character compared as a code, the rest without regard to case.
int entry_order(const VYRWCHAR* a, const VYRWCHAR* b) {
  if (a[0] != b[0]) return a[0] < b[0] ? -1 : 1;
  for (size_t i = 1;; ++i) {
    VYRWCHAR x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

int folded_order(const VYRWCHAR* a, const VYRWCHAR* b) {
  for (size_t i = 0;; ++i) {
    VYRWCHAR x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

void free_texts(DB_DBTUNE_KEYWORD* k) {
  if (!k->entries) return;
  for (int32_t i = 0; i < k->count; ++i) {
    std::free(k->entries[i].own_text);
    std::free(k->entries[i].default_text);
    k->entries[i].own_text = k->entries[i].default_text = nullptr;
  }
}

const DbtuneEntry* entry(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  if (!k || !k->entries || id < 0 || id >= DB_DBTUNE_ID_LIMIT || k->index[id] < 0) return nullptr;
  return &k->entries[k->index[id]];
}

DbtuneKeywordCache*& dbtune_cache_of(DB_INSTANCE* inst) { return common_state(inst)->dbtune_cache; }

int cached(DB_INSTANCE* inst, DB_DBTUNE_KEYWORD DbtuneKeywordCache::*which, int64_t flags, const VYRWCHAR* keyword,
           const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD** out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  *out = nullptr;
  BackendServices* backend = common_state(inst)->backend;
  if (!backend) return QO_OPERATION_NOT_AVAILABLE;
  DbtuneKeywordCache*& cache = dbtune_cache_of(inst);
  if (!cache) {
    cache = new (std::nothrow) DbtuneKeywordCache();
    if (!cache) return QO_OUT_OF_MEMORY;
  }
  DB_DBTUNE_KEYWORD* k = &(cache->*which);
  std::u16string want = db_dbtune_keyword_name(keyword ? keyword : default_keyword);
  std::u16string& asked = which == &DbtuneKeywordCache::general   ? cache->general_asked
                          : which == &DbtuneKeywordCache::logfile ? cache->logfile_asked
                                                                  : cache->defaults_asked;
  // Archiving tables may read another keyword, so only plain reads are reused.
  if (!(flags & DB_DBTUNE_ARCHIVING_FLAG) && k->entries && want == k->name && want == asked) {
    *out = k;
    return 0;
  }
  k->name[0] = 0;
  k->own_rows = 0;
  asked.clear();
  int rc = backend->dbtune_read_keyword(inst, flags, keyword, default_keyword, k);
  if (rc == 0) *out = k, asked = want;
  return rc;
}

}  // namespace

std::u16string db_dbtune_keyword_name(const VYRWCHAR* s) {
  std::u16string out;
  for (size_t i = 0; s && s[i] && i < DBTUNE_NAME_LEN - 1; ++i) out += fold(s[i]);
  return out;
}

int db_dbtune_keyword_reset(DB_DBTUNE_KEYWORD* k, const DbtuneParamDef* params, int32_t count) {
  if (!k || !params || count <= 0) return QO_INVALID_POINTER;
  for (int32_t i = 0; i < count; ++i)
    if (params[i].id < 0 || params[i].id >= DB_DBTUNE_ID_LIMIT) return QO_INVALID_PARAM_VALUE;
  if (k->entries && k->count != count) db_dbtune_keyword_free(k);
  if (!k->entries) {
    k->entries = static_cast<DbtuneEntry*>(std::calloc(size_t(count), sizeof(DbtuneEntry)));
    if (!k->entries) return QO_OUT_OF_MEMORY;
  } else {
    free_texts(k);
  }
  k->count = count;
  for (int32_t i = 0; i < count; ++i) {
    const DbtuneParamDef& p = params[i];
    DbtuneEntry& e = k->entries[i];
    e = DbtuneEntry{};
    vyr::core::wcopy_utf8(e.name, DBTUNE_NAME_LEN, p.name);
    e.id = p.id;
    e.numeric = p.numeric;
    if (p.numeric) {
      e.default_number = std::strtod(p.fallback, nullptr);
      e.default_set = 1;
    } else if (*p.fallback) {
      e.default_text = vyr::core::wdup(vyr::core::widen(p.fallback));
      if (!e.default_text) return QO_OUT_OF_MEMORY;
      e.default_set = 1;
    }
  }
  std::qsort(k->entries, size_t(count), sizeof(DbtuneEntry), [](const void* a, const void* b) {
    return entry_order(static_cast<const DbtuneEntry*>(a)->name, static_cast<const DbtuneEntry*>(b)->name);
  });
  for (int32_t& i : k->index) i = -1;
  for (int32_t i = 0; i < count; ++i) k->index[k->entries[i].id] = i;
  return 0;
}

int db_dbtune_find_param(DB_DBTUNE_KEYWORD* k, const VYRWCHAR* name, DbtuneEntry** out) {
  if (out) *out = nullptr;
  if (!k || !k->entries || !name || !out) return QO_INVALID_POINTER;
  // The entries are upper-case, so their order is the order of folded names.
  int32_t lo = 0, hi = k->count - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int c = folded_order(k->entries[mid].name, name);
    if (c == 0) {
      *out = &k->entries[mid];
      return 0;
    }
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return QO_UNKNOWN_DBTUNE_PARAMETER;
}

int db_dbtune_store_param(DB_DBTUNE_KEYWORD* k, bool as_default, const VYRWCHAR* name,
                          const std::u16string& value, bool point_starts_number) {
  if (!k) return QO_INVALID_POINTER;
  DbtuneEntry* e = nullptr;
  if (int rc = db_dbtune_find_param(k, name, &e)) return rc;
  if (e->numeric) {
    std::string v = vyr::core::narrow(value);
    size_t p = v.find_first_of(point_starts_number ? "-.0123456789" : "-0123456789");
    if (p == std::string::npos) return 0;
    double d = std::strtod(v.c_str() + p, nullptr);
    (as_default ? e->default_number : e->own_number) = d;
  } else {
    VYRWCHAR*& slot = as_default ? e->default_text : e->own_text;
    std::free(slot);
    slot = vyr::core::wdup(value);
    if (!slot) return QO_OUT_OF_MEMORY;
  }
  (as_default ? e->default_set : e->own_set) = 1;
  return 0;
}

const VYRWCHAR* db_dbtune_param_get_string(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  const DbtuneEntry* e = entry(k, id);
  if (!e || e->numeric) return u"";
  if (e->own_set && e->own_text) return e->own_text;
  if (e->default_set && e->default_text) return e->default_text;
  return u"";
}

double db_dbtune_param_get_double(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  const DbtuneEntry* e = entry(k, id);
  if (!e) return double(QO_INVALID_PARAM_VALUE);
  if (e->own_set) return e->own_number;
  return e->default_set ? e->default_number : 0.0;
}

int db_dbtune_param_get_int(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  if (!entry(k, id)) return QO_INVALID_PARAM_VALUE;
  return int(db_dbtune_param_get_double(k, id));
}

int db_dbtune_param_is_true(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  const VYRWCHAR* v = db_dbtune_param_get_string(k, id);
  return (fold(v[0]) == u'T' && v[0] && fold(v[1]) == u'R' && v[1] && fold(v[2]) == u'U' && v[2] &&
          fold(v[3]) == u'E')
             ? 1
             : 0;
}

void db_dbtune_keyword_free(DB_DBTUNE_KEYWORD* k) {
  if (!k) return;
  free_texts(k);
  std::free(k->entries);
  k->entries = nullptr;
  k->count = 0;
  k->name[0] = 0;
  k->own_rows = 0;
}

int db_dbtune_get_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out) {
  return cached(inst, &DbtuneKeywordCache::general, object_flags, keyword, u"DEFAULTS", out);
}

int db_dbtune_get_logfile_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out) {
  return cached(inst, &DbtuneKeywordCache::logfile, 0, keyword, u"LOGFILE_DEFAULTS", out);
}

int db_dbtune_get_defaults_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out) {
  if (!keyword) return QO_INVALID_POINTER;
  int rc = cached(inst, &DbtuneKeywordCache::defaults, 0, keyword, u"DEFAULTS", out);
  if (rc == 0 && !(*out)->own_rows) {
    *out = nullptr;
    return QO_KEYWORD_NO_ROWS;
  }
  return rc;
}

bool db_dbtune_keyword_found(const DB_DBTUNE_KEYWORD* k, const VYRWCHAR* keyword) {
  if (!k) return false;
  if (k->own_rows) return true;
  return keyword && db_dbtune_keyword_name(keyword) == u"DEFAULTS" && std::u16string_view(k->name) == u"DEFAULTS";
}

void db_dbtune_cache_free(DB_INSTANCE* inst) {
  if (!inst) return;
  DbtuneKeywordCache*& cache = dbtune_cache_of(inst);
  if (!cache) return;
  db_dbtune_keyword_free(&cache->general);
  db_dbtune_keyword_free(&cache->logfile);
  db_dbtune_keyword_free(&cache->defaults);
  delete cache;
  cache = nullptr;
}

bool db_dbtune_param_in_ddl(const char* name, bool numeric) {
  if (!name || numeric) return false;
  const std::string n = name;
  if (n == "GEOMETRY_STORAGE" || n == "RASTER_STORAGE" || n == "XML_COLUMN_STORAGE") return false;
  auto ends = [&](const char* tail) {
    const size_t t = std::strlen(tail);
    return n.size() > t && n.compare(n.size() - t, t, tail) == 0;
  };
  return n.find("STORAGE") != std::string::npos || n.find("INDEX") != std::string::npos ||
         n.find("PARTITION") != std::string::npos || ends("_TABLE") || ends("_PK");
}

bool db_dbtune_clause_ends_ddl(std::u16string_view text) {
  return text.find(u';') != std::u16string_view::npos || text.find(u"--") != std::u16string_view::npos ||
         text.find(u"/*") != std::u16string_view::npos;
}

}  // namespace vyr::common
