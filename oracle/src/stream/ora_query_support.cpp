#include "stream/ora_query_support.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>

#include "stream/ora_stream.h"
#include "vyr/common/desc_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::ora {

namespace {

template <typename Int>
int32_t parse_list(const char* text, std::vector<Int>* ids, std::vector<std::string>* names) {
  ids->clear();
  names->clear();
  if (!text) return -1;
  try {
    const std::string list(text);
    size_t start = 0;
    for (;;) {
      const size_t comma = list.find(',', start);
      const std::string piece = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      ids->push_back(Int(std::strtoll(piece.c_str(), nullptr, 10)));
      names->push_back(":s" + std::to_string(ids->size()));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

bool letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

int32_t db_id_list_parse(const char* text, std::vector<int64_t>* ids, std::vector<std::string>* names) {
  return parse_list(text, ids, names);
}

int32_t db_int_id_list_parse(const char* text, std::vector<int32_t>* ids, std::vector<std::string>* names) {
  return parse_list(text, ids, names);
}

int32_t db_sql_bind_id_list(std::u16string_view sql, std::u16string_view column, std::vector<int64_t>* ids,
                            std::vector<std::string>* names, std::u16string* out) {
  ids->clear();
  names->clear();
  out->clear();
  try {
    const std::u16string key = std::u16string(column) + u" IN (";
    for (size_t at = sql.find(key); at != std::u16string_view::npos; at = sql.find(key, at + 1)) {
      const size_t list = at + key.size();
      // "ID IN (SELECT ...": a subquery stays as it is.
      size_t first = list;
      while (first < sql.size() && sql[first] == u' ') ++first;
      if (first < sql.size() && letter(sql[first])) continue;
      const size_t close = sql.find(u')', list);
      if (close == std::u16string_view::npos) return 0;
      const std::string text = vyr::core::utf16_to_utf8(sql.substr(list, close - list));
      if (int32_t rc = db_id_list_parse(text.c_str(), ids, names)) return rc;
      std::u16string made(sql.substr(0, list));
      for (size_t k = 0; k < names->size(); ++k) made += (k ? u"," : u"") + vyr::core::widen((*names)[k]);
      made += u") ";
      made += sql.substr(close + 1);
      *out = std::move(made);
      return 0;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

constexpr size_t kFirstSlots = 10;
constexpr size_t kSlotMinimum = 1024;

template <typename Slots>
bool make_slot(Slots* slots, int32_t slot) {
  if (slot < 1) return false;
  if (size_t(slot) > slots->size()) slots->resize(slots->empty() ? std::max(kFirstSlots, size_t(slot)) : size_t(slot));
  return true;
}

}  // namespace

const VYRWCHAR* db_temp_wstr(DB_INSTANCE* inst, const char* text, int32_t slot) {
  try {
    if (!inst || !make_slot(&inst->temp_wide, slot)) return u"?";
    std::u16string& s = inst->temp_wide[size_t(slot) - 1];
    s.reserve(kSlotMinimum);
    s = vyr::core::widen(text ? text : "");
    return s.c_str();
  } catch (const std::bad_alloc&) {
    return u"?";
  }
}

const char* db_temp_astr(DB_INSTANCE* inst, const VYRWCHAR* text, int32_t slot) {
  try {
    if (!inst || !make_slot(&inst->temp_narrow, slot)) return "?";
    std::string& s = inst->temp_narrow[size_t(slot) - 1];
    s.reserve(kSlotMinimum);
    s = vyr::core::utf16_to_utf8(text ? std::u16string_view(text) : std::u16string_view());
    return s.c_str();
  } catch (const std::bad_alloc&) {
    return "?";
  }
}

int32_t db_get_string_pool_handle(DB_INSTANCE* inst, DB_STRING_POOL** pool) {
  if (!inst || !pool) return QO_INVALID_POINTER;
  *pool = nullptr;
  if (!inst->common.string_pool) {
    // The common pool is made by its first lending: lend and give back one text.
    SQL_STRING* text = nullptr;
    if (int32_t rc = db_string_pool_get(inst, &text)) return rc;
    db_string_pool_release(inst, text);
  }
  *pool = inst->common.string_pool;
  return 0;
}

int32_t db_get_table_column_defs_hook(DB_INSTANCE* inst, const VYRWCHAR* table, DB_COLUMN_REGINFO** records,
                                      int16_t* count) {
  if (records) *records = nullptr;
  if (count) *count = 0;
  if (!inst || !table || !records || !count || !inst->common.hooks.column_defs_hook) return QO_INVALID_POINTER;
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  return hooks.column_defs_hook(hooks.server_context, table, records, count);
}

int32_t db_stream_select_fetch_kind(DB_STREAM* s) {
  if (!s) return QO_INVALID_POINTER;
  constexpr int32_t kStGeometry = 0x4000000, kSdo = 0x8000000, kOtherType = 0x800000;
  constexpr int32_t kNotBinary = kStGeometry | kSdo | kOtherType | 0x86d001d;
  OraStreamFetchBatch& f = s->fetch;
  int32_t kind = f.requested_fetch_kind > 0 ? f.requested_fetch_kind : 4;
  const bool filters = s->query.filter_count > 0;
  const QO_LAYER* layer = s->common.layer;
  if (f.query_kind) {
    kind = f.query_words[1] == 0 && filters ? 4 : 3;
    // Binary storage whose feature table the query does not join yet.
    if (layer && !(layer->eflags & kNotBinary) && !f.feature_table_joined) {
      kind = filters ? 11 : 10;
      f.geometry_counters[0] = f.geometry_counters[1] = 0;
    }
    return f.fetch_kind = kind;
  }
  if (layer && layer->layer_id == -1 && s->query.column_count > 0 && s->query.columns) {
    int32_t shape = 0;
    for (int16_t k = 0; k < s->query.column_count; ++k) shape |= s->query.columns[k].type == DB_CT_SHAPE;
    return f.fetch_kind = shape ? 2 : 1;
  }
  const bool entry_shape = s->common.desc_entry && s->common.desc_entry->shape_column >= 0;
  if (f.storage == kOtherType || f.storage == kSdo) {
    if (entry_shape) kind = 2;
    else if (f.query_words[0] == 0) kind = 5;
    else if (kind == 4) kind = 2;
  } else if (f.storage == kStGeometry) {
    if (entry_shape || f.st_shape == 1) kind = 2;
    else if (f.query_words[0] == 0) kind = 5;
  } else {
    kind = f.query_words[0] == 0 || f.query_words[1] ? 5 : 2;
  }
  return f.fetch_kind = kind;
}

}  // namespace vyr::ora
