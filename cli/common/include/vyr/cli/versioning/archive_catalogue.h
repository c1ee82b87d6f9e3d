// The archive catalogue of versioned archiving for a CLI back-end: an archiving table's
// catalogue row with its two tables named, and the history table's id generators kept
// abreast of the business table's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// An XML column of a registration: id, name and XML index (0 none).
struct ArchiveXmlColumn {
  int32_t id = 0;
  std::u16string name;
  int32_t index_id = 0;
};

// What differs per DBMS.
struct ArchiveCataloguePolicy {
  // Qualified name of the archives catalogue.
  std::u16string (*archives_table)(DB_INSTANCE* inst);
  // A registration's table as the archive record names it.
  std::u16string (*table_name)(const DB_REGINFO& reg);
  // The layer row of a registered table (layer id, storage flags, spatial column).
  int (*registration_layer)(DB_INSTANCE* inst, const DB_REGINFO& reg, QO_LAYER* layer, bool* found);
  int (*xml_columns)(DB_INSTANCE* inst, int32_t registration_id, std::vector<ArchiveXmlColumn>* out);
  // 0 when two name parts name the same object under the DBMS's rules.
  int (*compare_names)(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  // Layer mask of shapes kept in a native type of the DBMS (no feature ids).
  int32_t layer_native_storage;
  // The catalogue keeps the archive date as a date and time in UTC (else as seconds).
  bool archive_date_is_time = false;
};

// A catalogue's archive date and time, kept in UTC, as seconds since 1970.
int64_t db_archive_date_seconds(const vyr::common::CursorTime& date);

// Takes ids of the target generator, unused, until its next id reaches the source's.
int db_sync_id_generator(DB_INSTANCE* inst, const DB_REGINFO* source, int32_t source_type, const DB_REGINFO* target,
                         int32_t target_type);
// Feature ids (a layer of non-native storage), the ids of XML columns of the same name
// and the raster ids (types 3 and 4), from the business generator to the history's.
int db_sync_history_id_generators(const ArchiveCataloguePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* business,
                                  const DB_REGINFO* history);
// The export's body: the catalogue row of an archiving table (by its id, else by its
// history's) with both tables named.
int db_archive_get_info(const ArchiveCataloguePolicy& p, DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id,
                        DB_ARCHIVE_INFO* out);

// The layer row of a registered table (layer id, storage flags, spatial column) from the
// layers table, under the registration's database or else `current_database`.
int db_registration_layer_row(DB_INSTANCE* inst, const std::u16string& layers, const std::u16string& current_database,
                              const DB_REGINFO& reg, QO_LAYER* layer, bool* found);
// The XML columns of a registration from the XML columns' catalogue: id, name (read into
// `name_len` characters, the DBMS's name length) and XML index (0 none).
int db_archive_xml_columns(DB_INSTANCE* inst, const std::u16string& xmlcolumns, size_t name_len,
                           int32_t registration_id, std::vector<ArchiveXmlColumn>* out);

}  // namespace vyr::cli
