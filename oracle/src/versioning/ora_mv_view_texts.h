// The texts of a multiversioned table's view and of its three INSTEAD OF triggers: the
// view unites the base rows the current lineage has not deleted with the lineage's adds
// rows; the triggers turn the view's edits into adds and deletes rows of the session's
// state (the standard form), or, for a session editing the DEFAULT version directly,
// into rows of the table itself or of the DEFAULT version's state (the default-editing
// form), keeping an archiving table's history rows current.
//
// Every name written is checked with the DDL identifier rule first (-322 otherwise);
// the owner and the admin schema that a trigger compares as string literals are escaped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::ora {

// Trigger kinds.
constexpr int32_t kImvInsertTrigger = 0;
constexpr int32_t kImvDeleteTrigger = 1;
constexpr int32_t kImvUpdateTrigger = 2;

// What the default-editing form of an archiving registration writes into its history
// table: the table, the history registration's row-id column and sequence, the history
// table's columns in order and the archive's two date columns.
struct OraImvHistory {
  std::u16string table, rowid, sequence, from_date, to_date;
  std::vector<std::u16string> columns;
};

// A text to `*text`: with size 0 or less a new malloc'ed text handed to the caller
// through the pointer, also on failure; with a positive size the caller's buffer of that
// many bytes at *text. 0, -250 (buffer full), -12, -322 (a name that cannot be written).
int db_imv_view_generate_sql(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* const* columns,
                             int32_t count, int32_t size, VYRWCHAR** text);
// The CREATE TRIGGER text of one kind (another kind writes nothing and answers 0). The
// form follows the registration and the layer; -556 for a table the triggers cannot
// serve (XML columns, a raster column kept in block tables); the column-definition
// hook's failure; for the default-editing form of an archiving registration, the
// failure of reading the history table, its registration or the archive record.
int db_imv_trigger_generate_sql(DB_INSTANCE* inst, const DB_REGINFO* registration, const QO_LAYER* layer,
                                const VYRWCHAR* const* columns, int32_t count, int32_t kind, int32_t size,
                                VYRWCHAR** text);
// -556 for a registration whose view the triggers cannot serve: XML columns, or a raster
// column kept in block tables (read through the column-definition hook); the hook's
// failure; else 0.
int db_imv_check_columns(DB_INSTANCE* inst, const DB_REGINFO* registration);
// Whether the triggers take the standard form: move-edits-to-base registrations and
// binary layers; false for the default-editing form.
bool db_imv_standard_form(const DB_REGINFO* registration, const QO_LAYER* layer);
// The history an archiving registration's default-editing triggers write, as the
// generator reads it (the hooks, else the registry; the archive record).
int db_imv_read_history(DB_INSTANCE* inst, const DB_REGINFO* registration, bool with_columns,
                        OraImvHistory* history);

}  // namespace vyr::ora
