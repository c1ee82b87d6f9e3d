#include "stream/ora_feature_rows.h"

#include <cmath>
#include <string>

#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

Text number(int64_t n) {
  Text out;
  for (char c : std::to_string(n)) out += char16_t(c);
  return out;
}

constexpr char16_t kSetList[] =
    u" SET numofpts = :numofpts, entity = :entity, eminx = :eminx, eminy = :eminy, emaxx = :emaxx, emaxy = :emaxy, "
    u"eminz = :eminz, emaxz = :emaxz, min_measure = :min_measure, max_measure = :max_measure, area = :area, len = :len,";

}  // namespace

int32_t db_feature_storage_kind(int32_t eflags) {
  for (int32_t kind : {kStorageBinary, kStorageLob, kStorageWkb})
    if (eflags & kind) return kind;
  return 0;
}

Text db_ora_insert_feature_sql(const Text& table, int32_t eflags) {
  const int32_t kind = db_feature_storage_kind(eflags);
  if (!kind) return {};
  const bool anno = (eflags & kLayerAnnotationText) != 0;
  Text columns = u"fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len,";
  Text values = u":fid,:numofpts,:entity,:eminx,:eminy,:emaxx,:emaxy,:eminz,:emaxz,:min_measure,:max_measure,:area,:len,";
  if (anno) columns += u"anno_text,", values += u":anno_text,";
  columns += u"points";
  values += kind == kStorageWkb ? u"EMPTY_BLOB()" : u":points";
  Text sql = u"INSERT INTO " + table + u" (" + columns + u") VALUES (" + values + u")";
  if (kind == kStorageWkb) sql += u" RETURNING ROWID INTO :row_id";
  return sql;
}

Text db_ora_insert_row_feature_sql(const Text& table, int32_t eflags) {
  const int32_t kind = db_feature_storage_kind(eflags);
  if (!kind) return {};
  const Text columns =
      u"fid, numofpts, entity, eminx, eminy, emaxx, emaxy, eminz, emaxz, min_measure, max_measure, area, len, points";
  const Text values = Text(u":fid, :numofpts, :entity, :eminx, :eminy, :emaxx, :emaxy, :eminz, :emaxz, :min_measure, "
                           u":max_measure, :area, :len, ") +
                      (kind == kStorageWkb ? u"EMPTY_BLOB()" : u":points");
  Text sql = (eflags & kLayerAnnotationText)
                 ? u"INSERT INTO " + table + u" (" + columns + u", anno_text) VALUES (" + values + u", :anno_text)"
                 : u"INSERT INTO " + table + u" (" + columns + u") VALUES (" + values + u")";
  if (kind == kStorageWkb) sql += u" RETURNING ROWID INTO :row_id";
  return sql;
}

Text db_make_update_features_sql(const Text& table, int32_t eflags, int32_t count) {
  const int32_t kind = db_feature_storage_kind(eflags);
  if (!kind || count < 1) return {};
  Text sql = u"UPDATE " + table + kSetList;
  // OGC WKB is written through the locators afterwards: points is not assigned here.
  if (kind == kStorageWkb)
    sql.pop_back();
  else
    sql += u"points = :points ";
  if (eflags & kLayerAnnotationText) sql += u", anno_text = :anno_text ";
  sql += u" WHERE ROWID in (:row0";
  for (int32_t i = 1; i < count; ++i) sql += u", :row" + number(i);
  return sql + u")";
}

Text db_make_update_feature_sql(const Text& table, int32_t eflags) {
  const int32_t kind = db_feature_storage_kind(eflags);
  if (!kind) return {};
  Text sql = u"UPDATE " + table + kSetList;
  sql += kind == kStorageWkb ? u"points = EMPTY_BLOB()" : u"points = :points";
  if (eflags & kLayerAnnotationText) sql += u", anno_text = :anno_text ";
  sql += u" WHERE fid = :fid";
  if (kind == kStorageWkb) sql += u" RETURNING ROWID INTO :row_id";
  return sql;
}

Text db_ora_locator_select_sql(const Text& table, int32_t slots) {
  Text sql = u"SELECT fid,points FROM " + table + u" WHERE ROWID IN (";
  for (int32_t k = 0; k < slots; ++k) sql += u" :r" + number(k) + u",";
  if (slots > 0) sql.pop_back();
  return sql + u") ORDER BY fid FOR UPDATE";
}

int db_ora_locator_slots(const std::vector<std::u16string>& rowids, int32_t slots, std::vector<OraRowIdSlot>* out) {
  out->clear();
  if (slots < 0 || rowids.size() > size_t(slots)) return QO_INVALID_PARAM_VALUE;
  for (const std::u16string& r : rowids) out->push_back({r.substr(0, 18), 0});
  while (out->size() < size_t(slots)) out->push_back({std::u16string(18, u' '), -1});
  return 0;
}

void db_stream_extend_edit_envelope(OraEditEnvelope* env, bool has_z, bool has_m, const double xy[4],
                                    const double zm[4]) {
  double* v = env->v;
  const bool x_empty = xy[0] > xy[2], y_empty = xy[1] > xy[3];
  const bool z_empty = zm[0] > zm[2], m_empty = zm[1] > zm[3];
  if (x_empty && y_empty && z_empty && m_empty) return;
  if (v[0] > v[2] || v[1] > v[3]) {
    for (int i = 0; i < 4; ++i) v[i] = xy[i];
  } else {
    v[0] = std::fmin(v[0], xy[0]), v[1] = std::fmin(v[1], xy[1]);
    v[2] = std::fmax(v[2], xy[2]), v[3] = std::fmax(v[3], xy[3]);
  }
  if (!has_z) {
    v[4] = v[6] = 0;
  } else if (v[6] < v[4]) {
    v[4] = zm[0], v[6] = zm[2];
  } else {
    v[4] = std::fmin(v[4], zm[0]), v[6] = std::fmax(v[6], zm[2]);
  }
  if (!has_m) {
    v[5] = v[7] = 0;
  } else if (std::isnan(zm[1]) && std::isnan(zm[3])) {
    // A feature without measure values leaves the range.
  } else if (v[7] < v[5]) {
    v[5] = zm[1], v[7] = zm[3];
  } else {
    v[5] = std::fmin(v[5], zm[1]), v[7] = std::fmax(v[7], zm[3]);
  }
}

}  // namespace vyr::ora
