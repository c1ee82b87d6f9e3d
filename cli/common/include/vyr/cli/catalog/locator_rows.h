// Locators with their properties (metadata rows of object type 2) for a CLI back-end:
// one read by name or id, the list under a client's condition, the writes of the locator
// row and its properties as one unit, and the delete that names the registered tables
// left without a locator; a registered table's locator ids. The texts, the procedures and
// the metadata writes are the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"
#include "vyr/metadata_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// Which of the locator row's procedures a result code comes from.
enum class LocatorCall { kInsert, kUpdate, kDelete };

struct LocatorPolicy {
  // The query of a locator's columns (id, name, owner, category, type, description) and
  // its properties (property, value) up to its condition, ending with WHERE.
  std::u16string (*select)(DB_INSTANCE* inst);
  // An owner as the catalogue keeps it.
  std::u16string (*fold_owner)(DB_INSTANCE* inst, const std::u16string& owner);
  // The record ids of a locator's properties, its owner the one marker.
  std::u16string (*properties_query)(DB_INSTANCE* inst, int32_t locator_id);
  // The call of the locator row's procedure: id, category, type, description, name and,
  // for an insert, owner.
  std::u16string (*def_call)(DB_INSTANCE* inst, bool insert);
  // The native code of a duplicate key: the locator exists.
  int32_t duplicate_key_code;
  // Id, database, table and owner of the registered tables marked with the locator id
  // (one marker).
  std::u16string (*users_query)(DB_INSTANCE* inst);
  // The record ids of a table's marks naming another locator: table, database, owner
  // and the id as markers.
  std::u16string (*other_marks_query)(DB_INSTANCE* inst);
  // The record ids of a locator's properties and of its table marks (the id the one
  // marker), and the call deleting its row.
  std::u16string (*delete_query)(DB_INSTANCE* inst, const std::u16string& id);
  std::u16string (*delete_call)(DB_INSTANCE* inst, const std::u16string& id);
  // Metadata rows deleted by a query of their record ids (no commit of its own) and
  // inserted.
  int (*metadata_delete_by_query)(DB_INSTANCE* inst, const std::u16string& query,
                                  const std::vector<std::u16string>& values);
  int (*metadata_insert_rows)(DB_INSTANCE* inst, const DB_METADATA_RECORD* records, int32_t count);
  // A statement without a result, in the caller's unit of work.
  int (*execute)(DB_INSTANCE* inst, const std::u16string& sql);
  // A client's condition: the text after "where", and 0 when it stays one expression.
  std::u16string_view (*skip_where)(std::u16string_view text);
  int (*condition_check)(std::u16string_view text);
  // Where the procedures answer a result code and its message as two outputs after their
  // inputs: what a code other than 0 means (the error the instance keeps); the delete's
  // call then binds the locator id as its one input. Null: the procedures fail as
  // statements and the delete's call holds the id.
  int (*procedure_code)(DB_INSTANCE* inst, int32_t code, LocatorCall call) = nullptr;
  // The locator row's inputs as id, name, category, type, description (then owner),
  // rather than id, category, type, description, name (then owner).
  bool name_after_id = false;
  // The catalogue's description column takes no NULL: an absent description is bound as
  // empty text rather than NULL.
  bool description_not_null = false;
  // A locator read by name or id runs in the caller's unit of work on the primary
  // connection, rather than on a connection of its own.
  bool reads_on_primary = false;
  // The locator ids a registered table's marks name: table, owner and database as
  // markers; the database a registration without one is in; a failed read's error as
  // the instance keeps it.
  std::u16string (*table_locators_query)(DB_INSTANCE* inst) = nullptr;
  std::u16string (*current_database)(DB_INSTANCE* inst) = nullptr;
  void (*set_xerr)(DB_INSTANCE* inst, const vyr::common::CursorError& error) = nullptr;
};

// A locator's properties as its metadata rows: object type 2 under the locator's name
// and owner, class "VYR internal", one record id a property.
std::vector<DB_METADATA_RECORD> db_locator_property_rows(const DB_LOCATOR_INFO& locator, const int32_t* record_ids,
                                                         const VYRWCHAR* const* names, const VYRWCHAR* const* values);

// The exports' bodies.
int db_locator_get_info(const LocatorPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOCATOR_INFO* locator);
int db_locator_get_info_by_id(const LocatorPolicy& p, DB_INSTANCE* inst, int32_t locator_id, DB_LOCATOR_INFO* locator);
int db_locator_get_info_list(const LocatorPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* filter,
                             DB_LOCATOR_INFO** list, int32_t* count);
int db_locator_def_write(const LocatorPolicy& p, DB_INSTANCE* inst, const DB_LOCATOR_INFO* locator,
                         const int32_t* record_ids, const VYRWCHAR* const* names, const VYRWCHAR* const* values,
                         bool insert);
int db_locator_def_delete(const LocatorPolicy& p, DB_INSTANCE* inst, int32_t locator_id, int32_t** registration_ids,
                          int32_t* count);
// The locator ids of a registered table (malloc'd, the caller frees them).
int db_registered_table_get_locator(const LocatorPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids,
                                    int32_t* count);
// *only = 1 when the registered table uses no locator other than this one, else 0.
int db_table_uses_only_locator(const LocatorPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* table,
                               const VYRWCHAR* database, const VYRWCHAR* owner, int32_t locator_id, int32_t* only);

}  // namespace vyr::cli
