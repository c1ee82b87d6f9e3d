// The catalogue tables of the administrative database: their creation by the storage
// rule of the DATA_DICTIONARY texts, and the probes that say they are there.
#pragma once

#include <map>
#include <string>

#include "connection/mss_instance.h"
#include "vyr/dbtune_records.h"

namespace vyr::sqlserver {

// The SPATIAL_REFERENCES upgrade bits: object_flags missing, cluster tolerances missing.
constexpr int32_t kSrefObjectFlagsMissing = 2;
constexpr int32_t kSrefTolerancesMissing = 4;

// The texts of the storage rule: the index text after each key ("WITH FILLFACTOR = 75"
// unless the record was read and the text is set) and the table text after the table
// (a blank and the text, or nothing).
std::u16string db_systab_index_text(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot,
                                    std::u16string_view fallback = u"WITH FILLFACTOR = 75");
std::u16string db_systab_table_text(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot);
// "select <column> from <table>" without commit and without printing: 0, -37 or -38.
int db_probe_column(DB_INSTANCE* inst, std::u16string_view column, std::u16string_view table);
// How one table of the catalogue is created.
struct SystemTableForm {
  const char* name;                     // its resource file, also the table's name
  std::u16string_view default_index;    // after each key without a read index text
  bool drop_after_failed_grant = false; // a half-made table would stop the next installation
  bool accept_existing = false;         // an existing table goes on to the grant
};
// A table of the catalogue created from its resource file by the storage rule (index
// text B_INDEX_USER, table text B_STORAGE) and granted SELECT to PUBLIC.
int db_create_system_table(DB_INSTANCE* inst, const SystemTableForm& form, const DB_SYSTAB_STORAGE_CONFIG* st,
                           const std::map<std::string, std::u16string>& more = {});
// SELECT to PUBLIC on a catalogue object of the administrative owner.
int db_grant_select_to_public(DB_INSTANCE* inst, std::u16string_view name);

}  // namespace vyr::sqlserver
