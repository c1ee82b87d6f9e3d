// DBTUNE on SQL Server: the parameter table, a keyword read into the engine's keyword
// record (the caches are common) with the adjustments SQL Server makes after reading,
// the extra index column rule and the row deletion.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/mss_statement.h"
#include "connection/mss_instance.h"
#include "vyr/dbtune_records.h"
#include "vyr/common/dbtune_keyword.h"

namespace vyr::sqlserver {

constexpr int32_t kDbtuneParamCount = 201;

// Parameter numbers the back-end reads by number.
enum MssDbtuneParam : int32_t {
  kS_CLUSTER_SP_FID = 7, kS_CLUSTER_ALL = 8, kB_CLUSTER_ROWID = 19, kB_CLUSTER_SHAPE = 20, kB_CLUSTER_RASTER = 21,
  kB_CLUSTER_USER = 22, kB_CLUSTER_XML = 23, kB_CLUSTER_TO_DATE = 24, kA_CLUSTER_ROWID = 41, kA_CLUSTER_SHAPE = 42,
  kA_CLUSTER_RASTER = 43, kA_CLUSTER_USER = 44, kA_CLUSTER_STATEID = 45, kA_CLUSTER_XML = 46,
  kD_CLUSTER_DELETED_AT = 54, kD_CLUSTER_ALL = 55, kGEOMETRY_STORAGE = 65, kSPATIALQUERY_HINT = 66, kLF_CLUSTER_ID = 79,
  kLF_CLUSTER_NAME = 80, kBND_CLUSTER_ID = 90, kBND_CLUSTER_COMPOSITE = 91, kXML_IDX_CLUSTER_PK = 118,
  kXML_IDX_CLUSTER_ID = 119, kXML_IDX_CLUSTER_TAG = 120, kXML_IDX_CLUSTER_DOUBLE = 121,
  kXML_IDX_CLUSTER_STRING = 122, kNUM_DEFAULT_CURSORS = 145, kCROSS_DB_QUERY_FILTER = 146,
  kPERMISSION_CACHE_THRESHOLD = 147,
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

// The rows of a DBTUNE write, through the insert procedure and, for a row that is there
// already, the update procedure. A row that fails both is copied into the error record
// and printed, and the unit of work is rolled back (the extended error kept).
class DbtuneRowWriter {
 public:
  explicit DbtuneRowWriter(DB_INSTANCE* inst) : inst_(inst), insert_(inst), update_(inst) {}
  // Prepares both calls; a failure prints the given line.
  int prepare(const char* failure);
  int write(const std::u16string& keyword, const std::u16string& name, const std::u16string& value,
            DBTUNE_ERROR_INFO* error);
  DB_INSTANCE* instance() const { return inst_; }

 private:
  DB_INSTANCE* inst_;
  MssStatement insert_, update_;
};

// A storage or index clause of a keyword, pasted after a CREATE TABLE or CREATE INDEX:
// 0 when it is a sequence of the clauses such texts hold ("ON <filegroup>" or
// "ON <scheme>(<column>)", "TEXTIMAGE_ON <filegroup>", "WITH <option> = <value>, ..." or
// "WITH (<option> = <value>, ...)", "<option> = <value>"), an empty text included;
// QO_INVALID_PARAM_VALUE for anything else (a second statement, a comment, a literal).
int db_dbtune_check_clause(std::u16string_view text);

// After a load's own keywords: every built-in keyword the list holds gets the parameters
// it must carry and lacks, and every one it does not hold is written with its defaults.
int db_dbtune_complete_builtin_keywords(DbtuneRowWriter& writer, DBTUNE_KEYWORD_INFO* const* records, int32_t count,
                                        DBTUNE_ERROR_INFO* error);

}  // namespace vyr::sqlserver
