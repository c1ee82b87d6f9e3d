/*
 * Holds SQL Server's table of DBTUNE parameters and reads, adjusts, checks and writes the keyword
 * rows stored in VYR_dbtune. A general read goes through the shared row reader, which fills the
 * keyword record and notes which parameters came from rows; the adjustments run after it because
 * they consult that set before overriding a value. The open-time read uses the same row reader but
 * stops there. Clause checking is separate and touches no database: the text is split into tokens,
 * then a small forward-only parser must consume them all. Deletion and insertion go through stored
 * procedures, the first in its own transaction, the second with an explicit commit at the end.
 */
#include "catalog/mss_dbtune.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "catalog/mss_primary_calls.h"
#include "catalog/mss_system_tables.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// One parameter as the table below spells it. It carries the obsolete flag beside the four values
// that db_dbtune_param_table hands to the shared code, so that flag is reachable only through
// db_dbtune_param_obsolete.
struct ParamRow {
  // Must equal the row's position in kParamRows, since lookups here index the array by id instead
  // of searching it.
  int32_t id;
  const char* name;
  // True for parameters read as integers. The clustering rules write only to such parameters,
  // while empty_texts is given only ones where this is false.
  bool numeric;
  // The built-in value, kept as text even for numeric parameters, for example "250" for
  // PERMISSION_CACHE_THRESHOLD and "-1" for NUM_DEFAULT_CURSORS.
  const char* fallback;
  bool obsolete;
};

