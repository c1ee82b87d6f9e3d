// DBTUNE on SQL Server: the parameter table, a keyword read into the engine's keyword
// record (the caches are common) with the adjustments SQL Server makes after reading,
// the extra index column rule and the row deletion.
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_instance.h"
#include "vyr/cli/catalog/dbtune_rows.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/dbtune_records.h"

namespace vyr::sqlserver {

constexpr int32_t kDbtuneParamCount = 201;

// Every parameter by its number, the one place code takes the numbers from.
enum MssDbtuneParam : int32_t {
  kF_STORAGE = 0, kF_INDEX_AREA = 1, kF_INDEX_LEN = 2, kF_INDEX_FID = 3, kF_CLUSTER_FID = 4, kF_OUT_OF_ROW = 5,
  kS_STORAGE = 6, kS_CLUSTER_SP_FID = 7, kS_CLUSTER_ALL = 8, kS_INDEX_SP_FID = 9, kS_INDEX_ALL = 10,
  kS_PARTITION_SP_FID = 11, kB_STORAGE = 12, kB_INDEX_SHAPE = 13, kB_INDEX_USER = 14, kB_INDEX_ROWID = 15,
  kB_INDEX_RASTER = 16, kB_INDEX_XML = 17, kB_INDEX_TO_DATE = 18, kB_CLUSTER_ROWID = 19, kB_CLUSTER_SHAPE = 20,
  kB_CLUSTER_RASTER = 21, kB_CLUSTER_USER = 22, kB_CLUSTER_XML = 23, kB_CLUSTER_TO_DATE = 24, kB_OUT_OF_ROW = 25,
  kB_MS_SPINDEX = 26, kB_PARTITION_RASTER = 27, kB_PARTITION_ROWID = 28, kB_PARTITION_SHAPE = 29,
  kB_PARTITION_TO_DATE = 30, kB_PARTITION_USER = 31, kB_PARTITION_XML = 32, kA_STORAGE = 33, kA_INDEX_SHAPE = 34,
  kA_INDEX_USER = 35, kA_INDEX_ROWID = 36, kA_INDEX_RASTER = 37, kA_INDEX_XML = 38, kA_INDEX_STATEID = 39,
  kA_MS_SPINDEX = 40, kA_CLUSTER_ROWID = 41, kA_CLUSTER_SHAPE = 42, kA_CLUSTER_RASTER = 43, kA_CLUSTER_USER = 44,
  kA_CLUSTER_STATEID = 45, kA_CLUSTER_XML = 46, kA_OUT_OF_ROW = 47, kA_PARTITION_RASTER = 48, kA_PARTITION_ROWID = 49,
  kA_PARTITION_SHAPE = 50, kA_PARTITION_STATEID = 51, kA_PARTITION_USER = 52, kA_PARTITION_XML = 53,
  kD_CLUSTER_DELETED_AT = 54, kD_CLUSTER_ALL = 55, kD_STORAGE = 56, kD_INDEX_1 = 57, kD_INDEX_2 = 58,
  kD_INDEX_DELETED_AT = 59, kD_INDEX_ALL = 60, kDISABLE_SCHEMA_LOCK = 61, kD_PARTITION_DELETED_AT = 62,
  kI_STORAGE = 63, kISOLATION_LEVEL = 64, kGEOMETRY_STORAGE = 65, kSPATIALQUERY_HINT = 66, kGEOMTAB_OUT_OF_ROW = 67,
  kGEOMTAB_PK = 68, kGEOMTAB_STORAGE = 69, kLD_STORAGE = 70, kLD_INDEX_1 = 71, kLD_INDEX_2 = 72, kLD_INDEX_ALL = 73,
  kLF_STORAGE = 74, kLF_INDEX_ID = 75, kLF_INDEX_NAME = 76, kSESSION_STORAGE = 77, kSESSION_INDEX = 78,
  kLF_CLUSTER_ID = 79, kLF_CLUSTER_NAME = 80, kSESSION_TEMP_TABLE = 81, kRAS_STORAGE = 82, kRAS_INDEX_1 = 83,
  kRAS_INDEX_ID = 84, kBND_STORAGE = 85, kBND_INDEX_1 = 86, kBND_INDEX_2 = 87, kBND_INDEX_ID = 88,
  kBND_INDEX_COMPOSITE = 89, kBND_CLUSTER_ID = 90, kBND_CLUSTER_COMPOSITE = 91, kBND_PARTITION_ID = 92,
  kBND_PARTITION_COMPOSITE = 93, kAUX_STORAGE = 94, kAUX_INDEX_1 = 95, kAUX_INDEX_COMPOSITE = 96,
  kAUX_CLUSTER_COMPOSITE = 97, kBLK_STORAGE = 98, kBLK_INDEX_1 = 99, kBLK_INDEX_COMPOSITE = 100,
  kBLK_CLUSTER_COMPOSITE = 101, kBLK_OUT_OF_ROW = 102, kRASTER_STORAGE = 103, kXML_DOC_STORAGE = 104,
  kXML_DOC_INDEX = 105, kXML_DOC_OUT_OF_ROW = 106, kXML_DOC_UNCOMPRESSED_TYPE = 107, kXML_IDX_STORAGE = 108,
  kXML_IDX_INDEX_PK = 109, kXML_IDX_INDEX_ID = 110, kXML_IDX_INDEX_TAG = 111, kXML_IDX_INDEX_DOUBLE = 112,
  kXML_IDX_INDEX_STRING = 113, kXML_IDX_FULLTEXT_CAT = 114, kXML_IDX_FULLTEXT_LANGUAGE = 115,
  kXML_IDX_FULLTEXT_UPDATE_METHOD = 116, kXML_IDX_OUT_OF_ROW = 117, kXML_IDX_CLUSTER_PK = 118,
  kXML_IDX_CLUSTER_ID = 119, kXML_IDX_CLUSTER_TAG = 120, kXML_IDX_CLUSTER_DOUBLE = 121, kXML_IDX_CLUSTER_STRING = 122,
  kXML_IDX_FULLTEXT_TIMESTAMP = 123, kXML_COLUMN_STORAGE = 124, kXML_COLUMN_SCHEMA = 125, kXML_COLUMN_TYPE = 126,
  kXML_COLUMN_PRIMARY_IDX = 127, kXML_COLUMN_PATH_IDX = 128, kXML_COLUMN_PROPERTY_IDX = 129,
  kXML_COLUMN_VALUE_IDX = 130, kCOMMENT = 131, kUI_TEXT = 132, kUI_NETWORK_TEXT = 133, kUI_TOPOLOGY_TEXT = 134,
  kSTATE_LINEAGES_TABLE = 135, kSTATE_LINEAGES_INDEX = 136, kSTATES_TABLE = 137, kSTATES_INDEX = 138,
  kVERSIONS_TABLE = 139, kVERSIONS_INDEX = 140, kMVTABLES_MODIFIED_TABLE = 141, kMVTABLES_MODIFIED_INDEX = 142,
  kXML_INDEX_TAGS_TABLE = 143, kXML_INDEX_TAGS_INDEX = 144, kNUM_DEFAULT_CURSORS = 145, kCROSS_DB_QUERY_FILTER = 146,
  kPERMISSION_CACHE_THRESHOLD = 147, kGEOM_SRID_CHECK = 148, kLF_STORE = 149, kF_STORE = 150, kF_IX1_STORE = 151,
  kF_IX1_FILL = 152, kP_STORE = 153, kF_INDEX_1 = 154, kF_TEXT_IN_ROW = 155, kS_INDEX_1 = 156, kS_INDEX_2 = 157,
  kS_STORE = 158, kS_IX1_STORE = 159, kS_IX1_FILL = 160, kS_IX2_STORE = 161, kS_IX2_FILL = 162, kLD_STORE = 163,
  kLD_IX1_STORE = 164, kLD_IX1_FILL = 165, kLD_IX2_STORE = 166, kLD_IX2_FILL = 167, kA_IX_CLUSTER = 168,
  kA_STORE = 169, kA_IX_STORE = 170, kA_IX_FILL = 171, kA_INDEX_1 = 172, kA_INDEX_2 = 173, kA_IX1_CLUSTER = 174,
  kA_IX2_CLUSTER = 175, kA_TEXT_IN_ROW = 176, kB_INDEX_1 = 177, kB_IX1_CLUSTER = 178, kB_TEXT_IN_ROW = 179,
  kF_IX1_CLUSTER = 180, kS_IX1_CLUSTER = 181, kS_IX2_CLUSTER = 182, kD_IX1_CLUSTER = 183, kD_IX2_CLUSTER = 184,
  kLD_IX1_CLUSTER = 185, kLD_IX2_CLUSTER = 186, kRAS_IX1_CLUSTER = 187, kRAS_CLUSTER_ID = 188, kBND_IX1_CLUSTER = 189,
  kBND_IX2_CLUSTER = 190, kAUX_IX1_CLUSTER = 191, kBLK_TEXT_IN_ROW = 192, kXML_TAGS_TABLE = 193,
  kXML_TAGS_PK_INDEX = 194, kXML_TAGS_UK_INDEX = 195, kXML_IDX_TEXT_IN_ROW = 196, kXML_DOC_TEXT_IN_ROW = 197,
  kUNICODE_STRING = 198, kCOLLATION_NAME = 199, kUI_TERRAIN_TEXT = 200,
};

// The 201 parameters by number; obsolete ones are read only to be converted.
const DbtuneParamDef* db_dbtune_param_table();
bool db_dbtune_param_obsolete(int32_t id);

// The keyword's rows and its default keyword's into the record (the common caches call
// this), then the adjustments of the default keyword's family: DEFAULTS (geometry
// storage, one clustered index, Azure's empty storage texts) or LOGFILE_DEFAULTS.
int db_dbtune_read_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword,
                           const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out);

