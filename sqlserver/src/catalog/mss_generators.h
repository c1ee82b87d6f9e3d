// Id generators on SQL Server: a registration's ids (types 1-4, and 1000 + k for the XML
// documents of its XML column k) come from its table i<n> through the procedures
// i<n>_get_ids and i<n>_return_ids; the system objects' ids (types 5-12) from the rows
// of VYR_object_ids through VYR_get_primary_oid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connection/mss_instance.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// The objects of a registration's generator, in the registration's database and owner
// schema. Statements and calls use the names the i<n> builders write (database.owner.x,
// owner.x without a database); DDL uses the same parts in brackets, the procedures by
// owner and name only, as CREATE PROCEDURE takes no database (they are made in the
// current database, the registration's).
struct IdGeneratorNames {
  std::u16string table, get_ids, return_ids;
  std::u16string table_ddl, get_ids_ddl, return_ids_ddl;
  std::u16string name;  // i<n>, the stem of its key's name
};
// -322 for an owner or database that is no plain name (or no owner at all).
int db_generator_names(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, int64_t registration_id,
                       IdGeneratorNames* out);
// The object type text of a system id type (5-12); null for another type.
const char* db_generator_object_type(int32_t id_type);

// Creates the generator of an id type with its first id: a registration's table (with
// the I_STORAGE text of its configuration keyword when it has one, null none), its
// procedures and the base row; a system type's VYR_object_ids row. base_id and last_id
// are BIGINT when bigint_ids is set (the administrative release and INT64TYPES allow
// it). QO_FAILURE for any other type; QO_COLUMN_NOEXIST when an existing i<n> has
// another layout.
int db_generator_init(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* reg, const VYRWCHAR* i_storage,
                      bool bigint_ids, int64_t start_id);
// Takes `count` ids of a type through its procedure (three-part name): a registration's
// i<n>_get_ids for types 1-4 and above 1000, VYR_get_primary_oid for 5-12 and -1. A
// procedure that is not there, or a type without its base row, is -37; a lost
// connection is reconnected and the call made again, three times at most.
int db_generator_get_ids(DB_INSTANCE* inst, int32_t id_type, std::u16string_view procedure, int32_t count,
                         int64_t* base_id, int32_t* obtained);
// Whether a type's generator answers a request for no ids (an object-id procedure of
// the 32-bit form is altered first when the base outgrew it).
bool db_generator_probe(DB_INSTANCE* inst, int32_t id_type, std::u16string_view procedure);
// The same for a 32-bit base; the older cursor form's errors 16930 and 16931 are -37.
int db_generator_get_ids_int(DB_INSTANCE* inst, int32_t id_type, std::u16string_view procedure, int32_t count,
                             int32_t* base_id, int32_t* obtained);
// Whether the generator procedures are of an older form: *upgrade 1 when
// VYR_generator_release answers below 3 or VYR_get_primary_oid is of the older cursor
// form. Without check_only the older form of VYR_get_primary_oid is altered.
int db_generator_check_release(DB_INSTANCE* inst, bool check_only, int32_t* upgrade);
// Makes VYR_generator_release when it is missing (or answers no release); an existing
// one is altered only with the alter flag. EXECUTE goes to PUBLIC either way.
int db_generator_create_release_procedure(DB_INSTANCE* inst, bool alter);
// Gives a range back through i<n>_return_ids.
int db_generator_return_range(DB_INSTANCE* inst, int32_t id_type, std::u16string_view procedure, int32_t count,
                              int64_t base_id);
// Creates (or alters) the two procedures of a registration's generator.
int db_generator_create_procedures(DB_INSTANCE* inst, bool create, const IdGeneratorNames& names, bool bigint_ids);
// Makes sure VYR_object_ids and the row of a system type exist.
int db_generator_init_object_ids(DB_INSTANCE* inst, int32_t id_type, int64_t start_id);
// Creates or alters VYR_get_primary_oid, then EXECUTE to PUBLIC.
int db_generator_create_object_ids_procedure(DB_INSTANCE* inst, bool create);
// How a registration's generator is made: BIGINT ids when the administrative release
// is 103002 or later and INT64TYPES is 1 (the release read once per connection, and
// only then), and the I_STORAGE text of the registration's configuration keyword (empty
// without a keyword). QO_DBTUNE_KEYWORD_NOTFOUND for a keyword DBTUNE does not have.
int db_generator_registration_options(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* i_storage,
                                      bool* bigint_ids);
// Alters i<n>_get_ids and i<n>_return_ids of a registration to the BIGINT form.
int db_generator_upgrade_procedures(DB_INSTANCE* inst, const DB_REGINFO* reg);
// Removes a type's rows; drops the table and the procedures once the table is empty.
// A generator already gone answers 0.
int db_generator_clear_ids(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* reg);
// Forgets the returned fragments of a type and sets its base (set-up from shared state).
int db_generator_set_base(DB_INSTANCE* inst, int32_t id_type, const VYRWCHAR* database, const VYRWCHAR* owner,
                          int64_t registration_id, int64_t base_id);
// Forgets the fragments and sets base and last id to the given one.
int db_generator_reset(DB_INSTANCE* inst, int32_t id_type, const VYRWCHAR* database, const VYRWCHAR* owner,
                       int64_t registration_id, int64_t base_id);

}  // namespace vyr::sqlserver
