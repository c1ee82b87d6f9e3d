/*
 * Keeps spatial references in memory and finds their numbers and definitions through the DBMS. The
 * cache is a plain array of pointers with a count, and each entry owns its reference and a
 * separately allocated description. For that reason every copy here handles the description
 * itself, beside KxCoordRefDuplicate, and every release frees it before the reference.
 */
#include "vyr/light/odbc/light_sref.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/errors.h"

namespace {

constexpr int32_t kAuthNameBytes = 256;
// Pieces in which a definition text is read: it may be longer than any fixed buffer.
constexpr SQLLEN kTextPiece = 1024;

// A heap copy of a narrow text (null for null); the caller frees it.
char* copy_text(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  char* out = static_cast<char*>(std::malloc(n + 1));
  if (!out) return nullptr;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
  return out;
}

}  // namespace

// A linear search that passes over null entries. The cache still owns what is returned, so the
// pointer is good only until light_srid_cache_free.
const KxCoordRef* light_srid_cache_find(const void* const* refs, int32_t count, int32_t srid) {
  for (int32_t i = 0; i < count; ++i) {
    auto* entry = static_cast<const KxCoordRef*>(refs[i]);
    if (entry && entry->srid == srid) return entry;
  }
  return nullptr;
}

// Adds a deep copy, so the caller keeps its own reference. The count rises only at the end: after
// a failure the array may have a spare slot, but its entries are unchanged.
int light_srid_cache_append(void*** refs, int32_t* count, const KxCoordRef* ref) {
  void** grown = static_cast<void**>(std::realloc(*refs, sizeof(void*) * size_t(*count + 1)));
  if (!grown) return QO_OUT_OF_MEMORY;
  *refs = grown;
  KxCoordRef* entry = nullptr;
  if (int32_t krc = KxCoordRefCreate(&entry)) return MUB_map_shape_error_to_vyr(krc);
  int32_t krc = KxCoordRefDuplicate(ref, entry);
  // A null description is copied as an empty text, so null here can only mean that memory ran out.
  entry->description = copy_text(ref->description);
  if (krc != 0 || !entry->description) {
    std::free(entry->description);
    entry->description = nullptr;
    KxCoordRefFree(entry);
    return krc != 0 ? MUB_map_shape_error_to_vyr(krc) : QO_OUT_OF_MEMORY;
  }
  (*refs)[(*count)++] = entry;
  return 0;
}

// Leaves a null array and a zero count, from which light_srid_cache_append can start again.
void light_srid_cache_free(void*** refs, int32_t* count) {
  for (int32_t i = 0; i < *count; ++i) {
    auto* entry = static_cast<KxCoordRef*>((*refs)[i]);
    if (!entry) continue;
    std::free(entry->description);
    entry->description = nullptr;
    KxCoordRefFree(entry);
  }
  std::free(*refs);
  *refs = nullptr;
  *count = 0;
}

// The text must not lie in the reference's own buffer, which realloc may move before the copy. If
// memory runs out, the old description stays in place.
int light_coordref_give_text(KxCoordRef* ref, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  // Never below the bytes every definition buffer has.
  size_t bytes = n + 1 > size_t(LAYER_COORDREF_TEXT_BYTES) ? n + 1 : size_t(LAYER_COORDREF_TEXT_BYTES);
  char* grown = static_cast<char*>(std::realloc(ref->description, bytes));
  if (!grown) return QO_OUT_OF_MEMORY;
  if (n) std::memcpy(grown, text, n);
  grown[n] = 0;
  ref->description = grown;
  return 0;
}

int light_coordref_duplicate_keeping_text(const KxCoordRef* src, KxCoordRef* dst) {
  // The target's buffer is held aside and put back even when the copy fails, so it is neither lost
  // nor shared with the source; the text is then copied into it.
  char* kept = dst->description;
  int32_t krc = KxCoordRefDuplicate(src, dst);
  dst->description = kept;
  if (krc != 0) return MUB_map_shape_error_to_vyr(krc);
  return light_coordref_give_text(dst, src->description);
}

