// DBTUNE on Oracle: the parameter table, a keyword read into the engine's keyword record
// (the caches are common), the Oracle Spatial parameters of a keyword, the special
// keywords the table must hold and the readers of the system tables' storage and of
// the compress rollback segment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/dbtune_records.h"

namespace vyr::ora {

constexpr int32_t kDbtuneParamCount = 199;

// Every parameter by its number, the one place code takes the numbers from.
enum OraDbtuneParam : int32_t {
  kF_STORAGE = 0, kF_INDEX_AREA = 1, kF_INDEX_LEN = 2, kF_INDEX_FID = 3, kF_TBLSP = 4, kS_STORAGE = 5,
  kS_INDEX_ALL = 6, kS_INDEX_SP_FID = 7, kB_STORAGE = 8, kB_INDEX_ROWID = 9, kB_INDEX_SHAPE = 10,
  kB_INDEX_USER = 11, kB_INDEX_XML = 12, kB_INDEX_RASTER = 13, kB_INDEX_TO_DATE = 14, kA_STORAGE = 15,
  kA_INDEX_ROWID = 16, kA_INDEX_SHAPE = 17, kA_INDEX_STATEID = 18, kA_INDEX_USER = 19, kA_INDEX_XML = 20,
  kA_INDEX_RASTER = 21, kD_STORAGE = 22, kD_INDEX_STATE_ROWID = 23, kD_INDEX_DELETED_AT = 24,
  kGEOMETRY_STORAGE = 25, kATTRIBUTE_BINARY = 26, kST_GEOM_LOB_STORAGE = 27, kST_INDEX_PARTITION_LOCAL = 28,
  kSDO_INDEX_SHAPE = 29, kSDO_A_INDEX_SHAPE = 30, kSDO_TESSELLATION = 31, kSDO_DIM_X_LOWER = 32,
  kSDO_DIM_X_UPPER = 33, kSDO_DIM_Y_LOWER = 34, kSDO_DIM_Y_UPPER = 35, kSDO_DIM_TOLERANCE = 36,
  kSDO_DIMNAME_1 = 37, kSDO_LB_1 = 38, kSDO_UB_1 = 39, kSDO_TOLERANCE_1 = 40, kSDO_DIMNAME_2 = 41,
  kSDO_LB_2 = 42, kSDO_UB_2 = 43, kSDO_TOLERANCE_2 = 44, kSDO_DIMNAME_3 = 45, kSDO_LB_3 = 46, kSDO_UB_3 = 47,
  kSDO_TOLERANCE_3 = 48, kSDO_DIMNAME_4 = 49, kSDO_LB_4 = 50, kSDO_UB_4 = 51, kSDO_TOLERANCE_4 = 52,
  kSDO_ORDCNT = 53, kSDO_SRID = 54, kSDO_INDEX = 55, kSDO_LEVEL = 56, kSDO_VYRGRID_LEVEL1 = 57,
  kSDO_VYRGRID_LEVEL2 = 58, kSDO_VYRGRID_LEVEL3 = 59, kSDO_NUMTILES = 60, kSDO_MAXLEVEL = 61,
  kSDO_COMMIT_INTERVAL = 62, kQO_ANNOCAD_LOB_STORAGE = 63, kSDO_ELEM_INFO_VARRAY_STORAGE = 64,
  kSDO_ORDINATES_VARRAY_STORAGE = 65, kSDO_TABLESPACE = 66, kSDO_INITIAL = 67, kSDO_NEXT = 68,
  kSDO_MINEXTENTS = 69, kSDO_MAXEXTENTS = 70, kSDO_PCTINCREASE = 71, kSDO_BTREE_INITIAL = 72,
  kSDO_BTREE_NEXT = 73, kSDO_BTREE_PCTINCREASE = 74, kLF_TBLSP = 75, kLF_INIT = 76, kLF_NEXT = 77,
  kLF_MINX = 78, kLF_MAXX = 79, kLF_PCTI = 80, kLF_ITRANS = 81, kLF_MAXTRS = 82, kLF_PCTFRE = 83,
  kLF_PCTUSD = 84, kLF_INDEXES = 85, kLF_STORAGE = 86, kLD_TBLSP = 87, kLD_INIT = 88, kLD_NEXT = 89,
  kLD_MINX = 90, kLD_MAXX = 91, kLD_PCTI = 92, kLD_ITRANS = 93, kLD_MAXTRS = 94, kLD_PCTFRE = 95,
  kLD_PCTUSD = 96, kLD_IX1_INIT = 97, kLD_IX1_NEXT = 98, kLD_IX2_INIT = 99, kLD_IX2_NEXT = 100,
  kLD_STORAGE = 101, kLD_INDEX_DATA_ID = 102, kLD_INDEX_ROWID = 103, kSESSION_TEMP_TABLE = 104,
  kSESSION_STORAGE = 105, kSESSION_INDEX = 106, kCOMMENT = 107, kUI_TEXT = 108, kUI_NETWORK_TEXT = 109,
  kUI_TOPOLOGY_TEXT = 110, kRAS_STORAGE = 111, kRAS_INDEX_ID = 112, kBND_STORAGE = 113, kBND_INDEX_ID = 114,
  kBND_INDEX_COMPOSITE = 115, kAUX_STORAGE = 116, kAUX_INDEX_COMPOSITE = 117, kBLK_STORAGE = 118,
  kBLK_INDEX_COMPOSITE = 119, kRASTER_BINARY_TYPE = 120, kRASTER_STORAGE = 121, kRDT_STORAGE = 122,
  kRDT_INDEX_COMPOSITE = 123, kXML_DOC_INDEX = 124, kXML_DOC_STORAGE = 125, kXML_DOC_UNCOMPRESSED_TYPE = 126,
  kXML_DOC_MODE = 127, kXML_DOC_TEXT_TYPE = 128, kXML_DOC_LOB_STORAGE = 129, kXML_DOC_VAL_LOB_STORAGE = 130,
  kXML_IDX_STORAGE = 131, kXML_IDX_INDEX_PK = 132, kXML_IDX_INDEX_ID = 133, kXML_IDX_INDEX_TAG = 134,
  kXML_IDX_INDEX_DOUBLE = 135, kXML_IDX_INDEX_TEXT = 136, kXML_IDX_TEXT_UPDATE_METHOD = 137,
  kXML_IDX_TEXT_UPDATE_MEMORY = 138, kXML_IDX_TEXT_TAG_STORAGE = 139, kXML_INDEX_TAGS_TABLE = 140,
  kXML_INDEX_TAGS_INDEX = 141, kXML_COLUMN_STORAGE = 142, kXMLDB_INDEX_FULLTEXT = 143, kXMLDB_INDEX_TAG = 144,
  kCOMPRESS_ROLLBACK_SEGMENT = 145, kSTATE_LINEAGES_TABLE = 146, kSTATE_LINEAGES_INDEX = 147,
  kSTATES_TABLE = 148, kSTATES_INDEX = 149, kVERSIONS_TABLE = 150, kVERSIONS_INDEX = 151,
  kMVTABLES_MODIFIED_TABLE = 152, kMVTABLES_MODIFIED_INDEX = 153, kD_TBLSP = 154, kT_TBLSP = 155,
  kI_TBLSP = 156, kF_CLSTR = 157, kF_INIT = 158, kF_NEXT = 159, kF_MINX = 160, kF_MAXX = 161, kF_PCTI = 162,
  kF_ITRANS = 163, kF_MAXTRS = 164, kF_PCTFRE = 165, kF_PCTUSD = 166, kF_IX1_INIT = 167, kF_IX1_NEXT = 168,
  kF_IX1_PCTFRE = 169, kA_TBLSP = 170, kA_INIT = 171, kA_NEXT = 172, kA_MINX = 173, kA_MAXX = 174,
  kA_PCTI = 175, kA_ITRANS = 176, kA_MAXTRS = 177, kA_PCTFRE = 178, kA_PCTUSD = 179, kA_IX1_INIT = 180,
  kA_IX1_NEXT = 181, kS_TBLSP = 182, kS_INIT = 183, kS_NEXT = 184, kS_MINX = 185, kS_MAXX = 186, kS_PCTI = 187,
  kS_ITRANS = 188, kS_MAXTRS = 189, kS_PCTFRE = 190, kS_PCTUSD = 191, kS_IX1_INIT = 192, kS_IX1_NEXT = 193,
  kS_IX2_INIT = 194, kS_IX2_NEXT = 195, kUNICODE_STRING = 196, kXML_IDX_INDEX_STRING = 197,
  kUI_TERRAIN_TEXT = 198,
};

// The parameters by number (their defaults as text; numbers "-1", unset, or "0").
const DbtuneParamDef* db_dbtune_param_table();
bool db_dbtune_param_obsolete(int32_t id);
// A record with every parameter at its built-in default and the obsolete flags set.
int db_dbtune_keyword_init(DB_DBTUNE_KEYWORD* k);
// One value into a record, as the default or as the keyword's own value: a number is
// read from its first digit, '.' or '-' (a tolerance written ".005" is 0.005).
// QO_UNKNOWN_DBTUNE_PARAMETER for a name the table does not hold.
int db_dbtune_set_param(DB_DBTUNE_KEYWORD* k, bool is_defaults, const VYRWCHAR* name, const std::u16string& value);
using vyr::common::db_dbtune_keyword_found;

// The rows of a keyword and of its default keyword into the record (the common caches
// call this): the values upper-cased, and, when that read fails, read as they are. A
// history table (DB_DBTUNE_ARCHIVING_FLAG) reads the keyword's "_ARCHIVE" form when that
// has rows. A log-file keyword without rows of its own counts as found when
// LOGFILE_DEFAULTS has them.
int db_dbtune_read_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword,
                           const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out);

