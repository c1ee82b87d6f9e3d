// DB2's sequences (the catalogue ids: layers, registrations, states, connections, ...)
// and the table counters that seed them: the largest id of a column, a table's rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DB_INSTANCE;

namespace vyr::db2 {

// The catalogue sequences of the admin schema.
inline constexpr char16_t kLayerIdSequence[] = u"VYR.LAYER_ID_GENERATOR";
inline constexpr char16_t kTableIdSequence[] = u"VYR.TABLE_ID_GENERATOR";
inline constexpr char16_t kRasterColumnIdSequence[] = u"VYR.RASTERCOLUMN_ID_GENERATOR";
inline constexpr char16_t kStateIdSequence[] = u"VYR.STATE_ID_GENERATOR";
inline constexpr char16_t kVersionIdSequence[] = u"VYR.VERSION_ID_GENERATOR";
inline constexpr char16_t kMetadataIdSequence[] = u"VYR.METADATA_ID_GENERATOR";
inline constexpr char16_t kLocatorIdSequence[] = u"VYR.LOCATOR_ID_GENERATOR";
inline constexpr char16_t kConnectionIdSequence[] = u"VYR.CONNECTION_ID_GENERATOR";

// No value handed out yet on this connection (a PREVVAL before any NEXTVAL).
inline constexpr int kNoValueYet = -296;

// Created on the primary connection and granted for use to everyone: "CREATE SEQUENCE
// <name> AS BIGINT INCREMENT BY .. START WITH .. [MAXVALUE ..] CYCLE|NOCYCLE [NOCACHE |
// CACHE n]" (maximum INT64_MAX: no MAXVALUE; cache 1 NOCACHE, -1 no clause). -901 when
// the name is in use (nothing granted), -51 for another failure.
int db_sequence_create(DB_INSTANCE* inst, std::u16string_view name, int64_t start, int32_t increment,
                       int64_t maximum, bool cycle, int32_t cache);
// 0 when it exists, -900 when not, else the prepare's code.
int db_sequence_exists(DB_INSTANCE* inst, std::u16string_view name);
// -51 for any failure.
int db_sequence_drop(DB_INSTANCE* inst, std::u16string_view name);
// NEXTVAL; -900 for a missing sequence, -51 for another failure.
int db_sequence_get_next(DB_INSTANCE* inst, std::u16string_view name, int64_t* value);
// PREVVAL, or NEXTVAL when this connection drew none yet.
int db_sequence_get_current(DB_INSTANCE* inst, std::u16string_view name, int64_t* value);

// A sequence's increment from the catalogue (owner and name of "<owner>.<name>" bound);
// -900 when there is no such sequence, -51 for another failure.
int db_sequence_get_increment(DB_INSTANCE* inst, std::u16string_view name, int32_t* increment);
// The increment changed when it differs ("NOCACHE" with an increment of 1).
int db_sequence_set_increment(DB_INSTANCE* inst, std::u16string_view name, int32_t increment);

// "SELECT MAX(<column>) FROM <table>": 0 for an empty table; -37 for a missing table.
int db_table_get_max_id(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view column, int64_t* maximum);
// "SELECT COUNT(*) FROM <table>"; -37 for a missing table.
int db_table_get_row_count(DB_INSTANCE* inst, std::u16string_view table, int64_t* count);

}  // namespace vyr::db2
