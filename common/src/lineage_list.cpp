#include "vyr/common/lineage_list.h"

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>
#include <cstdlib>
#include <string>

#include "vyr/backend/state_tree.h"
#include "vyr/errors.h"

#include "vyr/core/env.h"
#include "vyr/core/varint.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_lineage_encode(const int64_t* ids, int32_t count, uint8_t** out) {
  *out = nullptr;
  if (count <= 0) return 0;
  int64_t body = MUB_size_varINT64_array(ids, count);
  if (body > INT32_MAX - MUB_VARLONG_SIZE) return QO_INVALID_PARAM_VALUE;
  auto* buf = static_cast<uint8_t*>(std::malloc(size_t(body) + MUB_VARLONG_SIZE));
  if (!buf) return QO_OUT_OF_MEMORY;
  const uint8_t* end = buf + body + MUB_VARLONG_SIZE;
  uint8_t* p = MUB_encode_varLONG(int32_t(body), buf, end);
  for (int32_t i = 0; p && i < count; ++i) p = MUB_encode_varINT64(ids[i], p, end);
  if (!p) {
    std::free(buf);
    return QO_INVALID_PARAM_VALUE;
  }
  *out = buf;
  return 0;
}

int db_lineage_decode(const uint8_t* list, int32_t count, int64_t* ids) {
  if (count <= 0) return 0;
  if (!list) return QO_INVALID_POINTER;
  int32_t body = 0;
  const uint8_t* p = MUB_decode_varLONG(list, list + MUB_VARLONG_SIZE, &body);
  if (!p || body < 0) return QO_INVALID_PARAM_VALUE;
  const uint8_t* end = p + body;
  for (int32_t i = 0; i < count; ++i)
    if (!(p = MUB_decode_varINT64(p, end, &ids[i]))) return QO_INVALID_PARAM_VALUE;
  return 0;
}

int db_state_ids_text(const int64_t* ids, int32_t count, void* formatter, VYRWCHAR** text) {
  *text = nullptr;
  if (formatter) return reinterpret_cast<DB_STATE_IDS_FORMATTER>(formatter)(ids, count, text);
  std::string s;
  for (int32_t i = 0; i < count; ++i) {
    if (ids[i] < 0) return QO_INVALID_STATE_ID;
    if (i) s += ',';
    s += std::to_string(ids[i]);
  }
  auto* w = static_cast<VYRWCHAR*>(std::malloc(sizeof(VYRWCHAR) * (s.size() + 1)));
  if (!w) return QO_OUT_OF_MEMORY;
  for (size_t i = 0; i < s.size(); ++i) w[i] = static_cast<VYRWCHAR>(s[i]);
  w[s.size()] = 0;
  *text = w;
  return 0;
}