// Row order is part of the contract: row n has id n, and the numbers match MssDbtuneParam in the
// header. A new parameter goes at the end, with kDbtuneParamCount raised and an enumerator added.
// If the count grows without a row, the last element is zero-filled and its name is null; a row
// too many does not compile.
const ParamRow kParamRows[kDbtuneParamCount] = {
    {0, "F_STORAGE", false, "", false},
    {1, "F_INDEX_AREA", false, "WITH FILLFACTOR = 75", false},
    {2, "F_INDEX_LEN", false, "WITH FILLFACTOR = 75", false},
    {3, "F_INDEX_FID", false, "WITH FILLFACTOR = 75", false},
    {4, "F_CLUSTER_FID", true, "1", false},
    {5, "F_OUT_OF_ROW", true, "0", false},
    {6, "S_STORAGE", false, "", false},
    {7, "S_CLUSTER_SP_FID", true, "0", false},
    {8, "S_CLUSTER_ALL", true, "1", false},
    {9, "S_INDEX_SP_FID", false, "WITH FILLFACTOR = 75", false},
    {10, "S_INDEX_ALL", false, "WITH FILLFACTOR = 75", false},
    {11, "S_PARTITION_SP_FID", false, "", false},
    {12, "B_STORAGE", false, "", false},
    {13, "B_INDEX_SHAPE", false, "WITH FILLFACTOR = 75", false},
    {14, "B_INDEX_USER", false, "WITH FILLFACTOR = 75", false},
    {15, "B_INDEX_ROWID", false, "WITH FILLFACTOR = 75", false},
    {16, "B_INDEX_RASTER", false, "WITH FILLFACTOR = 75", false},
    {17, "B_INDEX_XML", false, "WITH FILLFACTOR = 75", false},
    {18, "B_INDEX_TO_DATE", false, "WITH FILLFACTOR = 75", false},
    {19, "B_CLUSTER_ROWID", true, "0", false},
    {20, "B_CLUSTER_SHAPE", true, "1", false},
    {21, "B_CLUSTER_RASTER", true, "0", false},
    {22, "B_CLUSTER_USER", true, "0", false},
    {23, "B_CLUSTER_XML", true, "0", false},
    {24, "B_CLUSTER_TO_DATE", true, "0", false},
    {25, "B_OUT_OF_ROW", true, "0", false},
    {26, "B_MS_SPINDEX", false, "", true},
    {27, "B_PARTITION_RASTER", false, "", false},
    {28, "B_PARTITION_ROWID", false, "", false},
    {29, "B_PARTITION_SHAPE", false, "", false},
    {30, "B_PARTITION_TO_DATE", false, "", false},
    {31, "B_PARTITION_USER", false, "", false},
    {32, "B_PARTITION_XML", false, "", false},
    {33, "A_STORAGE", false, "", false},
    {34, "A_INDEX_SHAPE", false, "WITH FILLFACTOR = 75", false},
    {35, "A_INDEX_USER", false, "WITH FILLFACTOR = 75", false},
    {36, "A_INDEX_ROWID", false, "WITH FILLFACTOR = 75", false},
    {37, "A_INDEX_RASTER", false, "WITH FILLFACTOR = 75", false},
    {38, "A_INDEX_XML", false, "WITH FILLFACTOR = 75", false},
    {39, "A_INDEX_STATEID", false, "WITH FILLFACTOR = 75", false},
    {40, "A_MS_SPINDEX", false, "", true},
    {41, "A_CLUSTER_ROWID", true, "0", false},
    {42, "A_CLUSTER_SHAPE", true, "1", false},
    {43, "A_CLUSTER_RASTER", true, "0", false},
    {44, "A_CLUSTER_USER", true, "0", false},
    {45, "A_CLUSTER_STATEID", true, "0", false},
    {46, "A_CLUSTER_XML", true, "0", false},
    {47, "A_OUT_OF_ROW", true, "0", false},
    {48, "A_PARTITION_RASTER", false, "", false},
    {49, "A_PARTITION_ROWID", false, "", false},
    {50, "A_PARTITION_SHAPE", false, "", false},
    {51, "A_PARTITION_STATEID", false, "", false},
    {52, "A_PARTITION_USER", false, "", false},
    {53, "A_PARTITION_XML", false, "", false},
    {54, "D_CLUSTER_DELETED_AT", true, "0", false},
    {55, "D_CLUSTER_ALL", true, "1", false},
    {56, "D_STORAGE", false, "", false},
    {57, "D_INDEX_1", false, "", true},
    {58, "D_INDEX_2", false, "", true},
    {59, "D_INDEX_DELETED_AT", false, "WITH FILLFACTOR = 75", false},
    {60, "D_INDEX_ALL", false, "WITH FILLFACTOR = 75", false},
    {61, "DISABLE_SCHEMA_LOCK", true, "0", false},
    {62, "D_PARTITION_DELETED_AT", false, "", false},
    {63, "I_STORAGE", false, "", false},
    {64, "ISOLATION_LEVEL", false, "", false},
    {65, "GEOMETRY_STORAGE", false, "GEOMETRY", false},
    {66, "SPATIALQUERY_HINT", false, "", false},
    {67, "GEOMTAB_OUT_OF_ROW", true, "0", false},
    {68, "GEOMTAB_PK", false, "WITH FILLFACTOR = 75", false},
    {69, "GEOMTAB_STORAGE", false, "", false},
    {70, "LD_STORAGE", false, "", false},
    {71, "LD_INDEX_1", false, "", true},
    {72, "LD_INDEX_2", false, "", true},
    {73, "LD_INDEX_ALL", false, "WITH FILLFACTOR = 75", false},
    {74, "LF_STORAGE", false, "", false},
    {75, "LF_INDEX_ID", false, "WITH FILLFACTOR = 75", false},
    {76, "LF_INDEX_NAME", false, "WITH FILLFACTOR = 75", false},
    {77, "SESSION_STORAGE", false, "", false},
    {78, "SESSION_INDEX", false, "WITH FILLFACTOR = 75", false},
    {79, "LF_CLUSTER_ID", true, "0", false},
    {80, "LF_CLUSTER_NAME", true, "0", false},
    {81, "SESSION_TEMP_TABLE", true, "1", false},
    {82, "RAS_STORAGE", false, "", false},
    {83, "RAS_INDEX_1", false, "", true},
    {84, "RAS_INDEX_ID", false, "WITH FILLFACTOR = 75", false},
    {85, "BND_STORAGE", false, "", false},
    {86, "BND_INDEX_1", false, "", true},
    {87, "BND_INDEX_2", false, "", true},
    {88, "BND_INDEX_ID", false, "WITH FILLFACTOR = 75", false},
    {89, "BND_INDEX_COMPOSITE", false, "WITH FILLFACTOR = 75", false},
    {90, "BND_CLUSTER_ID", true, "0", false},
    {91, "BND_CLUSTER_COMPOSITE", true, "0", false},
    {92, "BND_PARTITION_ID", false, "", false},
    {93, "BND_PARTITION_COMPOSITE", false, "", false},
    {94, "AUX_STORAGE", false, "", false},
    {95, "AUX_INDEX_1", false, "", true},
    {96, "AUX_INDEX_COMPOSITE", false, "WITH FILLFACTOR = 75", false},
    {97, "AUX_CLUSTER_COMPOSITE", true, "1", false},
    {98, "BLK_STORAGE", false, "", false},
    {99, "BLK_INDEX_1", false, "", true},
    {100, "BLK_INDEX_COMPOSITE", false, "WITH FILLFACTOR = 75", false},
    {101, "BLK_CLUSTER_COMPOSITE", true, "1", false},
    {102, "BLK_OUT_OF_ROW", true, "0", false},
    {103, "RASTER_STORAGE", false, "BINARY", false},
    {104, "XML_DOC_STORAGE", false, "", false},
    {105, "XML_DOC_INDEX", false, "WITH FILLFACTOR = 75", false},
    {106, "XML_DOC_OUT_OF_ROW", true, "0", false},
    {107, "XML_DOC_UNCOMPRESSED_TYPE", false, "BINARY", false},
    {108, "XML_IDX_STORAGE", false, "", false},
    {109, "XML_IDX_INDEX_PK", false, "WITH FILLFACTOR = 75", false},
    {110, "XML_IDX_INDEX_ID", false, "WITH FILLFACTOR = 75", false},
    {111, "XML_IDX_INDEX_TAG", false, "WITH FILLFACTOR = 75", false},
    {112, "XML_IDX_INDEX_DOUBLE", false, "WITH FILLFACTOR = 75", false},
    {113, "XML_IDX_INDEX_STRING", false, "WITH FILLFACTOR = 75", false},
    {114, "XML_IDX_FULLTEXT_CAT", false, "VYR_DEFAULT_CAT", false},
    {115, "XML_IDX_FULLTEXT_LANGUAGE", false, "", false},
    {116, "XML_IDX_FULLTEXT_UPDATE_METHOD", false, "CHANGE_TRACKING BACKGROUND", false},
    {117, "XML_IDX_OUT_OF_ROW", true, "0", false},
    {118, "XML_IDX_CLUSTER_PK", true, "1", false},
    {119, "XML_IDX_CLUSTER_ID", true, "0", false},
    {120, "XML_IDX_CLUSTER_TAG", true, "0", false},
    {121, "XML_IDX_CLUSTER_DOUBLE", true, "0", false},
    {122, "XML_IDX_CLUSTER_STRING", true, "0", false},
    {123, "XML_IDX_FULLTEXT_TIMESTAMP", true, "1", false},
    {124, "XML_COLUMN_STORAGE", false, "DB_XML", false},
    {125, "XML_COLUMN_SCHEMA", false, "", false},
    {126, "XML_COLUMN_TYPE", false, "CONTENT", false},
    {127, "XML_COLUMN_PRIMARY_IDX", true, "1", false},
    {128, "XML_COLUMN_PATH_IDX", true, "1", false},
    {129, "XML_COLUMN_PROPERTY_IDX", true, "0", false},
    {130, "XML_COLUMN_VALUE_IDX", true, "1", false},
    {131, "COMMENT", false, "The network default configuration", false},
    {132, "UI_TEXT", false, "", false},
    {133, "UI_NETWORK_TEXT", false, "The base system initialization parameters for NETWORK_DEFAULTS", false},
    {134, "UI_TOPOLOGY_TEXT", false, "The topology default configuration", false},
    {135, "STATE_LINEAGES_TABLE", false, "", false},
    {136, "STATE_LINEAGES_INDEX", false, "WITH FILLFACTOR = 75", false},
    {137, "STATES_TABLE", false, "", false},
    {138, "STATES_INDEX", false, "WITH FILLFACTOR = 75", false},
    {139, "VERSIONS_TABLE", false, "", false},
    {140, "VERSIONS_INDEX", false, "WITH FILLFACTOR = 75", false},
    {141, "MVTABLES_MODIFIED_TABLE", false, "", false},
    {142, "MVTABLES_MODIFIED_INDEX", false, "WITH FILLFACTOR = 75", false},
    {143, "XML_INDEX_TAGS_TABLE", false, "", false},
    {144, "XML_INDEX_TAGS_INDEX", false, "WITH FILLFACTOR = 75", false},
    {145, "NUM_DEFAULT_CURSORS", true, "-1", false},
    {146, "CROSS_DB_QUERY_FILTER", true, "0", false},
    {147, "PERMISSION_CACHE_THRESHOLD", true, "250", false},
    {148, "GEOM_SRID_CHECK", true, "1", false},
    {149, "LF_STORE", false, "", true},
    {150, "F_STORE", false, "", true},
    {151, "F_IX1_STORE", false, "", true},
    {152, "F_IX1_FILL", false, "", true},
    {153, "P_STORE", false, "", true},
    {154, "F_INDEX_1", false, "", true},
    {155, "F_TEXT_IN_ROW", true, "0", true},
    {156, "S_INDEX_1", false, "", true},
    {157, "S_INDEX_2", false, "", true},
    {158, "S_STORE", false, "", true},
    {159, "S_IX1_STORE", false, "", true},
    {160, "S_IX1_FILL", false, "", true},
    {161, "S_IX2_STORE", false, "", true},
    {162, "S_IX2_FILL", false, "", true},
    {163, "LD_STORE", false, "", true},
    {164, "LD_IX1_STORE", false, "", true},
    {165, "LD_IX1_FILL", false, "", true},
    {166, "LD_IX2_STORE", false, "", true},
    {167, "LD_IX2_FILL", false, "", true},
    {168, "A_IX_CLUSTER", true, "0", true},
    {169, "A_STORE", false, "", true},
    {170, "A_IX_STORE", false, "", true},
    {171, "A_IX_FILL", false, "", true},
    {172, "A_INDEX_1", false, "", true},
    {173, "A_INDEX_2", false, "", true},
    {174, "A_IX1_CLUSTER", true, "0", true},
    {175, "A_IX2_CLUSTER", true, "0", true},
    {176, "A_TEXT_IN_ROW", true, "0", true},
    {177, "B_INDEX_1", false, "", true},
    {178, "B_IX1_CLUSTER", true, "0", true},
    {179, "B_TEXT_IN_ROW", true, "0", true},
    {180, "F_IX1_CLUSTER", true, "0", true},
    {181, "S_IX1_CLUSTER", true, "0", true},
    {182, "S_IX2_CLUSTER", true, "0", true},
    {183, "D_IX1_CLUSTER", true, "0", true},
    {184, "D_IX2_CLUSTER", true, "0", true},
    {185, "LD_IX1_CLUSTER", true, "0", true},
    {186, "LD_IX2_CLUSTER", true, "0", true},
    {187, "RAS_IX1_CLUSTER", true, "0", true},
    {188, "RAS_CLUSTER_ID", true, "1", false},
    {189, "BND_IX1_CLUSTER", true, "0", true},
    {190, "BND_IX2_CLUSTER", true, "0", true},
    {191, "AUX_IX1_CLUSTER", true, "0", true},
    {192, "BLK_TEXT_IN_ROW", true, "0", true},
    {193, "XML_TAGS_TABLE", false, "", true},
    {194, "XML_TAGS_PK_INDEX", false, "", true},
    {195, "XML_TAGS_UK_INDEX", false, "", true},
    {196, "XML_IDX_TEXT_IN_ROW", true, "0", true},
    {197, "XML_DOC_TEXT_IN_ROW", true, "0", true},
    {198, "UNICODE_STRING", false, "TRUE", false},
    {199, "COLLATION_NAME", false, "", false},
    {200, "UI_TERRAIN_TEXT", false, "The terrains default configuration", false},
};

