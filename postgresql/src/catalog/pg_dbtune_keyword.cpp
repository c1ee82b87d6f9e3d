// DBTUNE keywords as the creating code reads them: one record per keyword with every
// known parameter, cached in the instance.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "pg_cursor.h"
#include "pg_dbtune.h"
#include "pg_systab_util.h"
#include "pg_text.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

struct PgDbtuneCache {
  DB_DBTUNE_KEYWORD general = {};
  DB_DBTUNE_KEYWORD logfile = {};
  DB_DBTUNE_KEYWORD defaults = {};
};

namespace vyr::pg {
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

VYRWCHAR* wdup(const std::u16string& s) {
  auto* p = static_cast<VYRWCHAR*>(std::malloc((s.size() + 1) * sizeof(VYRWCHAR)));
  if (p) std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(VYRWCHAR));
  return p;
}

void free_texts(DB_DBTUNE_KEYWORD* k) {
  if (!k->entries) return;
  for (int i = 0; i < PG_DBTUNE_PARAMS; ++i) {
    std::free(k->entries[i].own_text);
    std::free(k->entries[i].default_text);
    k->entries[i].own_text = k->entries[i].default_text = nullptr;
  }
}

const PgDbtuneEntry* entry(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  if (!k || !k->entries || id < 0 || id >= PG_DBTUNE_INDEX_LEN || k->index[id] < 0) return nullptr;
  return &k->entries[k->index[id]];
}

std::u16string upper32(const VYRWCHAR* s) {
  std::u16string out;
  for (size_t i = 0; s && s[i] && i < DBTUNE_NAME_LEN - 1; ++i) out += fold(s[i]);
  return out;
}

int cached(DB_INSTANCE* inst, DB_DBTUNE_KEYWORD PgDbtuneCache::*which, int64_t flags, const VYRWCHAR* keyword,
           const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD** out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  *out = nullptr;
  if (!inst->dbtune_cache) {
    inst->dbtune_cache = new (std::nothrow) PgDbtuneCache();
    if (!inst->dbtune_cache) return QO_OUT_OF_MEMORY;
  }
  DB_DBTUNE_KEYWORD* k = &(inst->dbtune_cache->*which);
  std::u16string want = upper32(keyword ? keyword : default_keyword);
  // Archiving tables may read another keyword, so only plain reads are reused.
  if (!(flags & PG_DBTUNE_ARCHIVING_FLAG) && k->entries && want == k->name) {
    *out = k;
    return 0;
  }
  k->name[0] = 0;
  k->own_rows = 0;
  int rc = db_dbtune_read_keyword(inst, flags, keyword, default_keyword, k);
  if (rc == 0) *out = k;
  return rc;
}

}  // namespace

// Fresh entries with the built-in defaults, sorted by name, and the id index.
int db_dbtune_keyword_reset(DB_DBTUNE_KEYWORD* k) {
  if (!k->entries) {
    k->entries = static_cast<PgDbtuneEntry*>(std::calloc(PG_DBTUNE_PARAMS, sizeof(PgDbtuneEntry)));
    if (!k->entries) return QO_OUT_OF_MEMORY;
  } else {
    free_texts(k);
  }
  for (int id = 0; id < PG_DBTUNE_PARAMS; ++id) {
    const PgDbtuneParam* p = db_dbtune_param(id);
    PgDbtuneEntry& e = k->entries[id];
    e = PgDbtuneEntry{};
    wcopy_utf8(e.name, DBTUNE_NAME_LEN, p->name);
    e.id = id;
    e.numeric = p->numeric;
    if (p->numeric) {
      e.default_number = std::strtod(p->fallback, nullptr);
      e.default_set = 1;
    } else if (*p->fallback) {
      e.default_text = wdup(from_utf8(std::string(p->fallback)));
      if (!e.default_text) return QO_OUT_OF_MEMORY;
      e.default_set = 1;
    }
  }
  std::qsort(k->entries, PG_DBTUNE_PARAMS, sizeof(PgDbtuneEntry), [](const void* a, const void* b) {
    return entry_order(static_cast<const PgDbtuneEntry*>(a)->name, static_cast<const PgDbtuneEntry*>(b)->name);
  });
  for (int i = 0; i < PG_DBTUNE_INDEX_LEN; ++i) k->index[i] = -1;
  for (int i = 0; i < PG_DBTUNE_PARAMS; ++i) k->index[k->entries[i].id] = i;
  return 0;
}

int db_dbtune_find_param(PgDbtuneEntry* entries, const VYRWCHAR* name, PgDbtuneEntry** out) {
  if (out) *out = nullptr;
  if (!entries || !name || !out) return QO_INVALID_POINTER;
  // The entries are upper-case, so their order is the order of folded names.
  int lo = 0, hi = PG_DBTUNE_PARAMS - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = folded_order(entries[mid].name, name);
    if (c == 0) {
      *out = &entries[mid];
      return 0;
    }
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return QO_UNKNOWN_DBTUNE_PARAMETER;
}

int db_dbtune_store_param(DB_DBTUNE_KEYWORD* k, bool as_default, const VYRWCHAR* name,
                          const std::u16string& value) {
  if (!k) return QO_INVALID_POINTER;
  PgDbtuneEntry* e = nullptr;
  if (int rc = db_dbtune_find_param(k->entries, name, &e)) return rc;
  if (e->numeric) {
    std::string v;
    to_utf8(value.c_str(), long(value.size()), v);
    size_t p = v.find_first_of("-0123456789");
    if (p == std::string::npos) return 0;
    double d = std::strtod(v.c_str() + p, nullptr);
    (as_default ? e->default_number : e->own_number) = d;
  } else {
    VYRWCHAR*& slot = as_default ? e->default_text : e->own_text;
    std::free(slot);
    slot = wdup(value);
    if (!slot) return QO_OUT_OF_MEMORY;
  }
  (as_default ? e->default_set : e->own_set) = 1;
  return 0;
}