// A keyword's Oracle Spatial parameters as one record.
constexpr int32_t kSdoDimNameLen = 64;
constexpr int32_t kSdoIndexNameLen = 32;
constexpr int32_t kSdoIndexParamsLen = 8001;
struct DB_DBTUNE_SDO_DIM {
  VYRWCHAR name[kSdoDimNameLen];
  double lower;
  double upper;
  double tolerance;
};
struct DB_DBTUNE_SDO_PARAMS {
  DB_DBTUNE_SDO_DIM dims[4];
  int32_t ordinate_count;
  int32_t srid;
  VYRWCHAR index_name[kSdoIndexNameLen];
  int32_t level;
  int32_t grid_level[3];
  int32_t numtiles;
  int32_t maxlevel;
  int32_t commit_interval;
  VYRWCHAR index_shape[kSdoIndexParamsLen];    // of the feature column
  VYRWCHAR a_index_shape[kSdoIndexParamsLen];  // of the adds table's column; the former when empty
};
// QO_INVALID_PARAM_VALUE when either pointer is null.
int db_dbtune_get_sdo_params(const DB_DBTUNE_KEYWORD* k, DB_DBTUNE_SDO_PARAMS* out);

// The keywords the table must hold, with the parameters each must carry and the
// values of their own some of them have (null: the built-in default).
struct OraSpecialParam {
  int32_t id;
  const char* value;
};
struct OraSpecialKeyword {
  const char* name;
  std::vector<OraSpecialParam> params;
};
const std::vector<OraSpecialKeyword>& db_dbtune_special_keywords();
// The special keyword of that name (any case), or null.
const OraSpecialKeyword* db_dbtune_find_special(std::u16string_view name);