// A keyword longer than this is never given the archive suffix.
constexpr size_t kArchiveSuffixLimit = 24;
// Longest column name, in UTF-16 units, that db_dbtune_get_extra_index_column will add: 31 passes,
// 32 is refused.
constexpr size_t kExtraColumnNameLimit = 31;
// Lowest server version level at which GEOMETRY and GEOGRAPHY are accepted as shape storage; below
// it they are replaced by VYRBINARY.
constexpr int32_t kNativeGeometryLevel = 4;

// Works on its own copy, so the caller's text is unchanged. Only ASCII letters are folded, which
// is enough for comparing with the storage names.
std::u16string upper(std::u16string s) {
  for (char16_t& c : s) c = vyr::core::ascii_upper(c);
  return s;
}

// Parameters whose value came from a row, of the keyword or of its default keyword:
// the clustering rules change only what no row set.
using SetByRow = std::set<int32_t>;

// Changes a numeric parameter's default unless a row supplied its value. Example: a row sets
// S_CLUSTER_SP_FID to 1 and none sets S_CLUSTER_ALL, so the latter's built-in 1 becomes 0. If a
// row had set S_CLUSTER_ALL, it would keep that value. The target must be a valid id, because
// index[] is read without a range check.
void set_default_int(DB_DBTUNE_KEYWORD* k, const SetByRow& rows, int32_t target, int32_t value) {
  if (rows.count(target)) return;
  DbtuneEntry* e = &k->entries[k->index[target]];
  // Clearing own_set and setting default_set marks the number as a default and not as the
  // keyword's own value.
  e->own_set = 0;
  e->default_number = value;
  e->default_set = 1;
}