int db_state_list_string_export(DB_INSTANCE* inst, const int64_t* ids, int32_t count, void* formatter,
                                VYRWCHAR** text) {
  if (!inst || !text || count < 0 || (count > 0 && !ids)) return QO_INVALID_POINTER;
  try {
    return db_state_ids_text(ids, count, formatter, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_state_list_string_release(VYRWCHAR* text) {
  std::free(text);
  return 0;
}

int db_state_ids_parse(const VYRWCHAR* text, std::vector<int64_t>* ids) {
  ids->clear();
  if (!text) return QO_INVALID_POINTER;
  const VYRWCHAR* p = text;
  for (;;) {
    while (*p == u' ' || *p == u'\t') ++p;
    if (*p < u'0' || *p > u'9') return QO_SQL_SYNTAX_ERROR;
    int64_t v = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
      const int d = *p - u'0';
      if (v > (INT64_MAX - d) / 10) return QO_SQL_SYNTAX_ERROR;
      v = v * 10 + d;
    }
    ids->push_back(v);
    while (*p == u' ' || *p == u'\t') ++p;
    if (*p == 0) return 0;
    if (*p++ != u',') return QO_SQL_SYNTAX_ERROR;
  }
}

}  // namespace vyr::common

namespace vyr::common {

int32_t db_lineage_ancestor_count(const int64_t* ids, int32_t fetched, int64_t parent) {
  if (fetched < 2) return 0;
  const int32_t candidates = fetched - 1;
  if (parent == -1 || ids[candidates - 1] == parent) return candidates;
  for (int32_t i = candidates - 2; i >= 0; --i)
    if (ids[i] == parent) return i + 1;
  return 0;
}

int db_lineage_table_find(LineageTable* table, int64_t lineage_name, int64_t state_id, int64_t parent,
                          std::vector<int64_t>* ancestors) {
  ancestors->clear();
  if (!table || !table->loaded) return QO_FAILURE;
  const std::vector<int64_t>& names = table->names;
  const std::vector<int64_t>& ids = table->ids;
  const size_t n = names.size();
  if (n == 0) return QO_STATE_NOEXIST;
  // Scans ask in state order, so the lineage found last is where to look first.
  size_t j = table->cursor < n ? table->cursor : 0;
  if (names[j] > lineage_name) {
    while (j > 0 && names[j] > lineage_name) --j;
  } else if (names[j] < lineage_name) {
    while (j + 1 < n && names[j] < lineage_name) ++j;
  }
  if (names[j] != lineage_name) return QO_STATE_NOEXIST;
  while (j > 0 && names[j - 1] == lineage_name) --j;  // the lineage's first entry
  table->cursor = j;
  size_t i = j;
  while (i + 1 < n && names[i + 1] == lineage_name && ids[i] < state_id) ++i;
  if (ids[i] != state_id) return QO_STATE_NOEXIST;
  const int32_t kept = db_lineage_ancestor_count(&ids[j], int32_t(i - j + 1), parent);
  ancestors->assign(ids.begin() + std::ptrdiff_t(j), ids.begin() + std::ptrdiff_t(j) + kept);
  return 0;
}

}  // namespace vyr::common

namespace vyr::common {

int db_lineage_cut(const DB_STATE_INFO* a, const DB_STATE_INFO* b, LineageCut* cut) {
  *cut = LineageCut{};
  std::vector<int64_t> la(size_t(a->lineage_count > 0 ? a->lineage_count : 0)),
      lb(size_t(b->lineage_count > 0 ? b->lineage_count : 0));
  if (!la.empty())
    if (int rc = db_lineage_decode(a->lineage_list, a->lineage_count, la.data()); rc != 0) return rc;
  if (!lb.empty())
    if (int rc = db_lineage_decode(b->lineage_list, b->lineage_count, lb.data()); rc != 0) return rc;
  lb.push_back(b->state_id);
  auto entry = [&](size_t i) { return i < lb.size() ? lb[i] : int64_t(-1); };
  size_t i = 0;
  while (i < la.size() && la[i] == entry(i)) cut->common = la[i++];
  cut->shared = i;
  cut->on_b = i == la.size() && entry(i) == a->state_id;
  return 0;
}

int32_t db_state_list_threshold_of(const char* value) {
  int64_t v = 0;
  if (value && *value) {
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(value, &end, 10);
    if (errno == 0 && end && *end == 0 && n > 0) v = n > 999 ? 999 : n;
  }
  return int32_t(v < 150 ? 150 : v);
}

int32_t db_state_list_threshold() {
  // Read once; every thread that races the first use gets the same value.
  static std::once_flag once;
  static int32_t threshold = 150;
  std::call_once(once, [] { threshold = db_state_list_threshold_of(MUB_getenv("VYRTHRESHOLD")); });
  return threshold;
}

bool db_state_list_uses_log_file(const int64_t* ids, int32_t count) {
  if (count < db_state_list_threshold()) return false;
  for (int32_t i = 0; i < count; ++i)
    if (ids[i] > INT32_MAX) return false;
  return true;
}

}  // namespace vyr::common