int db_dbtune_read_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword,
                           const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out) {
  if (!inst || !out || !default_keyword) return QO_INVALID_POINTER;
  out->name[0] = 0;
  out->own_rows = 0;
  std::string table = db_systab_name(inst, "vyr_dbtune");
  std::u16string kw = upper32(keyword ? keyword : default_keyword);
  std::u16string def = upper32(default_keyword);
  std::string kw8, def8;
  to_utf8(kw.c_str(), long(kw.size()), kw8);
  to_utf8(def.c_str(), long(def.size()), def8);
  // Before the set-up loads it the table is missing: the catalogue tells, quietly.
  if (int rc = db_probe_table(inst, "*", table, 0); rc != 0) return rc;
  if (keyword && (object_flags & PG_DBTUNE_ARCHIVING_FLAG)) {
    DBCursor cur;
    PgParamDef d = {PG_CT_STRING, 64};
    std::u16string sql = from_utf8("SELECT COUNT(*) FROM " + table + " WHERE keyword = $1");
    int rc = cur.prepareParams(inst, nullptr, sql.c_str(), 1, &d);
    std::string archive = kw8 + "_ARCHIVE";
    if (rc == 0) rc = cur.setString(1, 0, archive.c_str());
    if (rc == 0) rc = cur.execute();
    int64_t n = 0;
    int ind = 0;
    if (rc == 0) cur.getInt64(1, &ind, &n);
    if (rc != 0) return rc;
    if (n > 0) {
      kw8 = archive;
      kw = from_utf8(archive);
    }
  }
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_STRING, 64}, {PG_CT_STRING, 64}};
  std::u16string sql = from_utf8("SELECT keyword, parameter_name, config_string FROM " + table +
                                 " where keyword = $1 OR keyword = $2 ORDER BY parameter_name");
  int rc = cur.prepareParams(inst, nullptr, sql.c_str(), 2, defs);
  if (rc == 0) rc = cur.setString(1, 0, kw8.c_str());
  if (rc == 0) rc = cur.setString(2, 0, def8.c_str());
  if (rc == 0) rc = cur.execute();
  if (rc == -4) return db_dbtune_keyword_reset(out);  // built-in defaults only; the name stays empty
  if (rc != 0) return rc;
  if ((rc = db_dbtune_keyword_reset(out)) != 0) return rc;
  std::vector<VYRWCHAR> value(DBTUNE_ERROR_CONFIG_LEN + 1);
  while (rc == 0) {
    VYRWCHAR rkw[DBTUNE_NAME_LEN + 8] = {}, name[DBTUNE_NAME_LEN] = {};
    int ind = 0, null_value = 0;
    value[0] = 0;
    cur.getWString(1, &ind, rkw, DBTUNE_NAME_LEN + 8);
    cur.getWString(2, &ind, name, DBTUNE_NAME_LEN);
    cur.getWString(3, &null_value, value.data(), value.size());
    bool own = upper32(rkw).compare(0, kw.size(), kw) == 0 && wlen(rkw) >= kw.size();
    if (own) {
      out->own_rows = 1;
      wcopy(out->name, DBTUNE_NAME_LEN, kw.c_str());
    }
    int st = db_dbtune_store_param(out, !own, name, null_value ? std::u16string() : std::u16string(value.data()));
    if (st != 0 && st != -429) return st;  // rows of parameters this release does not know are skipped
    rc = cur.fetch();
  }
  if (!out->name[0]) wcopy(out->name, DBTUNE_NAME_LEN, kw.c_str());
  return rc == -4 ? 0 : rc;
}

int db_dbtune_get_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out) {
  return cached(inst, &PgDbtuneCache::general, object_flags, keyword, u"DEFAULTS", out);
}

int db_dbtune_get_logfile_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out) {
  return cached(inst, &PgDbtuneCache::logfile, 0, keyword, u"LOGFILE_DEFAULTS", out);
}

int db_dbtune_get_defaults_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out) {
  if (!keyword) return QO_INVALID_POINTER;
  int rc = cached(inst, &PgDbtuneCache::defaults, 0, keyword, u"DEFAULTS", out);
  if (rc == 0 && !(*out)->own_rows) {
    *out = nullptr;
    return QO_KEYWORD_NO_ROWS;
  }
  return rc;
}

const VYRWCHAR* db_dbtune_param_get_string(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  const PgDbtuneEntry* e = entry(k, id);
  if (!e || e->numeric) return u"";
  if (e->own_set && e->own_text) return e->own_text;
  if (e->default_set && e->default_text) return e->default_text;
  return u"";
}

double db_dbtune_param_get_double(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  const PgDbtuneEntry* e = entry(k, id);
  if (!e) return -66.0;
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
  k->name[0] = 0;
  k->own_rows = 0;
}

void db_dbtune_free_lists(DB_INSTANCE* inst) {
  if (!inst || !inst->dbtune_cache) return;
  db_dbtune_keyword_free(&inst->dbtune_cache->general);
  db_dbtune_keyword_free(&inst->dbtune_cache->logfile);
  db_dbtune_keyword_free(&inst->dbtune_cache->defaults);
  delete inst->dbtune_cache;
  inst->dbtune_cache = nullptr;
}

}  // namespace vyr::pg