// Only the exact value 1 counts as switched on; 0, -1 or 2 do not trigger a clustering rule.
bool any_is_one(const DB_DBTUNE_KEYWORD* k, std::initializer_list<int32_t> ids) {
  for (int32_t id : ids)
    if (vyr::common::db_dbtune_param_get_int(k, id) == 1) return true;
  return false;
}

// Drops both the keyword's own text and the default text of each listed parameter, so a value that
// came from a row is removed too. Unlike set_default_int, it does not look at the set of
// parameters set by rows. The ids must be those of text parameters.
void empty_texts(DB_DBTUNE_KEYWORD* k, const std::vector<int32_t>& ids) {
  for (int32_t id : ids) {
    DbtuneEntry* e = &k->entries[k->index[id]];
    std::free(e->own_text);
    std::free(e->default_text);
    // The pointers are cleared along with the flags because the buffers were just freed; a stale
    // pointer would be freed again when the entry is next replaced or emptied.
    e->own_text = e->default_text = nullptr;
    e->own_set = e->default_set = 0;
  }
}

// Both ends are included: ids_between(13, 18) gives the six ids 13 to 18. A first above last gives
// an empty list.
std::vector<int32_t> ids_between(int32_t first, int32_t last) {
  std::vector<int32_t> ids;
  for (int32_t id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

// Applies the server-dependent corrections to a record that has just been filled. Shape storage is
// settled first, then clustering, then the Azure emptying. A non-zero return means the version
// query or an allocation failed, and the clustering and Azure steps have not run.
int adjust_defaults_family(DB_INSTANCE* inst, DB_DBTUNE_KEYWORD* k, const SetByRow& rows) {
  // The shape storage SQL Server can take on this server.
  int32_t level = 0;
  // Asked before anything is altered, so a failed query leaves the record as the reader filled it.
  int rc = db_get_server_version_level(inst, &level);
  if (rc != 0) return rc;
  // Folded to upper case so that a row holding "geometry" or "Geometry" is recognised.
  const std::u16string storage = upper(vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kGEOMETRY_STORAGE)));
  // VYRBINARY and OGCWKB are accepted at every level, the two native types only from level 4. At
  // level 3 the built-in GEOMETRY is therefore not usable and becomes VYRBINARY, as does an
  // unknown or empty storage name.
  const bool usable = storage == u"VYRBINARY" || storage == u"OGCWKB" ||
                      (level >= kNativeGeometryLevel && (storage == u"GEOMETRY" || storage == u"GEOGRAPHY"));
  if (!usable) {
    DbtuneEntry* e = &k->entries[k->index[kGEOMETRY_STORAGE]];
    // The old text is freed before the pointer is overwritten, since the entry owns it. The
    // replacement is made even when a row set the value, because the server could not honour it.
    std::free(e->own_text);
    e->own_text = vyr::core::wdup(u"VYRBINARY");
    // On failure own_text is already null, not dangling, so the record can still be released.
    if (!e->own_text) return QO_OUT_OF_MEMORY;
    e->own_set = 1;
  }
  // A table has one clustered index.
  if (vyr::common::db_dbtune_param_get_int(k, kS_CLUSTER_SP_FID) == 1) set_default_int(k, rows, kS_CLUSTER_ALL, 0);
  // Any one of these other clustered indexes takes the place from the shape index, whose built-in
  // value is 1. With B_CLUSTER_USER at 1 and no row for B_CLUSTER_SHAPE, the shape index drops to
  // 0.
  if (any_is_one(k, {kB_CLUSTER_ROWID, kB_CLUSTER_USER, kB_CLUSTER_RASTER, kB_CLUSTER_XML, kB_CLUSTER_TO_DATE}))
    set_default_int(k, rows, kB_CLUSTER_SHAPE, 0);
  if (any_is_one(k, {kA_CLUSTER_ROWID, kA_CLUSTER_USER, kA_CLUSTER_STATEID, kA_CLUSTER_XML, kA_CLUSTER_RASTER}))
    set_default_int(k, rows, kA_CLUSTER_SHAPE, 0);
  // Same rule for the D parameters: clustering on DELETED_AT turns off D_CLUSTER_ALL, which is
  // built in as 1.
  if (vyr::common::db_dbtune_param_get_int(k, kD_CLUSTER_DELETED_AT) == 1) set_default_int(k, rows, kD_CLUSTER_ALL, 0);
  if (any_is_one(k, {kXML_IDX_CLUSTER_ID, kXML_IDX_CLUSTER_TAG, kXML_IDX_CLUSTER_DOUBLE, kXML_IDX_CLUSTER_STRING}))
    set_default_int(k, rows, kXML_IDX_CLUSTER_PK, 0);
  if (vyr::common::db_dbtune_param_get_int(k, kBND_CLUSTER_COMPOSITE) == 1) set_default_int(k, rows, kBND_CLUSTER_ID, 0);
  if (inst->azure) {
    // Azure SQL Database takes no file groups or storage options.
    std::vector<int32_t> ids = ids_between(0, 3);
    // These are positions in kParamRows: S_STORAGE, S_INDEX_SP_FID, S_INDEX_ALL, B_STORAGE,
    // A_STORAGE, D_STORAGE, D_INDEX_DELETED_AT, D_INDEX_ALL, I_STORAGE, GEOMTAB_PK and
    // GEOMTAB_STORAGE. The ranges around them add the F, B and A index texts and the state and
    // version tables with their indexes. Numeric cluster switches are left out, so the clustering
    // decisions above still hold on Azure.
    for (int32_t id : {6, 9, 10, 12, 33, 56, 59, 60, 63, 68, 69}) ids.push_back(id);
    for (int32_t id : ids_between(13, 18)) ids.push_back(id);
    for (int32_t id : ids_between(34, 39)) ids.push_back(id);
    for (int32_t id : ids_between(135, 142)) ids.push_back(id);
    empty_texts(k, ids);
  }
  return 0;
}

