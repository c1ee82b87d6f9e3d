/*
 * Reads spatial reference rows into coordinate reference objects for records, layers and a
 * per-instance cache. The statements differ in column order, so each reader passes a column map to
 * one shared row reader, which fills the numbers, flags, tolerances and text. Each reference made
 * here owns a malloc'ed text buffer, and copies go into the target's own buffer, so source and
 * target are freed separately. Single look-ups through the cache go via the record read, which
 * goes via the list read. The exported calls clear the instance's extended error first, and the
 * create, check and alter calls leave searching and writing to the row functions.
 */
#include "spatial_ref/pg_spatial_ref_info.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/common/state.h"
#include "vyr/layer_record.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/errors.h"
#include "vyr/common/layer_cache.h"

namespace vyr::pg {
namespace {

// Size of the text buffer that new_ref callers ask for and copy_ref assumes. The terminator
// counts, so the longest text that fits is one byte shorter.
constexpr size_t kTextBytes = DB_SREFINFO_SRTEXT_BYTES;
// Both the rows fetched at a time by the full list query and the step by which its result array
// grows.
constexpr int32_t kBlock = 100;

// A coordinate reference with its own zeroed, malloc'ed text of `bytes`.
KxCoordRef* new_ref(size_t bytes) {
  KxCoordRef* ref = nullptr;
  if (KxCoordRefCreate(&ref) != 0) return nullptr;
  // Zeroed memory makes the text a valid empty string before anything is read into it.
  ref->description = static_cast<char*>(std::calloc(1, bytes));
  if (!ref->description) {
    KxCoordRefFree(ref);
    return nullptr;
  }
  return ref;
}

void free_ref(KxCoordRef* ref) {
  if (!ref) return;
  // The text came from this code's own malloc or calloc, so it is released here and the field
  // cleared before the library frees the object, which then never sees a stale pointer.
  std::free(ref->description);
  ref->description = nullptr;
  KxCoordRefFree(ref);
}

// Copies src into dst (coordinate-system objects cloned) while dst keeps its own text
// buffer, which must hold DB_SREFINFO_SRTEXT_BYTES; a text that does not fit is refused.
int copy_ref(const KxCoordRef* src, KxCoordRef* dst) {
  const char* text = src->description ? src->description : "";
  size_t n = std::strlen(text);
  if (n >= kTextBytes) return QO_NAME_TOO_LONG;
  // The target's buffer is remembered before the duplicate call and put back afterwards, whatever
  // pointer that call left in the field. A target without a buffer gets one of full size.
  char* own = dst->description;
  if (!own && !(own = static_cast<char*>(std::calloc(1, kTextBytes)))) return QO_OUT_OF_MEMORY;
  if (int32_t rc = KxCoordRefDuplicate(src, dst); rc != 0) {
    if (own != dst->description) std::free(own);
    return MUB_map_shape_error_to_vyr(rc);
  }
  dst->description = own;
  std::memcpy(own, text, n + 1);
  return 0;
}

// Which result columns hold the reference's values.
struct RefColumns {
  // Seven consecutive columns are read from here, so a statement must select them in this order.
  int origins;  // first of falsex, falsey, xyunits, falsez, zunits, falsem, munits
  // The tolerances column is the first of three in a row: xy, z, m.
  int srtext, srid, flags, tolerances;
};

// A tolerance that is not set is stored as -1: records read it back as NaN, so that a
// record read finds its own row again; layers take a negative one as 0.
double tolerance_in(DBCursor& cur, int col, bool negative_to_zero) {
  int ind = 0;
  double v = 0;
  cur.getDouble(col, &ind, &v);
  // A null column gives 0 for records and layers alike; only a stored negative is treated
  // differently. A stored -1 becomes NaN for a record and 0 for a layer.
  if (ind) return 0;
  if (std::isnan(v)) return rq_double_nan();
  if (v < 0) return negative_to_zero ? 0 : rq_double_nan();
  return v;
}

// The values of the current row into ref. The srtext goes into the reference's buffer,
// replaced by a larger malloc'ed one when `grow` allows, else refused when it does not
// fit; an empty text and "UNKNOWN" leave the buffer empty.
int read_ref(DBCursor& cur, const RefColumns& c, KxCoordRef* ref, bool grow, bool negative_tol_to_zero) {
  double v[7] = {};
  for (int i = 0; i < 7; ++i) {
    int ind = 0;
    // The null indicator is not looked at here; the array starts at zero for columns that deliver
    // nothing.
    cur.getDouble(c.origins + i, &ind, &v[i]);
  }
  ref->falsex = v[0];
  ref->falsey = v[1];
  ref->xyunits = v[2];
  ref->falsez = v[3];
  ref->zunits = v[4];
  ref->falsem = v[5];
  ref->munits = v[6];
  // The call gets nothing but the reference, so the offsets and units must be in place before it.
  db_coordref_calc_rounding(ref);
  int ind = 0;
  int32_t n = 0;
  cur.getInt(c.srid, &ind, &n);
  ref->srid = ind ? 0 : n;
  n = 0;
  cur.getInt(c.flags, &ind, &n);
  ref->object_flags = ind ? 0 : n;
  // Precision has no column of its own; it follows from one bit of object_flags.
  ref->precision = (ref->object_flags & KX_CR_PRECISION_64) ? 64 : 32;
  ref->xy_cluster_tol = tolerance_in(cur, c.tolerances, negative_tol_to_zero);
  ref->z_cluster_tol = tolerance_in(cur, c.tolerances + 1, negative_tol_to_zero);
  ref->m_cluster_tol = tolerance_in(cur, c.tolerances + 2, negative_tol_to_zero);
  ref->state_flags = (ref->state_flags & ~KX_CR_STATE_EMPTY) | KX_CR_STATE_ACTIVE;

  int32_t len = 0;
  // The length is asked for first so that the string can be sized exactly. The extra byte passed
  // to getString is the terminator slot that std::string keeps after its last character.
  cur.getLength(c.srtext, &ind, &len);
  std::string text(size_t(len), '\0');
  if (len > 0) cur.getString(c.srtext, &ind, text.data(), text.size() + 1);
  if (text == "UNKNOWN") text.clear();
  // A reference without a buffer takes the same path as a text that is too long: replaced when
  // growing is allowed, refused otherwise. On refusal the numeric fields above have already been
  // overwritten.
  if (text.size() >= kTextBytes || !ref->description) {
    if (!grow) return QO_NAME_TOO_LONG;
    // Never smaller than the standard size, so the buffer can later serve as a copy_ref target
    // even when the present text is short.
    char* bigger = static_cast<char*>(std::malloc(std::max(kTextBytes, text.size() + 1)));
    if (!bigger) return QO_OUT_OF_MEMORY;
    std::free(ref->description);
    ref->description = bigger;
  }
  std::memcpy(ref->description, text.c_str(), text.size() + 1);
  return 0;
}

// Record fields of the current row of the list query.
int read_record(DBCursor& cur, DB_SREFINFO* rec) {
  int ind = 0;
  cur.getInt(1, &ind, &rec->srid);
  cur.getWString(2, &ind, rec->description, DB_SREFINFO_DESCRIPTION_LEN);
  cur.getWString(3, &ind, rec->auth_name, DB_SREFINFO_AUTH_NAME_LEN);
  int32_t id = 0;
  cur.getInt(4, &ind, &id);
  rec->auth_srid = ind ? 0 : id;
  if (!(rec->coordref = new_ref(kTextBytes))) return QO_OUT_OF_MEMORY;
  // Matches the list query: srid is column 1, the seven offsets and units are 5 to 11,
  // object_flags 12, srtext 13 and the tolerances 14 to 16. Changing the select list means
  // changing these numbers.
  return read_ref(cur, RefColumns{5, 13, 1, 12, 14}, rec->coordref, true, false);
}

bool postgis_2_or_later(const DB_INSTANCE* inst) {
  // All three parts must be non-negative, so a version with a part set to -1 counts as older.
  return inst->postgis_version[0] >= 2 && inst->postgis_version[1] >= 0 && inst->postgis_version[2] >= 0;
}

// A name part that passed the identifier rule, quoted as the folded unquoted name.
std::string quoted_part(const VYRWCHAR* part) {
  std::string s;
  s = vyr::core::narrow(part);
  // Folds ASCII letters only, as quoting would otherwise make the server match case exactly: Roads
  // becomes "roads". Quotes inside the part are not escaped, which is why
  // db_layer_get_postgis_srid checks its three names first.
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return "\"" + s + "\"";
}

// srid of the column's first non-null shape; -4 when the column holds none.
int shape_srid(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
               int32_t* srid) {
  std::string col = quoted_part(column);
  // The schema name is looked up on first need and then kept in the instance.
  if (!inst->postgis_schema[0])
    if (int rc = db_get_postgis_schema(inst)) return rc;
  std::string sql = "SELECT " + quoted_part(inst->postgis_schema) + ".ST_SRID(" + col + ") FROM " + quoted_part(owner) + "." + quoted_part(table) + " where " +
                    col + " is not null limit 1";
  DBCursor cur;
  std::u16string w = from_utf8(sql);
  int rc = cur.prepare(inst, nullptr, w.c_str());
  // A successful execute already stands on the first row, so no fetch follows. An empty table or
  // all-null column comes back as QO_NO_MORE_ROWS, which the caller uses to turn to the catalogue.
  if (rc == 0) rc = cur.execute();
  if (rc != 0) return rc;
  int ind = 0;
  int32_t v = 0;
  cur.getInt(1, &ind, &v);
  // A null result leaves the caller's preset marker in place.
  if (!ind) *srid = v;
  return 0;
}

// srid recorded for the column in PostGIS's geometry_columns; -4 when none.
int catalogue_srid(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                   int32_t* srid) {
  // The names are bound as values here rather than built into the text, so folding is left to
  // lower() in the statement.
  const PgParamDef defs[3] = {{PG_CT_STRING, 64}, {PG_CT_STRING, 256}, {PG_CT_STRING, 64}};
  DBCursor cur;
  int rc = cur.prepareWithParams(inst, nullptr,
                                 u"SELECT SRID FROM public.GEOMETRY_COLUMNS where f_table_schema = lower($1) and "
                                 u"f_table_name = lower($2) and f_geometry_column = lower($3)",
                                 3, defs);
  if (rc != 0) return rc;
  cur.setWString(1, 0, owner);
  cur.setWString(2, 0, table);
  cur.setWString(3, 0, column);
  if ((rc = cur.execute()) != 0) return rc;
  int ind = 0;
  int32_t v = 0;
  cur.getInt(1, &ind, &v);
  if (!ind) *srid = v;
  return 0;
}

}  // namespace

void db_spatial_ref_list_free(DB_SREFINFO* list, int32_t count) {
  if (!list) return;
  // A record whose reference was never allocated holds null, which free_ref accepts; this lets a
  // half-built list be freed the same way.
  for (int32_t i = 0; i < count; ++i) free_ref(list[i].coordref);
  std::free(list);
}

int db_spatial_ref_get_list(DB_INSTANCE* inst, int32_t srid, DB_SREFINFO** list, int32_t* count) {
  if (!inst || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  // An srid of -1 asks for the whole table; other values add the where clause and its one
  // parameter.
  const bool one = srid != -1;
  std::string sql =
      "SELECT  srid,description,organization,org_coordsys_id,falsex::numeric,falsey::numeric,xyunits::numeric,"
      "falsez::numeric,    zunits::numeric,falsem::numeric,munits::numeric,object_flags,srtext, "
      "xycluster_tol::numeric,zcluster_tol::numeric,    mcluster_tol::numeric FROM " +
      db_srid_table_name();
  if (one) sql += " WHERE srid = $1";
  std::u16string w = from_utf8(sql);
  DBCursor cur;
  cur.setArraySize(one ? 1 : kBlock);
  const PgParamDef def = {PG_CT_INTEGER, 4};
  int rc = one ? cur.prepareWithParams(inst, nullptr, w.c_str(), 1, &def) : cur.prepare(inst, nullptr, w.c_str());
  if (rc != 0) {
    // A failed prepare is logged only while system_tables is set, but the error code is returned
    // either way.
    if (inst->open.system_tables) log_print(inst, 0, "S_sref_query parse error.\n");
    return rc;
  }
  if (one) cur.setInt(1, 0, srid);
  rc = cur.execute();
  DB_SREFINFO* out = nullptr;
  int32_t n = 0, cap = 0;
  // Execute delivers the first row, so each pass reads before it fetches. The loop ends with
  // QO_NO_MORE_ROWS after the last row, or straight away for an empty result.
  while (rc == 0) {
    if (n == cap) {
      // Capacity rises by a block at a time: 250 rows take it to 100, 200 and 300, and the array
      // is then cut to 250. If realloc fails, the old block is still held in out and is freed
      // below.
      auto* grown = static_cast<DB_SREFINFO*>(std::realloc(out, sizeof(DB_SREFINFO) * size_t(cap + kBlock)));
      if (!grown) {
        rc = QO_OUT_OF_MEMORY;
        break;
      }
      out = grown;
      // realloc does not clear the added part, and read_record may fail before setting coordref;
      // zeroing keeps that pointer null for the cleanup.
      std::memset(out + cap, 0, sizeof(DB_SREFINFO) * kBlock);
      cap += kBlock;
    }
    // The count goes up before the result is known, so a record that fails half-way is included
    // when the list is freed.
    if ((rc = read_record(cur, &out[n++])) != 0) break;
    rc = cur.fetch();
  }
  // Running out of rows is the one normal way to leave the loop; any other code discards the
  // partial list.
  if (rc != QO_NO_MORE_ROWS) {
    db_spatial_ref_list_free(out, n);
    return rc;
  }
  // No match is a success with a null list and a count of 0, and callers tell it apart by the
  // count.
  if (n == 0) {
    std::free(out);
    return 0;
  }
  // Should the shrinking realloc fail, the larger block is still valid and is returned as it is.
  if (n < cap)
    if (auto* shrunk = static_cast<DB_SREFINFO*>(std::realloc(out, sizeof(DB_SREFINFO) * size_t(n)))) out = shrunk;
  *list = out;
  *count = n;
  return 0;
}

int db_layer_get_postgis_srid(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column, int32_t* srid) {
  if (!inst || !owner || !table || !column || !srid) return QO_INVALID_POINTER;
  *srid = -998;
  // These names end up inside statement text in shape_srid, so all three must pass before it runs.
  for (const VYRWCHAR* part : {owner, table, column})
    if (int rc = db_check_table_name(inst, part); rc != 0) return rc;
  int rc = shape_srid(inst, owner, table, column, srid);
  if (rc == QO_NO_MORE_ROWS) {
    // No shape yet: the column's declared srid, when PostGIS records one.
    vyr_xerr_clear(&inst->common.xerr);
    rc = catalogue_srid(inst, owner, table, column, srid);
    // A column PostGIS does not record is not an error: the marker -998 is still in place and
    // becomes -1 below.
    if (rc == QO_NO_MORE_ROWS || rc == QO_COLUMN_NOEXIST) rc = 0;
  }
  // Folds the "no srid" forms into -1. A shape srid of 4326 stays as it is; 0 becomes -1 with
  // PostGIS 3.1.0 but stays 0 with 1.5.0, and also when the look-up failed.
  if (*srid == -998 || *srid == -1 || (*srid == 0 && rc == 0 && postgis_2_or_later(inst))) *srid = -1;
  return rc;
}

int db_spatial_ref_fetch_coordref(DB_INSTANCE* inst, DBCursor* cur, QO_LAYER* layer) {
  return db_spatial_ref_fetch_coordref_at(inst, cur, 1, layer);
}

int db_spatial_ref_fetch_coordref_at(DB_INSTANCE* inst, DBCursor* cur, int first, QO_LAYER* layer) {
  // Result columns count from 1, so a smaller start is refused.
  if (!inst || !cur || !layer || first < 1) return QO_INVALID_POINTER;
  CommonInstanceState* st = common_state(inst);
  // A row buffer whose reference went to a caller gets a new one.
  if (!st->layer_coordref_alloc || !layer->coordref) {
    // The old pointer is overwritten without being freed, since the caller who took the reference
    // now owns it.
    if (!(layer->coordref = new_ref(kTextBytes))) return QO_OUT_OF_MEMORY;
    st->layer_coordref_alloc = 1;
  }
  // From the starting column the row must hold seven offsets and units, then srtext, srid,
  // object_flags and three tolerances. With first = 1 these are columns 1 to 7, 8, 9, 10 and 11 to
  // 13. Growing is off, so an oversized text is refused.
  int rc = read_ref(*cur, RefColumns{first, first + 7, first + 8, first + 9, first + 10}, layer->coordref, false,
                    true);
  if (rc != 0) return rc;
  // A secondary reference owned by the row buffer is kept for reuse and only marked empty; one
  // that is not owned is let go by clearing the pointer.
  if (st->layer_sec_coordref_alloc && layer->secondary_coordref)
    layer->secondary_coordref->state_flags |= KX_CR_STATE_EMPTY;
  else
    layer->secondary_coordref = nullptr;
  return 0;
}

int db_layer_load_spatial_ref(DB_INSTANCE* inst, int32_t srid, QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  DBCursor cur;
  const PgParamDef def = {PG_CT_INTEGER, 4};
  std::u16string sql = from_utf8(
      "SELECT falsex::numeric, falsey::numeric, xyunits::numeric, falsez::numeric, zunits::numeric, "
      "falsem::numeric, munits::numeric, srtext, srid, object_flags, xycluster_tol::numeric, "
      "zcluster_tol::numeric, mcluster_tol::numeric FROM " +
      db_srid_table_name() + " WHERE srid = $1; ");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, &def);
  if (rc != 0) return rc;
  cur.setInt(1, 0, srid);
  // For a single srid, no row means the srid does not exist, so the end-of-rows code is
  // translated.
  if ((rc = cur.execute()) != 0) return rc == QO_NO_MORE_ROWS ? QO_SRID_UNKNOWN : rc;

  // Read into a scratch row whose references this read owns.
  QO_LAYER scratch = {};
  scratch.coordref = new_ref(kTextBytes);
  scratch.secondary_coordref = new_ref(kTextBytes);
  CommonInstanceState* st = common_state(inst);
  // The fetch consults these instance-wide flags to decide whether to allocate. Both are set to 1
  // so that it fills the scratch references instead of replacing the pointer and leaking the first
  // one. No return may come between here and the restore.
  const int32_t saved[2] = {st->layer_coordref_alloc, st->layer_sec_coordref_alloc};
  st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 1;
  if (!scratch.coordref || !scratch.secondary_coordref) rc = QO_OUT_OF_MEMORY;
  if (rc == 0) rc = db_spatial_ref_fetch_coordref(inst, &cur, &scratch);
  st->layer_coordref_alloc = saved[0];
  st->layer_sec_coordref_alloc = saved[1];
  // An existing reference is reused, and its text buffer must have the standard size because
  // copy_ref writes into it.
  if (rc == 0 && !layer->coordref && !(layer->coordref = new_ref(kTextBytes))) rc = QO_OUT_OF_MEMORY;
  if (rc == 0) rc = copy_ref(scratch.coordref, layer->coordref);
  // The scratch secondary was marked empty by the fetch, so a layer that has a secondary reference
  // receives an empty one.
  if (rc == 0 && layer->secondary_coordref) rc = copy_ref(scratch.secondary_coordref, layer->secondary_coordref);
  free_ref(scratch.coordref);
  free_ref(scratch.secondary_coordref);
  return rc;
}

int db_spatial_ref_cache_get(DB_INSTANCE* inst, int32_t srid, KxCoordRef* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  PgOpenState& open = inst->open;
  // A hit is copied out, so the caller never holds a pointer into the cache.
  for (int32_t i = 0; i < open.coordref_count; ++i)
    if (open.coordrefs[i] && open.coordrefs[i]->srid == srid) return copy_ref(open.coordrefs[i], out);

  DB_SREFINFO rec = {};
  const int32_t saved = open.system_tables;
  // With system_tables at 0, DB_spatial_ref_get_info reports a failed read as 0 and leaves the
  // reference null, which copy_ref below would then dereference. Setting it to 1 brings the real
  // error here; the old value is restored before the result is examined.
  open.system_tables = 1;
  int rc = DB_spatial_ref_get_info(inst, srid, &rec);
  open.system_tables = saved;
  if (rc == QO_TABLE_NOEXIST || rc == QO_SRID_UNKNOWN) return QO_COORDSYS_UNKNOWN;
  if (rc != 0) return rc;
  KxCoordRef* entry = nullptr;
  rc = copy_ref(rec.coordref, out);
  // The stored row has only text, so the coordinate system is built from it here. An empty text,
  // which also stands for "UNKNOWN", is left without one.
  if (rc == 0 && out->description[0] != '\0')
    if (int32_t kx = KxCoordRefSetByDescription(out, out->description); kx != 0) rc = MUB_map_shape_error_to_vyr(kx);
  if (rc == 0 && !(entry = new_ref(kTextBytes))) rc = QO_OUT_OF_MEMORY;
  // The entry is copied from the finished output rather than from the record, so later hits get
  // the coordinate system without parsing the text again.
  if (rc == 0) rc = copy_ref(out, entry);
  if (rc == 0) {
    auto* grown =
        static_cast<KxCoordRef**>(std::realloc(open.coordrefs, sizeof(KxCoordRef*) * size_t(open.coordref_count + 1)));
    if (!grown) {
      rc = QO_OUT_OF_MEMORY;
    } else {
      open.coordrefs = grown;
      open.coordrefs[open.coordref_count++] = entry;
      // The cache owns the entry now; clearing the pointer turns the free below into a no-op. On
      // failure before this point the same free releases it.
      entry = nullptr;
    }
  }
  free_ref(entry);
  free_ref(rec.coordref);
  return rc;
}

void db_spatial_ref_cache_drop(DB_INSTANCE* inst, int32_t srid) {
  if (!inst) return;
  PgOpenState& open = inst->open;
  // Compacts the array in place: dropping 5 from srids 5, 7, 5 moves 7 to the first slot and
  // leaves a count of 1. References copied out earlier are unaffected.
  int32_t kept = 0;
  for (int32_t i = 0; i < open.coordref_count; ++i) {
    if (open.coordrefs[i] && open.coordrefs[i]->srid == srid)
      free_ref(open.coordrefs[i]);
    else
      open.coordrefs[kept++] = open.coordrefs[i];
  }
  open.coordref_count = kept;
  if (kept == 0) {
    std::free(open.coordrefs);
    open.coordrefs = nullptr;
  }
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_spatial_ref_get_info(DB_INSTANCE* inst, int32_t srid, DB_SREFINFO* record) {
  if (!inst || !record) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  record->srid = 0;
  record->description[0] = 0;
  record->auth_name[0] = 0;
  record->auth_srid = 0;
  DB_SREFINFO* list = nullptr;
  int32_t count = 0;
  int rc = db_spatial_ref_get_list(inst, srid, &list, &count);
  // A failed read is passed on only while system_tables is set; otherwise the call returns 0 and
  // the record keeps srid 0 and empty names.
  if (rc != 0) return inst->open.system_tables ? rc : 0;
  if (count == 0) return QO_SRID_UNKNOWN;
  // The record's former reference is released only once its replacement is at hand, so on entry
  // the field must be null or a reference with a malloc'ed text.
  free_ref(record->coordref);
  *record = list[0];
  // The reference moved into the record with the assignment, so the array alone is freed;
  // db_spatial_ref_list_free would destroy it too.
  std::free(list);
  return 0;
}

int DB_spatial_ref_get_info_list(DB_INSTANCE* inst, DB_SREFINFO** list, int32_t* count) {
  // The outputs are cleared before the pointer check, so whichever one was given is reset even
  // when the call is refused.
  if (list) *list = nullptr;
  if (count) *count = 0;
  if (!inst || !list || !count) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  int rc = db_spatial_ref_get_list(inst, -1, list, count);
  return rc != 0 && inst->open.system_tables ? rc : 0;
}

int DB_spatial_ref_create(DB_INSTANCE* inst, DB_SREFINFO* record) {
  if (!inst || !record || !record->coordref) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  int32_t found = -1;
  int rc = db_spatial_ref_find_srid(inst, record->coordref, kStorageStGeometry, &found);
  if (rc == 0) {
    record->srid = found;
    return QO_SPATIALREF_EXISTS;
  }
  // Both codes mean that no equal reference is stored, which is the case where a new row is
  // wanted; other errors end the call.
  if (rc != QO_SRID_UNKNOWN && rc != QO_FAILURE) return rc;
  std::string description, organization;
  description = vyr::core::narrow(record->description);
  organization = vyr::core::narrow(record->auth_name);
  record->srid = 0;
  int32_t srid = 0;
  // The 0 asks the insert to draw an srid from the sequence, and the number used comes back in the
  // last argument.
  rc = db_spatial_ref_insert_row(inst, record->coordref, 0, description, organization, &srid);
  if (rc != 0) {
    db_trans_rollback(inst);
    record->srid = 0;
    return rc;
  }
  record->srid = srid;
  record->coordref->srid = srid;
  return db_trans_commit(inst);
}

int DB_spatial_ref_check(DB_INSTANCE* inst, DB_SREFINFO* record) {
  if (!inst || !record || !record->coordref) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  int32_t found = -1;
  int rc = db_spatial_ref_find_srid(inst, record->coordref, kStorageStGeometry, &found);
  // Nothing is written to the table. No match is reported as QO_SRID_UNKNOWN, and a match as
  // QO_SPATIALREF_EXISTS instead of 0, with its srid in the record.
  if (rc == QO_FAILURE) return QO_SRID_UNKNOWN;
  if (rc != 0) return rc;
  record->srid = found;
  return QO_SPATIALREF_EXISTS;
}

int DB_spatial_ref_alter(DB_INSTANCE* inst, const DB_SREFINFO* record) {
  if (!inst || !record || !record->coordref) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  int rc = db_spatial_ref_exists(inst, record->srid);
  // A reference that a layer or raster column uses is refused, so the update reaches only existing
  // rows that nothing depends on.
  if (rc == 0) rc = db_spatial_ref_not_in_use(inst, record->srid);
  if (rc != 0) return rc;
  std::string description, organization;
  description = vyr::core::narrow(record->description);
  organization = vyr::core::narrow(record->auth_name);
  return db_spatial_ref_update_row(inst, record->coordref, record->srid, description, organization);
}

int DB_connection_get_srtext(DB_INSTANCE* inst, int32_t srid, VYRWCHAR* text) {
  if (!inst || !text) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  text[0] = 0;
  // The projection library is asked first; a code it knows is answered without reading the table,
  // even if a row with that srid exists.
  if (RqObject* cs = rq_factory_coordsys(srid)) {
    char narrow[kTextBytes] = {};
    int32_t n = rq_coordsys_to_string(cs, narrow, sizeof narrow);
    rq_coordsys_del(cs);
    // A negative length leaves the text empty, and the call still returns 0.
    if (n >= 0) wcopy_utf8(text, DB_SRTEXT_WIDE_LEN, std::string_view(narrow, size_t(n)));
    return 0;
  }
  KxCoordRef* ref = new_ref(kTextBytes);
  if (!ref) return QO_OUT_OF_MEMORY;
  int rc = db_spatial_ref_cache_get(inst, srid, ref);
  // The output must have room for DB_SRTEXT_WIDE_LEN characters, the limit given to both
  // conversions.
  if (rc == 0) wcopy_utf8(text, DB_SRTEXT_WIDE_LEN, ref->description);
  free_ref(ref);
  return rc;
}

}  // extern "C"