// Reads until a piece comes back empty: with full pieces, 2500 bytes arrive as 1024, 1024 and 452,
// and the next read ends the loop. A null column gives an empty text with is_null set.
int light_read_text_column(vyr::odbc::CliCursor* cursor, int column, std::string* out, bool* is_null) {
  out->clear();
  *is_null = false;
  std::vector<unsigned char> piece(static_cast<size_t>(kTextPiece));
  while (true) {
    int ind = 0;
    int32_t got = 0;
    if (int rc = cursor->getBlobSegment(column, int32_t(kTextPiece), &ind, &got, piece.data())) return rc;
    if (ind == vyr::common::kCursorNull) {
      *is_null = true;
      return 0;
    }
    if (got <= 0) return 0;
    out->append(reinterpret_cast<const char*>(piece.data()), size_t(got));
  }
}

// A definition that parses but has no factory code is still a success, with code -1 and an empty
// name. The literal UNKNOWN is tried only after parsing has failed.
int light_authority_of(const char* text, int32_t unknown_code, int32_t* code, std::string* name) {
  *code = -1;
  name->clear();
  if (!text || !*text) return QO_COORDSYS_UNKNOWN;
  if (RqObject* cs = rq_coordsys_from_string(text)) {
    int32_t factory = rq_factory_code(cs);
    if (factory >= 1) {
      *code = factory;
      if (RqObject* auth = rq_object_authority(cs)) {
        char buffer[kAuthNameBytes] = {};
        rq_authority_name(auth, buffer, sizeof buffer);
        *name = buffer;
        // The authority is an object of its own and is deleted as well as the coordinate system.
        rq_coordsys_del(auth);
      }
    }
    rq_coordsys_del(cs);
    return 0;
  }
  if (std::strcmp(text, "UNKNOWN") == 0) {
    *code = unknown_code;
    *name = "TULO";
    return 0;
  }
  return QO_COORDSYS_UNKNOWN;
}

// Reads one row of integers for a column named by owner, table and column, bound in that order to
// the three markers. The query must give as many columns as values has places.
int light_read_ints_by_column_names(DB_INSTANCE* inst, std::u16string_view sql,
                                    std::span<const vyr::common::CursorParam, 3> names, const VYRWCHAR* owner,
                                    const VYRWCHAR* table, const VYRWCHAR* column, std::span<int32_t> values,
                                    std::span<int> nulls) {
  std::vector<vyr::common::CursorParam> columns(values.size(), vyr::common::CursorParam{DB_CT_INTEGER, 0});
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr, sql, names);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.setWString(1, 0, owner);
  if (rc == 0) rc = cursor.setWString(2, 0, table);
  if (rc == 0) rc = cursor.setWString(3, 0, column);
  if (rc == 0) rc = cursor.execute();
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) {
    int ind = 0;
    int32_t v = 0;
    rc = cursor.getInt(int(i + 1), &ind, &v);
    if (rc == 0) {
      // The nulls span may be shorter than values. A null leaves its value untouched, so the
      // caller can preset a default.
      if (i < nulls.size()) nulls[i] = ind ? 1 : 0;
      if (!ind) values[i] = v;
    }
  }
  cursor.close();
  return rc;
}

int light_read_srid_by_definition(DB_INSTANCE* inst, std::u16string_view sql, const std::string& text,
                                  const std::string& authority, int32_t code, int32_t* srid) {
  // The text marker grows with a long definition so that it is bound whole: 300 bytes are declared
  // as 1024, but 3000 as 3000.
  const vyr::common::CursorParam markers[] = {
      {DB_CT_STRING, int32_t(text.size() > 1024 ? text.size() : 1024)}, {DB_CT_STRING, 256}, {DB_CT_INTEGER, 0}};
  const vyr::common::CursorParam columns[] = {{DB_CT_INTEGER, 0}};
  int32_t found = 0;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareWithParams(inst, nullptr, sql, markers);
  if (rc == 0) rc = cursor.readColumnsAs(columns);
  if (rc == 0) rc = cursor.setString(1, 0, text.c_str());
  if (rc == 0) rc = cursor.setString(2, 0, authority.c_str());
  if (rc == 0) rc = cursor.setInt(3, 0, code);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getInt(1, nullptr, &found);
  cursor.close();
  // Written only on success; when no row matches, the cursor's code is returned and srid keeps its
  // value.
  if (rc == 0) *srid = found;
  return rc;
}