// The LOGFILE_DEFAULTS counterpart of adjust_defaults_family. It needs no server version and
// allocates no replacement text, so it has no failure to report.
void adjust_logfile_family(DB_INSTANCE* inst, DB_DBTUNE_KEYWORD* k, const SetByRow& rows) {
  if (vyr::common::db_dbtune_param_get_int(k, kLF_CLUSTER_NAME) == 1) set_default_int(k, rows, kLF_CLUSTER_ID, 0);
  // LD_STORAGE, LD_INDEX_ALL, LF_INDEX_ID, LF_INDEX_NAME, SESSION_STORAGE, SESSION_INDEX
  if (inst->azure) empty_texts(k, {70, 73, 75, 76, 77, 78});
}

}  // namespace

// The array has kDbtuneParamCount elements in id order. The pointer stays valid until the program
// ends, and the caller must not free it.
const DbtuneParamDef* db_dbtune_param_table() {
  // A function-local static is built on the first call, once even when threads race to it, and is
  // not changed afterwards, so data() does not move.
  static const std::vector<DbtuneParamDef> table = [] {
    std::vector<DbtuneParamDef> t;
    for (const ParamRow& r : kParamRows) t.push_back({r.id, r.name, r.numeric, r.fallback});
    return t;
  }();
  return table.data();
}

