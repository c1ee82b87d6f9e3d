#include "stream/ora_stgeom_read.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "statement/ora_lob.h"
#include "statement/ora_number.h"
#include "stream/ora_select_layout.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_fetch.h"
#include "stream/ora_stream_sql.h"
#include "vyr/common/wkb_feature.h"
#include "vyr/core/errlog.h"
#include "vyr/core/varint.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

namespace {

constexpr int32_t kStgeomStorage = 0x4000000;
constexpr int32_t kLargestEmptyEntity = 27;
// Pieces of a points read.
constexpr uint64_t kStgeomPointsPiece = 60000;

VYR_ERRLOG* read_log(DB_STREAM* s) { return s->common.instance ? s->common.instance->common.log : nullptr; }

bool null_at(const OraSqlFetch::Column& c, int32_t row) { return c.indicators[size_t(row)] == -1; }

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

std::u16string db_stgeom_qualify_area_len(std::u16string_view where, std::u16string_view table,
                                          std::u16string_view column) {
  auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
  auto matches_at = [&](size_t at, std::u16string_view word) {
    if (at + word.size() > where.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
      if (upper(where[at + k]) != upper(word[k])) return false;
    return true;
  };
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
        if (!taken && matches_at(at, a)) {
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

int32_t db_stgeom_copy_feature_row(DB_STREAM* s, COMPRESSED_FEATURE* shape) {
  return db_stgeom_copy_feature_row_at(s, s->sql_text.layout.position(OraSelectItem::Reader), shape);
}

int32_t db_stgeom_copy_feature_row_at(DB_STREAM* s, int32_t at, COMPRESSED_FEATURE* shape) {
  OraSqlFetch& f = *s->sql_text.fetch;
  const QO_LAYER* l = s->common.layer;
  const int32_t row = f.batch_row;
  if (at < 0 || size_t(at) + kStgeomReaderItems > f.columns.size()) return QO_INVALID_POINTER;
  const size_t p = size_t(at);
  const OraSqlFetch::Column& points = f.columns[p];
  double v[6] = {};  // numpts, entity, minx, miny, maxx, maxy
  bool present[6] = {};
  for (size_t k = 0; k < 6; ++k) present[k] = number_at(f.columns[p + 1 + k], row, &v[k]);
  OraStgeomAttributes a;
  a.numpts_null = !present[0], a.entity_null = !present[1], a.minx_null = !present[2], a.miny_null = !present[3];
  a.numpts = int32_t(v[0]), a.entity = int32_t(v[1]);
  if (db_stgeom_check_empty_object(a) != kStgeomPresent || null_at(points, row) || !points.locators) return 1;
  // The points whole through their locator, never more than arrived.
  std::vector<uint8_t> bytes;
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
  if (int32_t rc = vyr::common::db_comp_feature_from_bytes(bytes.data(), total, l->eflags, shape); rc != 0)
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  if (!shape->coordref) shape->coordref = l->coordref;
  // The row's id is the feature's; counts, kind and envelope from the attributes.
  shape->fid = std::max<int64_t>(db_stream_fetched_feature_id(s, row), 0);
  shape->numofpts = a.numpts;
  shape->entity = int16_t(a.entity);
  const KxCoordRef* ref = l->coordref;
  const double env[4] = {v[2], v[3], v[4], v[5]};
  int64_t sys[4] = {};
  if (int32_t rc = KxsEnvelopeToSystem(ref, env, sys); rc != 0) return rc;
  shape->minx = sys[0], shape->miny = sys[1], shape->maxx = sys[2], shape->maxy = sys[3];
  shape->area = shape->len = 0;
  shape->length_flag = shape->area_flag = 0;
  shape->derived[0] = shape->derived[1] = 0;
  return 0;
}

}  // namespace vyr::ora
