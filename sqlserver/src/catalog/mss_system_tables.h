// The catalogue tables of the administrative database: their creation by the storage
// rule of the DATA_DICTIONARY texts, and the probes that say they are there.
#pragma once

#include <string>

#include "connection/mss_instance.h"
#include "vyr/dbtune_records.h"

namespace vyr::sqlserver {

// The texts of the storage rule: the index text after each key ("WITH FILLFACTOR = 75"
// unless the record was read and the text is set) and the table text after the table
// (a blank and the text, or nothing).
std::u16string db_systab_index_text(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot,
                                    std::u16string_view fallback = u"WITH FILLFACTOR = 75");
std::u16string db_systab_table_text(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot);
// "select <column> from <table>" without commit and without printing: 0, -37 or -38.
int db_probe_column(DB_INSTANCE* inst, std::u16string_view column, std::u16string_view table);
// A table of the catalogue created from its resource file by the storage rule and
// granted SELECT to PUBLIC; when the grant fails the new table is dropped again.
int db_create_system_table(DB_INSTANCE* inst, const char* name, const DB_SYSTAB_STORAGE_CONFIG* st,
                           std::u16string_view default_index_text);

}  // namespace vyr::sqlserver