// The range test comes first so that an id outside 0 to 200 gives false instead of reading past
// the array.
bool db_dbtune_param_obsolete(int32_t id) { return id >= 0 && id < kDbtuneParamCount && kParamRows[id].obsolete; }

// Chooses between two shared lookups by the normalised keyword name. The null test must stay ahead
// of that normalisation, which reads the keyword.
int db_dbtune_get_raster_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out) {
  if (!keyword) return QO_INVALID_POINTER;
  // DEFAULTS is always there: without rows of its own the built-in values apply.
  if (vyr::common::db_dbtune_keyword_name(keyword) == u"DEFAULTS")
    return vyr::common::db_dbtune_get_keyword(inst, 0, keyword, out);
  return vyr::common::db_dbtune_get_defaults_keyword(inst, keyword, out);
}

// Fills the record through the shared reader, then picks the adjustments by the default keyword
// and not by the keyword asked for. Every default keyword other than LOGFILE_DEFAULTS takes the
// DEFAULTS branch. An error from the reader returns before any adjustment.
int db_dbtune_read_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword,
                           const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out) {
  if (!inst || !out || !default_keyword) return QO_INVALID_POINTER;
  // The table name has to be part of the statement text because SQL parameters cannot stand for
  // identifiers; the keywords themselves are bound through the question marks.
  const std::u16string table = db_make_systab_name(inst, u"VYR_dbtune");
  const vyr::cli::DbtuneReadSql sql{
      u"SELECT COUNT(*) FROM " + table + u" WHERE keyword = ?",
      u"SELECT keyword, parameter_name, config_string FROM " + table +
          u" where keyword = ? OR keyword = ? ORDER BY parameter_name"};
  // Filled during the read and used straight after it. Without it the clustering rules could not
  // tell a built-in 1 from a 1 that an administrator stored.
  SetByRow set_by_row;
  if (int rc = vyr::cli::dbtune_read_keyword(inst, db_primary_calls(), db_dbtune_facts(), sql, object_flags, keyword,
                                             default_keyword, out, &set_by_row))
    return rc;
  if (vyr::common::db_dbtune_keyword_name(default_keyword) == u"LOGFILE_DEFAULTS") {
    adjust_logfile_family(inst, out, set_by_row);
    return 0;
  }
  // With own_rows at zero the record is returned as read, so not even the shape storage is checked
  // against the server's level.
  return out->own_rows ? adjust_defaults_family(inst, out, set_by_row) : 0;
}

// Uses one query with no count beforehand and fills the caller's record directly. Since no
// adjustment follows, the shape storage may name a type this server's level does not support.
int db_dbtune_read_open_defaults(DB_INSTANCE* inst, DB_DBTUNE_KEYWORD* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  // Reset before the query so that a failed prepare or execute leaves an empty name and no row
  // count from earlier use of the record.
  out->name[0] = 0;
  out->own_rows = 0;
  // The keyword is the engine's own constant: the text binds nothing.
  vyr::odbc::CliCursor rows;
  int rc = db_cursor_prepare(rows, inst,
                             u"SELECT keyword, parameter_name, config_string FROM " +
                                 db_make_systab_name(inst, u"VYR_dbtune") +
                                 u" where keyword = 'DEFAULTS' ORDER BY parameter_name");
  if (rc == 0) rc = rows.execute();
  // QO_NO_MORE_ROWS means DEFAULTS has no rows, which is not an error here; the code is passed on
  // to the row reader so that it knows there is nothing to fetch.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  // The reader requires the set, but its content is dropped here because no clustering rule runs.
  SetByRow set_by_row;
  return vyr::cli::dbtune_read_keyword_rows(db_primary_calls(), db_dbtune_facts(), rows, rc, u"DEFAULTS", u"DEFAULTS",
                                            out, &set_by_row);
}

