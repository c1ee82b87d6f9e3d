#include "stream/ora_stgeom_read.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "statement/ora_identifiers.h"
#include "statement/ora_lob.h"
#include "statement/ora_number.h"
#include "stream/ora_buffer_pools.h"
#include "stream/ora_query_info.h"
#include "stream/ora_select_layout.h"
#include "stream/ora_select_list.h"
#include "stream/ora_spatial_search.h"
#include "stream/ora_stgeom_objects.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_fetch.h"
#include "stream/ora_stream_sql.h"
#include "stream/ora_versioned_read.h"
#include "vyr/common/wkb_feature.h"
#include "vyr/core/errlog.h"
#include "vyr/core/varint.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

namespace {

constexpr int32_t kStgeomStorage = 0x4000000;
constexpr int32_t kLargestEmptyEntity = 27;
// Pieces of a points read.
constexpr uint64_t kStgeomPointsPiece = 60000;
// Inline points: the points buffer of a stream that sets none, and a row's share of it
// never below a header's worth nor beyond what a LONG RAW define's length holds.
constexpr int32_t kInlinePointsBytes = 4000;
constexpr int32_t kInlinePointsLeast = 16;
constexpr int32_t kInlinePointsMost = 65535;
// Return codes of points fetched inline: NULL, and cut to the row's share.
constexpr int32_t kPointsNull = 1405, kPointsCut = 1406;

VYR_ERRLOG* read_log(DB_STREAM* s) { return s->common.instance ? s->common.instance->common.log : nullptr; }

bool null_at(const OraSqlFetch::Column& c, int32_t row) { return c.indicators[size_t(row)] == -1; }

// The branch of a state's derived table a row came from.
constexpr int32_t kBranchBase = 1, kBranchAdds = 2;

// Whether a state's row items follow the reader items starting at select position `k`.
bool state_row_items(const DB_STREAM* s, int32_t k) {
  if (size_t(k + kStgeomReaderItems + kStgeomStateItems) > s->sql_text.fetch->columns.size()) return false;
  const OraSelectLayout& layout = s->sql_text.layout;
  if (layout.count(OraSelectItem::StateRow) == kStgeomStateItems &&
      layout.position(OraSelectItem::StateRow) == k + kStgeomReaderItems)
    return true;
  // A search's re-query in a state puts them behind its own reader items.
  const OraSearchState* st = s->sql_text.search;
  return st && st->requery_state_items && st->requery_shape_column == k;
}

// The select position where the ST items a search's re-query appended start: its
// attribute items, or the points behind the value it reads whole; -1 when it has none.
int32_t requery_position(const DB_STREAM* s) {
  const OraSearchState* st = s->sql_text.search;
  if (!st || st->requery_shape_column < 0 || s->query.shape_column >= 0) return -1;
  return st->requery_shape_column + (st->requery_whole_object ? 1 : 0);
}
bool requery_items(const DB_STREAM* s, int32_t k) { return k >= 0 && requery_position(s) == k; }
bool requery_whole(const DB_STREAM* s) {
  const OraSearchState* st = s->sql_text.search;
  return st && st->requery_whole_object && st->requery_shape_column >= 0 && s->query.shape_column < 0;
}

// A numeric item of the batch row as its define holds it.
bool number_at(const OraSqlFetch::Column& c, int32_t row, double* out) {
  if (null_at(c, row) || c.buffer.empty()) return false;
  const uint8_t* v = c.buffer.data() + size_t(row) * size_t(c.define_size);
  if (c.define_type == SQLT_FLT && c.define_size == 8) {
    std::memcpy(out, v, 8);
  } else if (c.define_type == SQLT_FLT && c.define_size == 4) {
    float f = 0;
    std::memcpy(&f, v, 4);
    *out = f;
  } else if (c.define_type == SQLT_INT && c.define_size == 8) {
    int64_t x = 0;
    std::memcpy(&x, v, 8);
    *out = double(x);
  } else if (c.define_type == SQLT_INT && c.define_size == 4) {
    int32_t x = 0;
    std::memcpy(&x, v, 4);
    *out = x;
  } else if (c.define_type == SQLT_INT && c.define_size == 2) {
    int16_t x = 0;
    std::memcpy(&x, v, 2);
    *out = x;
  } else if (c.define_type == SQLT_VNU) {
    int64_t x = 0;
    if (!db_oracle_number_to_int64(v, &x)) return false;
    *out = double(x);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int32_t db_stgeom_check_empty_object(const OraStgeomAttributes& a) {
  if (a.null_object) return kStgeomNull;
  if (a.numpts_null && a.entity_null && a.minx_null && a.miny_null) return kStgeomNull;
  const int32_t numpts = a.numpts_null ? 0 : a.numpts;
  const uint32_t entity = a.entity_null ? 0 : uint32_t(a.entity);
  const bool length = a.len != 0.0 || std::isnan(a.len);
  if (numpts != 0 || length || entity > uint32_t(kLargestEmptyEntity)) return kStgeomPresent;
  return kStgeomEmpty;
}

bool db_stgeom_measures_present(double* minm, double* maxm) {
  if (*minm == -1.0 && *maxm == -1.0) {
    *minm = *maxm = 0;
    return false;
  }
  return true;
}

int32_t db_stgeom_points_total(const uint8_t* points, int32_t length) {
  if (!points || length < MUB_VARLONG_SIZE) return -1;
  int32_t count = 0;
  if (!MUB_decode_varLONG(points, points + length, &count) || count < 0 || count > INT32_MAX - 8) return -1;
  return count + 8;
}

void db_stgeom_append_attribute_columns(std::vector<std::u16string>* items, std::u16string_view table,
                                        std::u16string_view column, bool placeholder, bool alias, bool no_rowid) {
  static const char16_t* const kAttributes[kStgeomReaderItems] = {u"points", u"numpts", u"entity", u"minx",
                                                                  u"miny",   u"maxx",   u"maxy"};
  static const char16_t* const kAliases[] = {u"st_points", u"st_numpts", u"st_entity", u"st_minx", u"st_miny",
                                             u"st_maxx",   u"st_maxy",   u"st_minz",   u"st_maxz", u"st_minm",
                                             u"st_maxm",   u"st_area$",  u"st_len$",   u"st_rowid"};
  const std::u16string t(table);
  if (placeholder) items->push_back(u"1");
  if (alias) {
    // A version filter's derived table names the value's parts itself.
    for (const char16_t* a : kAliases) items->push_back(t + u"." + a);
    return;
  }
  for (const char16_t* a : kAttributes) items->push_back(t + u"." + std::u16string(column) + u"." + a);
  if (!no_rowid) items->push_back(t + u".rowid");
}

void S_add_stgeom_columns(std::u16string_view qualifier, std::u16string_view column,
                          std::vector<std::u16string>* items) {
  // The row-id column, when the read needs one, is the caller's item.
  db_stgeom_append_attribute_columns(items, qualifier, column, false, false, true);
}

int32_t db_stgeom_append_search_columns(DB_STREAM* s, std::u16string* sql, bool comma_first,
                                        std::u16string_view prefix, std::u16string_view column,
                                        OraStgeomSearchColumns* out) {
  if (!s || !sql || !out || !s->common.layer || !s->common.instance || !s->sql_text.fetch) return QO_INVALID_POINTER;
  *out = OraStgeomSearchColumns{};
  const QO_LAYER* l = s->common.layer;
  const OraSqlFetch& f = *s->sql_text.fetch;
  try {
    std::u16string rowid;
    db_stream_layer_rowid_column(s, &rowid);
    const bool tables = s->query.info && !s->query.info->tables.empty();
    const std::u16string p = tables ? std::u16string(prefix) : db_query_layer_qualifier(l);
    const std::u16string c = p + u"." + std::u16string(column), points = c + u".POINTS", r = p + u"." + rowid;
    auto group = [&](std::initializer_list<std::u16string> items) {
      if (comma_first) *sql += u",";
      bool first = true;
      for (const std::u16string& item : items) {
        if (!first) *sql += u",";
        *sql += item;
        first = false;
      }
      *sql += u" ";
    };
    int32_t n = int32_t(f.columns.size());
    const bool known = f.rowid_column >= 0 || rowid.empty();
    out->rowid_position = f.rowid_column;
    if (s->query.shape_column >= 0) {
      // The client's select list holds the value: its row id when missing, then the points.
      out->shape_position = s->query.shape_column;
      if (s->fetch.fetch_kind == 3 && !rowid.empty()) {
        group({c, r});
        out->rowid_position = n + 1;
        out->rowid_added = true;
        n += 2;
      } else if (!tables && !known) {
        group({r});
        out->rowid_position = n++;
        out->rowid_added = true;
      }
      group({points});
      out->points_position = n;
      return 0;
    }
    // The value itself and its points; the row id first without tables, last with them.
    if (known) {
      group({c, points});
    } else if (tables) {
      group({c, points, r});
      out->rowid_position = n + 2;
    } else {
      group({r, c, points});
      out->rowid_position = n++;
    }
    out->rowid_added = !known;
    out->shape_position = n;
    out->points_position = n + 1;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

void S_add_stgeom_state_columns(std::u16string_view qualifier, std::u16string_view column,
                                std::vector<std::u16string>* items) {
  // The alias form's first items, then the row's own.
  std::vector<std::u16string> alias;
  db_stgeom_append_attribute_columns(&alias, qualifier, column, false, true, true);
  items->insert(items->end(), alias.begin(), alias.begin() + kStgeomReaderItems);
  items->push_back(std::u16string(qualifier) + u".st_rowid");
  items->push_back(std::u16string(qualifier) + u".st_" + std::u16string(column) + u"$");
}

std::u16string db_stgeom_qualify_area_len(std::u16string_view where, std::u16string_view table,
                                          std::u16string_view column) {
  auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
  auto matches_at = [&](size_t at, std::u16string_view word) {
    if (at + word.size() > where.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
      if (upper(where[at + k]) != upper(word[k])) return false;
    return true;
  };
  // AREA and LEN only as whole words: SHAPE.LENGTH or SHAPE.AREA_M name something else.
  auto ends_word = [&](size_t at) { return at >= where.size() || !db_is_name_char(where[at]); };
  std::u16string out;
  out.reserve(where.size() + 32);
  bool quoted = false;
  for (size_t i = 0; i < where.size();) {
    const char16_t c = where[i];
    if (c == u'\'') quoted = !quoted;
    size_t taken = 0;
    if (!quoted && (c == u' ' || c == u'(') && matches_at(i + 1, column) &&
        i + 1 + column.size() < where.size() && where[i + 1 + column.size()] == u'.') {
      const size_t at = i + 2 + column.size();
      for (std::u16string_view a : {std::u16string_view(u"AREA"), std::u16string_view(u"LEN")})
        if (!taken && matches_at(at, a) && ends_word(at + a.size())) {
          out += c;
          out += std::u16string(table) + u"." + std::u16string(column) + u"." + std::u16string(a) + u" ";
          taken = at + a.size() - i;
        }
    }
    if (!taken) out += c;
    i += taken ? taken : 1;
  }
  return out;
}

bool db_stgeom_where_names_column(std::u16string_view where, std::u16string_view table, std::u16string_view column,
                                  bool single_table) {
  auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
  auto word_at = [&](size_t at, std::u16string_view word) {
    if (word.empty() || at + word.size() > where.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
      if (upper(where[at + k]) != upper(word[k])) return false;
    return true;
  };
  for (size_t i = 0; i < where.size(); ++i) {
    if (word_at(i, table) && i + table.size() < where.size() && where[i + table.size()] == u'.' &&
        word_at(i + table.size() + 1, column))
      return true;
    if (single_table && word_at(i, column) && i + column.size() < where.size() && where[i + column.size()] == u' ' &&
        (i == 0 || where[i - 1] == u' ' || where[i - 1] == u'.'))
      return true;
  }
  return false;
}

bool db_stream_fetches_st_shapes(const DB_STREAM* s) {
  const QO_LAYER* l = s->common.layer;
  const OraSqlFetch* f = s->sql_text.fetch;
  const int16_t c = s->query.shape_column;
  const OraSelectLayout& layout = s->sql_text.layout;
  return l && l->layer_id != -1 && (l->eflags & kStgeomStorage) && s->fetch.st_shape == 1 && f && c >= 0 &&
         c < f->reported && layout.count(OraSelectItem::Reader) == kStgeomReaderItems &&
         size_t(layout.position(OraSelectItem::Reader) + kStgeomReaderItems) <= f->columns.size() &&
         f->columns[size_t(c)].def.type == DB_CT_SHAPE;
}

int32_t db_stgeom_query_items_at(const DB_STREAM* s, int32_t k) {
  const QO_LAYER* l = s->common.layer;
  const OraSqlFetch* f = s->sql_text.fetch;
  const OraSelectLayout& layout = s->sql_text.layout;
  if (!l || l->layer_id == -1 || !(l->eflags & kStgeomStorage) || !f || k < 0 || size_t(k) >= f->columns.size())
    return 0;
  const bool requery = requery_items(s, k);
  if (!requery && k != layout.position(OraSelectItem::Reader)) return 0;
  const OraSqlFetch::Column& c = f->columns[size_t(k)];
  if (c.define_type != SQLT_BLOB && !c.inline_points) return 0;
  if ((s->fetch.st_whole_object && !requery) || (requery && requery_whole(s))) return 1;
  if (size_t(k + kStgeomReaderItems) > f->columns.size()) return 0;
  if (!requery && (s->fetch.st_shape != 1 || s->query.shape_column < 0 ||
                   layout.count(OraSelectItem::Reader) != kStgeomReaderItems))
    return 0;
  // A state's read reads truncated points again by the ROWID and branch it fetches.
  if (state_row_items(s, k)) return kStgeomReaderItems + kStgeomStateItems;
  // Else by the row's id; a query without one, or another state's read (whose rows need
  // not be the table's), keeps the locators.
  if (f->rowid_column < 0 || s->sql_text.versioned) return 0;
  return kStgeomReaderItems;
}

bool db_stgeom_query_has_items(const DB_STREAM* s) {
  if (db_stgeom_query_items_at(s, s->sql_text.layout.position(OraSelectItem::Reader)) > 0) return true;
  const int32_t at = requery_position(s);
  return at >= 0 && db_stgeom_query_items_at(s, at) > 0;
}

namespace {

// A row's share of the points buffer for inline points.
int32_t inline_share(const DB_STREAM* s, int32_t rows) {
  const int32_t points = s->settings.shapeptsbufsize > 0 ? s->settings.shapeptsbufsize : kInlinePointsBytes;
  return std::clamp(points / std::max(rows, 1), kInlinePointsLeast, kInlinePointsMost);
}

size_t carved_bytes(size_t rows, int32_t size) { return (rows * size_t(size) + 7) / 8 * 8; }

// The batch values of the largest layout for `rows` rows: the inline points, numpts,
// entity, the envelope, a state's ROWID text and branch.
size_t query_values_bytes(const DB_STREAM* s, int32_t rows) {
  const size_t r = size_t(std::max(rows, 1));
  return carved_bytes(r, inline_share(s, rows)) + carved_bytes(r, 4) + carved_bytes(r, 2) + 4 * carved_bytes(r, 8) +
         carved_bytes(r, kStgeomRowIdBytes) + carved_bytes(r, 4);
}

// The stream's set grown to hold `rows` rows of batch values; -12.
int32_t size_query_values(DB_STREAM* s, int32_t rows) {
  OraFeatureEntry* e = s->fetch.feature_entry;
  if (!e) return QO_OUT_OF_MEMORY;
  const size_t bytes = query_values_bytes(s, rows);
  try {
    if (e->st_values.size() < bytes) e->st_values.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  e->st_carved = 0;
  return 0;
}

}  // namespace

int32_t db_stgeom_init_query(DB_STREAM* s) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  // A connection without pools: the columns keep values of their own.
  if (!db_caches(s->common.instance)) return 0;
  if (!s->fetch.feature_entry) {
    if (int32_t rc = db_cache_init_feature_array_pools(s->common.instance, s)) return rc;
    if (int32_t rc = db_cache_get_array_buffers(s, kPoolFeatureAlone)) return rc;
  }
  const int32_t rows = std::clamp(s->settings.maxarraysize, 1, kMaxRowsPerArray);
  return size_query_values(s, rows);
}

int32_t db_stgeom_reset_query_buffers(DB_STREAM* s) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  OraSqlFetch* f = s->sql_text.fetch;
  if (db_caches(s->common.instance)) {
    // A set given back since (a cached node's, or one the stream lost to another stream)
    // is taken again, or another one: never values another stream fetches into.
    const int32_t rc = s->fetch.feature_entry ? db_cache_attach_array_buffers(s, kPoolFeature)
                                              : db_cache_get_array_buffers(s, kPoolFeature);
    if (rc != 0) return rc;
    const int32_t rows = f ? f->array_size : std::clamp(s->settings.maxarraysize, 1, kMaxRowsPerArray);
    if (int32_t rc2 = size_query_values(s, rows)) return rc2;
  }
  if (f) f->restart();
  return 0;
}

int32_t db_stgeom_define_columns(DB_STREAM* s, DB_VYA* vya, int32_t position) {
  OraSqlFetch& f = *s->sql_text.fetch;
  const size_t rows = size_t(f.array_size);
  OraFeatureEntry* pooled = s->fetch.feature_entry && s->fetch.feature_entry->holder == s ? s->fetch.feature_entry
                                                                                          : nullptr;
  auto define = [&](int32_t at, int32_t type, int32_t size) {
    OraSqlFetch::Column& c = f.columns[size_t(at)];
    c.define_type = type;
    c.define_size = size;
    // The batch values from the stream's pooled set; without one, of the column's own.
    if (pooled && pooled->st_carved + carved_bytes(rows, size) <= pooled->st_values.size()) {
      c.buffer.point(pooled->st_values.data() + pooled->st_carved, rows * size_t(size));
      pooled->st_carved += carved_bytes(rows, size);
    } else {
      c.buffer.assign(rows * size_t(size), 0);
    }
    c.indicators.assign(rows, 0);
    c.lengths.assign(rows, 0);
    c.codes.assign(rows, 0);
    return db_vya_define_by_pos(vya, at + 1, c.buffer.data(), size, uint16_t(type), c.indicators.data(),
                                c.lengths.data(), c.codes.data());
  };
  // The points inline with the row, a row's share of the points buffer each.
  f.columns[size_t(position)].inline_points = true;
  if (int32_t rc = define(position, SQLT_LBI, inline_share(s, f.array_size))) return rc;
  if (s->fetch.st_whole_object || (requery_items(s, position) && requery_whole(s))) return 0;
  // numpts, entity, then the envelope.
  static const int32_t kItems[kStgeomReaderItems - 1][2] = {{SQLT_INT, 4}, {SQLT_INT, 2}, {SQLT_FLT, 8},
                                                             {SQLT_FLT, 8}, {SQLT_FLT, 8}, {SQLT_FLT, 8}};
  for (int32_t k = 0; k < kStgeomReaderItems - 1; ++k)
    if (int32_t rc = define(position + 1 + k, kItems[k][0], kItems[k][1])) return rc;
  if (!state_row_items(s, position)) return 0;
  // A state's row: its ROWID text and its branch.
  if (int32_t rc = define(position + kStgeomReaderItems, SQLT_CHR, kStgeomRowIdBytes)) return rc;
  return define(position + kStgeomReaderItems + 1, SQLT_INT, 4);
}

int32_t db_stgeom_copy_defined_attributes(DB_STREAM* s, int32_t at, int32_t row, OraStgeomAttributes* a,
                                          double envelope[4]) {
  const OraSqlFetch& f = *s->sql_text.fetch;
  if (at < 0 || size_t(at) + kStgeomReaderItems > f.columns.size() || row < 0) return QO_INVALID_POINTER;
  double v[6] = {};  // numpts, entity, minx, miny, maxx, maxy
  bool present[6] = {};
  for (size_t k = 0; k < 6; ++k) present[k] = number_at(f.columns[size_t(at) + 1 + k], row, &v[k]);
  *a = OraStgeomAttributes{};
  a->numpts_null = !present[0], a->entity_null = !present[1], a->minx_null = !present[2], a->miny_null = !present[3];
  a->numpts = int32_t(v[0]), a->entity = int32_t(v[1]);
  for (int k = 0; k < 4; ++k) envelope[k] = v[2 + k];
  return 0;
}

namespace {

// The read-again statement of `sql` kept on the stream's fetch, prepared and its locator
// defined on first use; null on a failure (`*rc` its code).
OraSqlFetch::PointsReadAgain* points_read_again(DB_STREAM* s, const std::u16string& sql, int32_t* rc) {
  auto& kept = s->sql_text.fetch->points_again;
  for (const auto& r : kept)
    if (r->sql == sql) return r.get();
  DB_INSTANCE* inst = s->common.instance;
  kept.push_back(std::make_unique<OraSqlFetch::PointsReadAgain>());
  OraSqlFetch::PointsReadAgain* r = kept.back().get();
  r->sql = sql;
  DB_VYA* vya = &r->statement;
  db_vya_init(inst, vya);
  vya->bind_count = 1;
  vya->define_count = 1;
  if ((*rc = db_stream_prepare_stmt(s, vya, sql.c_str())) != 0) {
    *rc = *rc > 0 ? QO_DB_IO_ERROR : *rc;
  } else if (db_lob_locators_alloc(inst, 1, &r->locator) != 0) {
    *rc = QO_OUT_OF_MEMORY;
  } else if (db_vya_define_by_pos(vya, 1, r->locator, int32_t(sizeof(OCILobLocator*)), SQLT_BLOB, &r->ind, nullptr,
                                  nullptr) != 0) {
    *rc = db_stream_statement_failure(s, vya, "db_fetch_points_only OCI Define Error (%d).\n");
  } else {
    return r;
  }
  kept.pop_back();
  return nullptr;
}

// The whole points of row `fid`, read through the locator `sql` selects by :row_id (the
// value, `size` bytes of OCI type `type`). A failed read gives its statement up.
int32_t stgeom_points_by_statement(DB_STREAM* s, const std::u16string& sql, const void* value, int32_t size,
                                   uint16_t type, int64_t fid, std::vector<uint8_t>* out) {
  int32_t rc = 0;
  OraSqlFetch::PointsReadAgain* r = points_read_again(s, sql, &rc);
  if (!r) return rc;
  DB_VYA* vya = &r->statement;
  if (size < 0 || size_t(size) > sizeof r->value) return QO_INVALID_PARAM_VALUE;
  std::memcpy(r->value, value, size_t(size));
  if (db_vya_bind_by_name(vya, ":row_id", r->value, size, type, nullptr, nullptr) != 0) {
    rc = db_stream_statement_failure(s, vya, "db_fetch_points_only OCI Define Error (%d).\n");
  } else if (db_vya_execute_stmt(vya, 0, kExecDefault) < 0 || db_vya_fetch(vya, 1) != 0) {
    // The row gone since the query read it is a failure too, never a NULL shape.
    rc = db_stream_statement_failure(s, vya, "db_fetch_points_only OCI Execute/Fetch Error (%d)\n");
  } else if (r->ind == -1) {
    MUB_print_vyrerr(read_log(s), VYR_LOG_ERROR, "db_fetch_points_only: no POINTS value (%d)\n", int32_t(fid));
    rc = QO_DB_IO_ERROR;
  } else {
    rc = db_read_points_lob(s, vya, r->locator[0], out);
  }
  if (rc != 0) {
    auto& kept = s->sql_text.fetch->points_again;
    kept.erase(std::find_if(kept.begin(), kept.end(), [r](const auto& k) { return k.get() == r; }));
  }
  return rc;
}

std::u16string points_select(const QO_LAYER* l, const std::u16string& table) {
  return u"SELECT a." + db_sql_identifier(l->spatial_column) + u".points FROM " + table + u" a WHERE ";
}

// The layer's row `fid` by the row-id column.
int32_t stgeom_points_by_row_id(DB_STREAM* s, int64_t fid, std::vector<uint8_t>* out) {
  const OraSqlFetch& f = *s->sql_text.fetch;
  const QO_LAYER* l = s->common.layer;
  if (fid < 0 || f.rowid_column < 0 || size_t(f.rowid_column) >= f.columns.size()) return QO_DB_IO_ERROR;
  const std::u16string sql = points_select(l, db_sql_identifier(l->owner) + u"." + db_sql_identifier(l->table_name)) +
                             db_sql_identifier(f.columns[size_t(f.rowid_column)].def.name) + u" = :row_id";
  int64_t id = fid;
  return stgeom_points_by_statement(s, sql, &id, int32_t(sizeof id), SQLT_INT, fid, out);
}

// The registration id of the layer's table in a state's read, -1 when it has none.
int64_t state_registration_id(const DB_STREAM* s) {
  const OraStreamVersioned* v = s->sql_text.versioned;
  if (!v || v->layer_index < 0 || size_t(v->layer_index) >= v->entries.size()) return -1;
  const int64_t id = v->entries[size_t(v->layer_index)].registration_id;
  return id > 0 ? id : -1;
}

// Batch row `row` of a state's read by its ROWID, in the base or the adds table as its
// branch says: a ROWID is only the table's whose row it is.
int32_t stgeom_points_by_state_row(DB_STREAM* s, int32_t at, int32_t row, int64_t fid, std::vector<uint8_t>* out) {
  const OraSqlFetch& f = *s->sql_text.fetch;
  const QO_LAYER* l = s->common.layer;
  const OraSqlFetch::Column& rowid = f.columns[size_t(at + kStgeomReaderItems)];
  const OraSqlFetch::Column& branch = f.columns[size_t(at + kStgeomReaderItems + 1)];
  int32_t which = 0;
  if (!null_at(branch, row)) std::memcpy(&which, branch.buffer.data() + size_t(row) * 4, 4);
  const int64_t registration = state_registration_id(s);
  if (null_at(rowid, row) || (which != kBranchBase && which != kBranchAdds) ||
      (which == kBranchAdds && registration < 0)) {
    MUB_print_vyrerr(read_log(s), VYR_LOG_ERROR, "db_fetch_points_only: no ROWID of the row (%d)\n", int32_t(fid));
    return QO_DB_IO_ERROR;
  }
  char16_t text[kStgeomRowIdBytes / 2] = {};
  std::memcpy(text, rowid.buffer.data() + size_t(row) * kStgeomRowIdBytes, kStgeomRowIdBytes);
  const int32_t units = int32_t(std::find(text, text + kStgeomRowIdBytes / 2, u'\0') - text);
  const std::u16string table =
      db_sql_identifier(l->owner) + u"." +
      (which == kBranchBase ? db_sql_identifier(l->table_name) : u"A" + vyr::core::widen(std::to_string(registration)));
  return stgeom_points_by_statement(s, points_select(l, table) + u"rowid = :row_id", text, units * 2, SQLT_CHR, fid,
                                    out);
}

}  // namespace

int32_t db_stgeom_copy_inline_points(DB_STREAM* s, int32_t column, int32_t row, int64_t fid, OCILobLocator* locator,
                                     std::vector<uint8_t>* out) {
  const OraSqlFetch& f = *s->sql_text.fetch;
  if (column < 0 || size_t(column) >= f.columns.size() || row < 0) return QO_INVALID_POINTER;
  const OraSqlFetch::Column& c = f.columns[size_t(column)];
  const int32_t code = c.codes[size_t(row)];
  if (code == 0) {
    const uint8_t* at = c.buffer.data() + size_t(row) * size_t(c.define_size);
    const int32_t got = std::min<int32_t>(c.lengths[size_t(row)], c.define_size);
    const int32_t total = db_stgeom_points_total(at, got);
    if (total >= 0 && total <= got) {
      out->assign(at, at + total);
      return 0;
    }
  } else if (code != kPointsCut) {
    MUB_print_vyrerr(read_log(s), VYR_LOG_ERROR, "db_copy_feature_row Error fetching POINTS data (%d/%d).\n", code,
                     int32_t(fid));
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, db_stream_query_statement(s));
    db_stream_set_dbms_error(s, &e);
    return QO_DB_IO_ERROR;
  }
  const int32_t rc = locator                        ? db_read_points_lob(s, db_stream_query_statement(s), locator, out)
                     : state_row_items(s, column) ? stgeom_points_by_state_row(s, column, row, fid, out)
                                                  : stgeom_points_by_row_id(s, fid, out);
  if (rc != 0)
    MUB_print_vyrerr(read_log(s), VYR_LOG_ERROR, "db_copy_feature_row Error fetching POINTS buffer (%d/%d).\n",
                     int32_t(fid), rc);
  return rc;
}

int32_t db_stgeom_copy_feature_row(DB_STREAM* s, COMPRESSED_FEATURE* shape) {
  return db_stgeom_copy_feature_row_at(s, s->sql_text.layout.position(OraSelectItem::Reader), shape);
}

int32_t db_stgeom_copy_feature_row_at(DB_STREAM* s, int32_t at, COMPRESSED_FEATURE* shape) {
  OraSqlFetch& f = *s->sql_text.fetch;
  const QO_LAYER* l = s->common.layer;
  const int32_t row = f.batch_row;
  OraStgeomAttributes a;
  double v[4] = {};  // minx, miny, maxx, maxy
  if (int32_t rc = db_stgeom_copy_defined_attributes(s, at, row, &a, v)) return rc;
  const OraSqlFetch::Column& points = f.columns[size_t(at)];
  if (db_stgeom_check_empty_object(a) != kStgeomPresent || null_at(points, row)) return 1;
  std::vector<uint8_t> bytes;
  const int64_t fid = db_stream_fetched_feature_id(s, row);
  if (points.inline_points) {
    if (points.codes[size_t(row)] == kPointsNull) return 1;
    if (int32_t rc = db_stgeom_copy_inline_points(s, at, row, fid, nullptr, &bytes)) return rc;
  } else {
    // The points whole through their locator, never more than arrived.
    if (!points.locators) return 1;
    DB_VYA* vya = db_stream_query_statement(s);
    if (int32_t rc = db_vya_lob_read_all(vya, points.locators[row], kLobBinary, kStgeomPointsPiece, &bytes); rc != 0) {
      MUB_print_vyrerr(read_log(s), VYR_LOG_ERROR, "db_stgeom_get_points_by_udt_locator::OCILobRead error (%d)\n", rc);
      if (s->common.instance) s->common.xerr = s->common.instance->common.xerr;
      return QO_DB_IO_ERROR;
    }
    const int32_t total = db_stgeom_points_total(bytes.data(), int32_t(bytes.size()));
    if (total < 0 || size_t(total) > bytes.size()) {
      MUB_print_vyrerr(read_log(s), VYR_LOG_ERROR,
                       "db_stgeom_get_points_by_udt_locator::OCILobRead error::Cannot read LOB of (%d) Bytes\n", total);
      return QO_DB_IO_ERROR;
    }
    bytes.resize(size_t(total));
  }
  if (int32_t rc = vyr::common::db_comp_feature_from_bytes(bytes.data(), int32_t(bytes.size()), l->eflags, shape);
      rc != 0)
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  if (!shape->coordref) shape->coordref = l->coordref;
  // The row's id is the feature's; counts, kind and envelope from the attributes.
  shape->fid = std::max<int64_t>(fid, 0);
  shape->numofpts = a.numpts;
  shape->entity = int16_t(a.entity);
  const KxCoordRef* ref = l->coordref;
  int64_t sys[4] = {};
  if (int32_t rc = KxsEnvelopeToSystem(ref, v, sys); rc != 0) return rc;
  shape->minx = sys[0], shape->miny = sys[1], shape->maxx = sys[2], shape->maxy = sys[3];
  shape->area = shape->len = 0;
  shape->length_flag = shape->area_flag = 0;
  shape->derived[0] = shape->derived[1] = 0;
  return 0;
}

}  // namespace vyr::ora
