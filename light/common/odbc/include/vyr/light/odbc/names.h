// Identifier quoting shared by the light builds.
#pragma once

#include "vyr/types.h"

// 1 when the identifier holds a blank or one of !"%&'()*+,-./:;<=>?@[\]^`{|}~ or starts
// with a digit, '_', '#' or '$'; 0 for a null or empty identifier and otherwise.
int db_identifier_needs_quotes(const VYRWCHAR* identifier);
// Removes one pair of enclosing double quotes in place (the last character goes with
// the first) when the text begins with one.
void db_unquote_identifier(VYRWCHAR* text);
// A name part as the DBMS's catalogue keeps it, for a value bound into a catalogue query:
// a quoted part loses its enclosing quotes and its doubled inner ones; any other part is
// copied as it is (the name parsers have folded it). Cut to `cap` units, terminator
// included.
void light_catalogue_name(const VYRWCHAR* part, VYRWCHAR* out, size_t cap);
// 0 for an empty name or one that may stand unquoted in the light builds' SQL, else -322:
// letters, digits, '_', '$', '.', the wide characters 270 to 32526 (and '#' where
// allowed); the first character a letter, or (letter_first false) anything but a digit.
int light_check_identifier(const VYRWCHAR* name, bool letter_first, bool hash_allowed);
// 0 when every '.'-separated part of the name is a plain identifier or a well-formed
// quoted one (inner quotes doubled); -322 otherwise. Names pass it before any SQL.
int light_check_sql_name(const VYRWCHAR* name);
// A client's condition or query is one expression: no statement separator, comment or
// unbalanced bracket outside quotes, so it cannot end the statement it is put in.
bool light_sql_is_one_expression(const VYRWCHAR* text);
// 0 when two names are the same name: case ignored, and the quotes of a name that needs
// them removed first.
int light_compare_names(const VYRWCHAR* a, const VYRWCHAR* b);
// A DE-9IM matrix: nine of T, F, *, 0, 1, 2 (it is written between quotes).
bool light_de9im_matrix_ok(const VYRWCHAR* matrix);

struct DB_INSTANCE;

// Capacities of name parts in wide characters, terminator included.
#define LIGHT_OWNER_LEN 32
#define LIGHT_TABLE_LEN 160
#define LIGHT_COLUMN_LEN 32

// Case conversion of at most n characters in place, in the connection's locale; a
// mapping that would change the length keeps the text as it was.
VYRWCHAR* light_wstr_to_upper(DB_INSTANCE* inst, VYRWCHAR* text, int32_t n);
VYRWCHAR* light_wstr_to_lower(DB_INSTANCE* inst, VYRWCHAR* text, int32_t n);
// "table", "owner.table" (quoted parts kept whole): `database` empties, a missing owner
// is the default owner, unquoted parts fold to upper case. 0, or -56 with the parts
// emptied when a part exceeds its capacity (it is never cut). `owner_length`, when
// given, gets the owner part's length.
[[nodiscard]]
int light_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, VYRWCHAR* database,
                           VYRWCHAR* owner, VYRWCHAR* table, size_t* owner_length);
// "column", "table.column", "owner.table.column": a bare column leaves owner and table
// empty; otherwise as above.
[[nodiscard]]
int light_parse_column_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, VYRWCHAR* database,
                            VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column);