// Decides in the order cheapest first: empty parameter, column already indexed, name too long, and
// only then a probe of the database. A return of 0 therefore does not mean a column was added; the
// caller has to look at the output text.
int db_dbtune_get_extra_index_column(DB_INSTANCE* inst, const DB_DBTUNE_KEYWORD* k, int32_t id,
                                     std::u16string_view table, const std::u16string* column_lists,
                                     int32_t list_count, std::u16string* out) {
  // Cleared first, so every early return, including the errors, leaves an empty text that can be
  // appended harmlessly.
  out->clear();
  const std::u16string column = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, id));
  if (column.empty()) return 0;
  for (int32_t i = 0; i < list_count; ++i) {
    const std::u16string& list = column_lists[i];
    size_t start = 0;
    // Splits the list at commas. For "A, B" (size 4) the first part is "A" and start becomes 2;
    // the second is " B", trimmed to "B", and start becomes 5, which ends the loop. With <= an
    // empty list or a trailing comma yields one empty part, which cannot be the column since that
    // is known not to be empty.
    while (start <= list.size()) {
      size_t end = list.find(u',', start);
      if (end == std::u16string::npos) end = list.size();
      std::u16string part = list.substr(start, end - start);
      while (!part.empty() && part.front() == u' ') part.erase(0, 1);
      while (!part.empty() && part.back() == u' ') part.pop_back();
      // A column may appear only once in an index key, so a match in any of the lists ends the
      // search with nothing to add.
      if (db_compare_names(inst, part.c_str(), column.c_str()) == 0) return 0;
      start = end + 1;
    }
  }
  // Tested after the lists, so an overlong name that the index already holds is still accepted as
  // nothing to add.
  if (column.size() > kExtraColumnNameLimit) return QO_UNKNOWN_DBTUNE_PARAMETER;
  // The column must be in the table, or the table not made yet.
  int rc = db_probe_column(inst, u"[" + column + u"]", table);
  // A column the table lacks is skipped quietly, so one keyword can serve tables with different
  // columns.
  if (rc == QO_COLUMN_NOEXIST) return 0;
  // A missing table is let through because the index text may be built before the table is
  // created; the column is then added unverified. Other probe errors go back to the caller.
  if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  *out = u"," + column;
  return 0;
}

namespace {

// The tokens of a clause: words (letters, digits, '_', '#', '$', '@'), bracketed names
// (no ']' inside), numbers and the marks "=,()"; an empty list for anything else.
bool clause_tokens(std::u16string_view text, std::vector<std::u16string>* out) {
  // ASCII only, and without '.', '-', quotes or ';'. So "a.b" or "-1" outside brackets makes the
  // whole text invalid.
  auto word_char = [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'#' || c == u'$' || c == u'@';
  };
  // Each branch moves i past what it consumed, so the scan ends. Tokens found before a bad
  // character stay in the output, which means the caller must go by the return value and not by
  // the list. "WITH FILLFACTOR = 75" gives four tokens: WITH, FILLFACTOR, = and 75.
  for (size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      ++i;
    } else if (c == u'=' || c == u',' || c == u'(' || c == u')') {
      out->push_back(std::u16string(1, c));
      ++i;
    } else if (c == u'[') {
      // The name ends at the first ']'. An unclosed bracket or an empty "[]" is refused, and in
      // "[a]]b]" the second ']' starts no token, so that text is refused as well.
      const size_t end = text.find(u']', i + 1);
      if (end == std::u16string_view::npos || end == i + 1) return false;
      // The brackets stay in the token, so [WITH] or [ON] is read as a name and does not match the
      // keyword in same_word.
      out->push_back(std::u16string(text.substr(i, end - i + 1)));
      i = end + 1;
    } else if (word_char(c)) {
      size_t end = i;
      while (end < text.size() && word_char(text[end])) ++end;
      out->push_back(std::u16string(text.substr(i, end - i)));
      i = end;
    } else {
      return false;
    }
  }
  return true;
}

// Whatever is not one of the four marks is a word here: a plain word, a number or a bracketed
// name.
bool is_word(const std::u16string& t) { return !t.empty() && t != u"=" && t != u"," && t != u"(" && t != u")"; }
// Compares without regard to ASCII case by raising only the token. The second argument must
// therefore already be in upper case, or it will not match.
bool same_word(const std::u16string& t, const char* w) {
  if (t.size() != std::strlen(w)) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    char16_t c = t[i];
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    if (c != char16_t(w[i])) return false;
  }
  return true;
}

// Recursive-descent parser over the token list. It refers to the caller's vector, which must
// outlive it. A method that returns false may already have moved the position, and nothing steps
// back, so the first failure has to end the parse.
struct ClauseReader {
  const std::vector<std::u16string>& t;
  size_t at = 0;
  bool more() const { return at < t.size(); }
  // Consumes the next token only when it equals the mark, which lets callers use it both for
  // required marks and to test for optional ones.
  bool take(const char* mark) {
    if (more() && t[at] == vyr::core::widen(mark)) return ++at, true;
    return false;
  }
  bool name() {
    if (!more() || !is_word(t[at])) return false;
    ++at;
    return true;
  }
  // <option> = <value>: a word or number, or a word with a parenthesised list of words.
  bool option() {
    // The "=" is what separates an option from ordinary SQL words: "DROP TABLE x" fails here
    // because TABLE follows DROP.
    if (!name() || !take("=")) return false;
    if (!name()) return false;
    // The list needs at least one word and a closing mark, so "A = B (C, D)" passes while "A = B
    // ()" and "A = B (C" fail.
    if (take("(")) {
      do {
        if (!name()) return false;
      } while (take(","));
      return take(")");
    }
    return true;
  }
  // A comma commits to another option, so a trailing comma as in "FILLFACTOR = 75," is refused.
  bool options() {
    do {
      if (!option()) return false;
    } while (take(","));
    return true;
  }
  // Reads one clause, chosen by its first word. A clause needs no separator after it: in "WITH
  // FILLFACTOR = 75 ON [PRIMARY]" the options stop at ON because no comma comes before it, and the
  // next call reads ON [PRIMARY].
  bool clause() {
    if (!more()) return false;
    if (same_word(t[at], "WITH")) {
      ++at;
      if (take("(")) return options() && take(")");
      return options();
    }
    if (same_word(t[at], "ON") || same_word(t[at], "TEXTIMAGE_ON") || same_word(t[at], "FILESTREAM_ON")) {
      ++at;
      if (!name()) return false;
      // The parenthesised form names a single column, as a partition scheme takes, so "ON ps(a,
      // b)" is refused.
      if (take("(")) return name() && take(")");
      return true;
    }
    // With no leading keyword the text must be a bare option, such as "FILLFACTOR = 75".
    return option();
  }
};

}  // namespace