// The obsolete parameters a keyword sets itself, made the clauses of the current
// parameters that replaced them.
int db_dbtune_obsolete_apply(DB_DBTUNE_KEYWORD* k);

// The DBTUNE table is there and its configuration-string column a character LOB (an
// older column is re-typed): 0; QO_TABLE_NOEXIST without the table; another failure.
int db_dbtune_table_check(DB_INSTANCE* inst);

// The rows of a keyword (and a parameter), or of every keyword, as the listing export
// hands them out (MUB_dbtunekeywordinfo_free_list frees them). A listing of every
// keyword for a connection that may not create binary-storage layers leaves out the
// keywords that name a binary storage; the file export reads them all.
enum class DbtuneListing { kAll, kForTheConnection };
int db_dbtune_list_read(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter,
                        DBTUNE_KEYWORD_INFO*** list, int32_t* count,
                        DbtuneListing listing = DbtuneListing::kForTheConnection);

// The rollback segment a state tree's compress runs in.
struct DB_COMPRESS_CONFIG {
  VYRWCHAR rollback_segment[32];
  int32_t set;
};
int db_read_compress_config(DB_INSTANCE* inst, DB_COMPRESS_CONFIG* config);
// The instance's reader of that segment for the compress mode: 0 with the name, empty
// when none is set, or the read's failure.
int32_t db_compress_segment_of_dbtune(DB_INSTANCE* inst, std::u16string* segment);

}  // namespace vyr::ora