// DEFAULTS as an open reads it, apart from the connection's caches: its rows (the
// built-in values where it has none) without the adjustments of a creating read.
int db_dbtune_read_open_defaults(DB_INSTANCE* inst, DB_DBTUNE_KEYWORD* out);

// The raster tables' keyword record, cached apart from the general one: DEFAULTS values
// under the keyword's own. QO_INVALID_POINTER for a null keyword, QO_KEYWORD_NO_ROWS for
// a keyword other than DEFAULTS that has no rows.
int db_dbtune_get_raster_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out);

// The column a parameter names, to add to an index: "," and the name, or empty when the
// parameter is empty, the column is in one of the index's column lists already, or the
// table lacks it. QO_UNKNOWN_DBTUNE_PARAMETER for a name longer than 31 characters.
int db_dbtune_get_extra_index_column(DB_INSTANCE* inst, const DB_DBTUNE_KEYWORD* k, int32_t id,
                                     std::u16string_view table, const std::u16string* column_lists,
                                     int32_t list_count, std::u16string* out);

// The parameters and built-in keywords as the shared DBTUNE code takes them.
const vyr::cli::DbtuneFacts& db_dbtune_facts();

// A writer of DBTUNE rows through the insert and update procedures; a failure to
// prepare them prints the given line.
int db_dbtune_writer_prepare(vyr::cli::DbtuneRowWriter& writer, const char* failure);

// A storage or index clause of a keyword, pasted after a CREATE TABLE or CREATE INDEX:
// 0 when it is a sequence of the clauses such texts hold ("ON <filegroup>" or
// "ON <scheme>(<column>)", "TEXTIMAGE_ON <filegroup>", "WITH <option> = <value>, ..." or
// "WITH (<option> = <value>, ...)", "<option> = <value>"), an empty text included;
// QO_INVALID_PARAM_VALUE for anything else (a second statement, a comment, a literal).
int db_dbtune_check_clause(std::u16string_view text);

}  // namespace vyr::sqlserver