// Checks form only: it does not verify that an option, file group or scheme exists, which is left
// to the server when the statement runs.
int db_dbtune_check_clause(std::u16string_view text) {
  std::vector<std::u16string> tokens;
  if (!clause_tokens(text, &tokens)) return QO_INVALID_PARAM_VALUE;
  // A successful clause consumes at least one token, so the loop below ends; text left over after
  // a valid clause is parsed as another clause and not ignored.
  ClauseReader r{tokens};
  while (r.more())
    if (!r.clause()) return QO_INVALID_PARAM_VALUE;
  return 0;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// The names come from the fixed parameter facts, so no connection is needed and the instance
// argument is unused.
int DB_dbtune_get_parameters(DB_INSTANCE*, VYRWCHAR*** names, int32_t* count) {
  return vyr::cli::dbtune_parameter_names(db_dbtune_facts(), names, count);
}

// Deletes through the VYR_dbtune_def_delete procedure, for one parameter or with none given.
// Keyword and parameter names are normalised as in the reads, so both sides agree on the spelling.
// Success means that at least one row went.
int DB_dbtune_delete_data(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter) {
  if (!inst) return QO_INVALID_POINTER;
  if (!keyword || !keyword[0]) return QO_INVALID_PARAM_VALUE;
  vyr::odbc::CliCursor call;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, DBTUNE_NAME_LEN}, {DB_CT_NSTRING, DBTUNE_NAME_LEN}};
  // On a connection of its own, committed as the cursor goes, not left open on the primary.
  int rc = inst->primary ? call.prepareWithParams(inst, nullptr,
                                                  u"{ call " + db_make_systab_name(inst, u"VYR_dbtune_def_delete") +
                                                      u" (?, ?) }",
                                                  params, vyr::common::CursorRole::kOwnTransaction)
                         : QO_DB_CONNECTION_LOST;
  // A missing primary connection and a failed prepare both end here and share the log line; errors
  // from executing the call return without it.
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_dbtune_delete_data error\n");
    return rc;
  }
  db_cursor_set_text(call, 1, vyr::common::db_dbtune_keyword_name(keyword));
  // A null or empty parameter is sent as SQL NULL and not as an empty string, which keeps "no
  // parameter named" distinct from a name.
  if (parameter && parameter[0])
    db_cursor_set_text(call, 2, vyr::common::db_dbtune_keyword_name(parameter));
  else
    db_cursor_set_null(call, 2);
  int64_t deleted = 0;
  rc = db_cursor_execute(call, &deleted);
  // QO_NO_MORE_ROWS is let through because a procedure call need not return rows; the count
  // decides the outcome below.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  return deleted > 0 ? 0 : QO_NO_ROWS_DELETED;
}

// The server's requests pass no_templates 1 and write their rows alone; a file load
// passes 0 and also completes the built-in keywords (all of them for an empty list).
int DB_dbtune_insert(DB_INSTANCE* inst, DBTUNE_KEYWORD_INFO** records, int32_t count, int32_t no_templates,
                     DBTUNE_ERROR_INFO* error) {
  // A null record list is allowed when count is 0, since a file load may pass an empty list to get
  // the built-in keywords.
  if (!inst || (count > 0 && !records)) return QO_INVALID_POINTER;
  int rc = vyr::cli::dbtune_insert(inst, db_primary_calls(), db_dbtune_facts(),
                                   u"{ call " + db_make_systab_name(inst, u"VYR_dbtune_def_insert") + u" (?, ?, ?) }",
                                   u"{ call " + db_make_systab_name(inst, u"VYR_dbtune_def_update") + u" (?, ?, ?) }",
                                   records, count, no_templates, error);
  // The commit is reached only when the whole insert succeeded; otherwise the insert's own error
  // is returned. A failed commit is reported as this call's result.
  return rc != 0 ? rc : db_trans_commit_or_restart(inst);
}

}  // extern "C"
