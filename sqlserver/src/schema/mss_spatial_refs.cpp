/*
 * Keeps and resolves spatial references for SQL Server. Storing, reading and checking rows is left
 * to the shared vyr::cli routines, which receive kRows, a record of this DBMS's table names,
 * procedure calls and id choice. The lookups by authority code and by definition text are written
 * out here. A lookup by code stores a copy in inst->auth_coordrefs, the text lookup searches those
 * copies before the table, and db_spatial_ref_cache_free releases them.
 */
#include "schema/mss_spatial_refs.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_primary_calls.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/cli/spatial_ref/spatial_ref_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/errors.h"

namespace vyr::sqlserver {

// Picks the next free srid as the highest one plus one: 7 gives 8. The exclusive table lock is
// taken first and, through HOLDLOCK, lasts until the transaction ends, so the new row has to be
// inserted in that same transaction; otherwise another connection could read the same maximum.
int db_spatial_ref_next_srid(DB_INSTANCE* inst, int32_t* srid) {
  const std::u16string table = db_make_srid_table_name(inst);
  int rc = db_execute_on(inst, inst->primary, u"SELECT * from " + table + u" WITH (TABLOCKX, HOLDLOCK)", true);
  int64_t highest = 0;
  if (rc == 0) rc = db_fetch_int64(inst, u"select max(srid) from " + table, &highest);
  // No row is a valid answer: highest is still 0 and the first srid becomes 1. On any other
  // failure *srid is left untouched.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0) *srid = int32_t(highest + 1);
  return rc;
}

namespace {

using Text = std::u16string;
using vyr::common::CursorParam;

// Counts tries, not repeats: three tries mean at most two reconnects.
constexpr int kSridTextAttempts = 3;
// Spatial kinds of a native column.
constexpr int32_t kKindGeography = 1;

// The members are initialised by position, so their order must follow the declaration of
// SpatialRefPolicy.
const vyr::cli::SpatialRefPolicy kRows{
    &db_primary_calls(),
    db_make_srid_table_name,
    db_make_layer_table_name,
    db_make_rastercolumns_table_name,
    [](const DB_INSTANCE* inst, const char16_t* procedure) {
      // Only the procedure's name varies in this text, so a procedure called through it must take
      // exactly as many parameters as there are markers.
      return u"{ call " + db_make_vyr_object_name(inst, procedure, 1) +
             u" (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";
    },
    u"VYR_sref_def_insert",
    u"VYR_sref_def_update",
    [](const DB_INSTANCE* inst, int32_t srid) {
      // The srid is an int32_t written as decimal digits, so it can stand in the call text without
      // being bound.
      return u"{ call " + db_make_vyr_object_name(inst, u"VYR_sref_def_delete", 1) + u" (" +
             vyr::core::widen(std::to_string(srid)) + u") }";
    },
    db_spatial_ref_next_srid,
    db_trans_in_user_transaction,
};

// The schema that holds VYR_spatial_references in the current database.
int spatial_references_schema(DB_INSTANCE* inst, Text* schema) {
  // The table's owner differs between databases, so it is read from the catalogue; callers bracket
  // the result before using it.
  int rc = db_query_text(inst, nullptr,
                         u"select TABLE_SCHEMA from INFORMATION_SCHEMA.TABLES where    TABLE_NAME = "
                         u"'VYR_spatial_references'",
                         schema, nullptr);
  // A database without the table has no stored references, which callers see as an unknown
  // coordinate system.
  if (rc == QO_NO_MORE_ROWS) return QO_COORDSYS_UNKNOWN;
  return rc;
}

// Tells whether SQL Server's own catalogue lists the srid. *known is false on failure too, so the
// return code has to be checked first.
int server_knows(DB_INSTANCE* inst, int32_t srid, bool* known) {
  int64_t n = 0;
  int rc = vyr::cli::db_spatial_ref_count(
      kRows, inst, u"select count(*) from sys.spatial_reference_systems          where spatial_reference_id = ?", srid,
      &n);
  *known = rc == 0 && n > 0;
  return rc;
}

// A copy of the reference with its own definition text.
int duplicate_with_text(const KxCoordRef* src, KxCoordRef* dst) {
  if (int32_t kx = KxCoordRefDuplicate(src, dst)) return MUB_map_shape_error_to_vyr(kx);
  // The copy gets its own zeroed buffer, so source and copy can be freed independently. A source
  // without text yields an empty string, and a text too long for the buffer is cut with its
  // terminator kept.
  dst->description = static_cast<char*>(std::calloc(DB_SREFINFO_SRTEXT_BYTES, 1));
  if (!dst->description) return QO_OUT_OF_MEMORY;
  if (src->description) std::snprintf(dst->description, DB_SREFINFO_SRTEXT_BYTES, "%s", src->description);
  return 0;
}

}  // namespace

int32_t db_coordref_text_auth_srid(const KxCoordRef* ref) { return vyr::cli::db_coordref_text_auth_srid(ref); }

int db_spatial_ref_insert(DB_INSTANCE* inst, const DB_SREFINFO* record) {
  return vyr::cli::db_spatial_ref_insert(kRows, inst, record);
}

int db_spatial_ref_update(DB_INSTANCE* inst, const DB_SREFINFO* record) {
  return vyr::cli::db_spatial_ref_update(kRows, inst, record);
}

int db_spatial_ref_set_authority(DB_INSTANCE* inst, int32_t srid, std::u16string_view auth_name, int32_t auth_srid) {
  return vyr::cli::db_spatial_ref_set_authority(kRows, inst, srid, auth_name, auth_srid);
}

int db_spatial_ref_find_equal(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid) {
  return vyr::cli::db_spatial_ref_find_equal(kRows, inst, ref, srid);
}

int db_spatial_ref_exists(DB_INSTANCE* inst, int32_t srid) { return vyr::cli::db_spatial_ref_exists(kRows, inst, srid); }

int db_spatial_ref_in_use(DB_INSTANCE* inst, int32_t srid) { return vyr::cli::db_spatial_ref_in_use(kRows, inst, srid); }

int db_spatial_ref_read(DB_INSTANCE* inst, int32_t srid, std::vector<DB_SREFINFO>* records) {
  return vyr::cli::db_spatial_ref_read(kRows, inst, srid, records);
}

// Fills ref from the row whose auth_srid matches, and remembers a copy. Any text handed back is a
// calloc buffer that the caller releases with std::free before KxCoordRefFree. A row changed later
// is not seen through this lookup until the cache is freed.
int db_srid_get_coordref_by_auth(DB_INSTANCE* inst, int32_t auth_srid, KxCoordRef* ref) {
  if (auth_srid == 0) return QO_COORDSYS_UNKNOWN;
  for (KxCoordRef* cached : inst->auth_coordrefs)
    if (cached->srid == auth_srid) return duplicate_with_text(cached, ref);
  Text schema;
  if (int rc = spatial_references_schema(inst, &schema)) return rc;
  vyr::odbc::CliCursor st;
  const CursorParam one[] = {{DB_CT_INTEGER, 10}};
  int rc = db_cursor_prepare(st, inst,
                             u"select falsex,falsey,xyunits,srtext from " + db_bracket_identifier(schema) +
                                 u".VYR_spatial_references where    auth_srid = ?",
                             one);
  if (rc == 0) rc = st.setInt(1, 0, auth_srid);
  if (rc == 0) rc = st.execute();
  // execute already stands on the first row, so having no row shows up here and not at the fetch
  // below.
  if (rc == QO_NO_MORE_ROWS) return QO_COORDSYS_UNKNOWN;
  if (rc != 0) return rc;
  bool null = false;
  double falsex = 0, falsey = 0, xyunits = 0;
  Text srtext;
  // The values are taken before the fetch that looks for a second row, because that fetch moves
  // the cursor off the first.
  db_cursor_double(st, 1, &null, &falsex);
  db_cursor_double(st, 2, &null, &falsey);
  db_cursor_double(st, 3, &null, &xyunits);
  bool text_null = false;
  db_cursor_text(st, 4, &text_null, &srtext);
  rc = st.fetch();
  if (rc == 0) return QO_COORDSYS_UNKNOWN;  // two rows: the code does not say which
  if (rc != QO_NO_MORE_ROWS) return rc;
  // The reference carries the authority code, not the table's own srid; the cache search above
  // compares the same field.
  ref->srid = auth_srid;
  ref->falsex = falsex;
  ref->falsey = falsey;
  ref->xyunits = xyunits;
  // Both values derive from xyunits, and the half unit from the rounding value, so the order of
  // these lines matters.
  ref->xy_round = KxsCalcCRound(xyunits);
  ref->xy_half = KxsCalcHalfSU(ref->xy_round);
  if (!text_null && !srtext.empty()) {
    const std::string narrow = vyr::core::narrow(srtext);
    if (int32_t kx = KxCoordRefSetByDescription(ref, narrow.c_str())) return MUB_map_shape_error_to_vyr(kx);
    char* kept = static_cast<char*>(std::calloc(DB_SREFINFO_SRTEXT_BYTES, 1));
    if (!kept) return QO_OUT_OF_MEMORY;
    std::snprintf(kept, DB_SREFINFO_SRTEXT_BYTES, "%s", narrow.c_str());
    ref->description = kept;
  }
  // The cache needs a copy of its own because the caller frees ref. If the copy fails, the whole
  // call fails although ref is already filled.
  KxCoordRef* cached = nullptr;
  if (int32_t kx = KxCoordRefCreate(&cached)) return MUB_map_shape_error_to_vyr(kx);
  if ((rc = duplicate_with_text(ref, cached)) != 0) {
    std::free(cached->description);
    KxCoordRefFree(cached);
    return rc;
  }
  inst->auth_coordrefs.push_back(cached);
  return 0;
}

void db_spatial_ref_cache_free(DB_INSTANCE* inst) {
  for (KxCoordRef* ref : inst->auth_coordrefs) {
    // The text was allocated with calloc apart from the reference, and its pointer lives inside
    // it, so it is freed first.
    std::free(ref->description);
    KxCoordRefFree(ref);
  }
  // Without this the list would keep pointers to freed references, which the next lookup would
  // read.
  inst->auth_coordrefs.clear();
}

// Finds an authority code for a definition text, first among the cached references, ignoring ASCII
// or other case as wequal_nocase does, then by equality in the table. With must_be_native a match
// counts only if SQL Server knows its code; otherwise the search moves on to the next match.
// *auth_srid is 0 unless a code is found.
int db_srid_from_srtext(DB_INSTANCE* inst, const char* text, bool must_be_native, int32_t* auth_srid) {
  *auth_srid = 0;
  const std::string wanted = text ? text : "";
  for (KxCoordRef* cached : inst->auth_coordrefs) {
    if (!cached->description || !vyr::core::wequal_nocase(vyr::core::widen(cached->description), vyr::core::widen(wanted)))
      continue;
    bool known = true;
    if (must_be_native) {
      if (int rc = server_knows(inst, cached->srid, &known)) return rc;
    }
    if (known) {
      *auth_srid = cached->srid;
      return 0;
    }
  }
  Text schema;
  if (int rc = spatial_references_schema(inst, &schema)) return rc;
  // The codes are collected first and the cursor ends with its block, so the queries of
  // server_knows do not run while it is still open.
  std::vector<int32_t> codes;
  {
    vyr::odbc::CliCursor st;
    const CursorParam one[] = {{DB_CT_NSTRING, 2048}};
    int rc = db_cursor_prepare(
        st, inst,
        u"select auth_srid from " + db_bracket_identifier(schema) + u".VYR_spatial_references where srtext = ?", one);
    if (rc == 0) rc = db_cursor_set_text(st, 1, vyr::core::widen(wanted));
    // execute delivers the first row and fetch the following ones. A failed prepare or bind skips
    // the loop with its code, and the normal end is QO_NO_MORE_ROWS.
    for (rc = rc == 0 ? st.execute() : rc; rc == 0; rc = st.fetch()) {
      int64_t code = 0;
      bool null = false;
      // A row with a NULL or unreadable code is passed over and does not end the search.
      if (db_cursor_int64(st, 1, &null, &code) == 0 && !null) codes.push_back(int32_t(code));
    }
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  // The first acceptable code wins. With codes 5001 and 4326, of which the server knows only 4326,
  // the answer is 4326 if must_be_native is set and 5001 if not. The query has no ORDER BY, so the
  // order is the server's.
  for (int32_t code : codes) {
    bool known = true;
    if (must_be_native) {
      if (int rc = server_knows(inst, code, &known)) return rc;
    }
    if (known) {
      *auth_srid = code;
      return 0;
    }
  }
  return QO_COORDSYS_UNKNOWN;
}

int db_srid_from_srtext_retry(DB_INSTANCE* inst, const char* text, bool must_be_native, int32_t* auth_srid) {
  inst->reconnect_location = "Querying spatial references table for given projection string.";
  int rc = 0;
  for (int attempt = 1;; ++attempt) {
    rc = db_srid_from_srtext(inst, text, must_be_native, auth_srid);
    // Only a lost connection is worth another try. If tries 1 and 2 lose it, the code of try 3 is
    // returned whatever it is.
    if (rc != QO_DB_CONNECTION_LOST || attempt == kSridTextAttempts) return rc;
    // A failed reconnect ends the loop with its own code.
    if (int again = db_reconnect(inst)) return again;
  }
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_spatial_ref_create(DB_INSTANCE* inst, DB_SREFINFO* record) { return vyr::cli::db_spatial_ref_create(kRows, inst, record); }

int DB_spatial_ref_alter(DB_INSTANCE* inst, const DB_SREFINFO* record) {
  return vyr::cli::db_spatial_ref_alter(kRows, inst, record);
}

int DB_spatial_ref_delete(DB_INSTANCE* inst, int32_t srid) { return vyr::cli::db_spatial_ref_delete(kRows, inst, srid); }

int DB_spatial_ref_check(DB_INSTANCE* inst, DB_SREFINFO* record) { return vyr::cli::db_spatial_ref_check(kRows, inst, record); }

int DB_spatial_ref_get_info(DB_INSTANCE* inst, int32_t srid, DB_SREFINFO* record) {
  return vyr::cli::db_spatial_ref_get_info(kRows, inst, srid, record);
}

int DB_spatial_ref_get_info_list(DB_INSTANCE* inst, DB_SREFINFO** list, int32_t* count) {
  return vyr::cli::db_spatial_ref_get_info_list(kRows, inst, list, count);
}

// Writes the definition text of a code, asking the projection library first and the stored
// references second. The buffer must hold DB_SRTEXT_WIDE_LEN characters, and it is empty when
// nothing is found.
int DB_connection_get_srtext(DB_INSTANCE* inst, int32_t srid, VYRWCHAR* text) {
  if (!inst || !text) return QO_INVALID_POINTER;
  text[0] = 0;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    if (RqObject* system = rq_factory_coordsys(srid)) {
      std::string narrow(DB_SRTEXT_WIDE_LEN, '\0');
      const int32_t n = rq_coordsys_to_string(system, narrow.data(), narrow.size());
      // Released before n is examined, so the object is freed on both outcomes; a negative n falls
      // through to the stored references.
      rq_coordsys_del(system);
      if (n >= 0) {
        vyr::core::wcopy_utf8(text, DB_SRTEXT_WIDE_LEN, narrow.c_str());
        return 0;
      }
    }
    KxCoordRef* ref = nullptr;
    if (int32_t kx = KxCoordRefCreate(&ref)) return MUB_map_shape_error_to_vyr(kx);
    // The deleter covers every return below and an exception as well. It frees the text first,
    // since its pointer is inside the reference.
    std::unique_ptr<KxCoordRef, void (*)(KxCoordRef*)> owned(ref, [](KxCoordRef* r) {
      std::free(r->description);
      KxCoordRefFree(r);
    });
    int rc = db_srid_get_coordref_by_auth(inst, srid, ref);
    // A stored reference without text is still a success and leaves the result empty.
    if (rc == 0 && ref->description) vyr::core::wcopy_utf8(text, DB_SRTEXT_WIDE_LEN, ref->description);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Finds the SRID to use for a described reference in a column of the given kind. *srid stays -999
// when the reference fails its check or a geography text cannot be resolved.
int DB_connection_get_valid_srid(DB_INSTANCE* inst, int32_t kind, KxCoordRef* ref, int32_t* srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  *srid = -999;
  try {
    if (int rc = db_coordref_check_described(ref)) return rc;
    RqObject* system = rq_coordsys_from_string(ref->description);
    if (!system) {
      // A text the projection library cannot read may still be one of the stored references;
      // a geography column needs one SQL Server knows.
      int32_t found = 0;
      const int rc = db_srid_from_srtext_retry(inst, ref->description, kind == kKindGeography, &found);
      if (rc == 0) {
        *srid = found;
        return 0;
      }
      // Geography needs a real code, so the lookup's error is returned. Any other kind goes on
      // with SRID 0 and success.
      if (kind == kKindGeography) return rc;
      *srid = 0;
      return 0;
    }
    *srid = rq_factory_code(system);
    // Released before the catalogue query, so neither a failure nor an exception there can leak
    // it.
    rq_coordsys_del(system);
    if (kind != kKindGeography) return 0;
    bool known = false;
    // SQL Azure may not let the catalogue be read: its failure is no answer there.
    if (int rc = server_knows(inst, *srid, &known)) return inst->azure ? 0 : rc;
    // *srid keeps the library's code even when the result is QO_COORDSYS_UNKNOWN, so callers must
    // go by the return code.
    return known ? 0 : QO_COORDSYS_UNKNOWN;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
