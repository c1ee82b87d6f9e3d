// The names of the engine's objects on Oracle: the admin schema's system tables, the
// objects of one registration, layer or XML column, the log-file tables, two-part and
// layer names and the derived view and index names. No other code spells them; every
// builder returns a growable text, so nothing is cut by a buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

using Name = std::u16string;

// A system table of the admin schema ("<admin>.<table>").
Name db_make_admin_table_name(const DB_INSTANCE* inst, std::u16string_view table);
Name db_make_layer_table_name(const DB_INSTANCE* inst);
Name db_make_geocol_table_name(const DB_INSTANCE* inst);
Name db_make_metadata_table_name(const DB_INSTANCE* inst);
Name db_make_locators_table_name(const DB_INSTANCE* inst);
Name db_make_rastercolumns_table_name(const DB_INSTANCE* inst);
Name db_make_srid_table_name(const DB_INSTANCE* inst);
Name db_make_registration_table_name(const DB_INSTANCE* inst);
Name db_make_process_information_table_name(const DB_INSTANCE* inst);
Name db_make_server_config_table_name(const DB_INSTANCE* inst);
Name db_make_version_table_name(const DB_INSTANCE* inst);
Name db_make_xml_tags_table_name(const DB_INSTANCE* inst);
Name db_make_xml_index_tags_table_name(const DB_INSTANCE* inst);
Name db_make_xml_indexes_table_name(const DB_INSTANCE* inst);
Name db_make_xmlcolumns_table_name(const DB_INSTANCE* inst);
// VYR.instances, whatever the admin schema.
Name db_make_instances_table_name(const DB_INSTANCE* inst);
// vyr.<table> when the admin schema name (archives) or the instance schema name (the
// other two) is empty.
Name db_make_archives_table_name(const DB_INSTANCE* inst);
Name db_make_layer_stats_table_name(const DB_INSTANCE* inst);
Name db_make_versions_table_name(const DB_INSTANCE* inst);
// Owned by the instance schema when it has a name, else by the admin schema.
Name db_make_logfile_pool_table_name(const DB_INSTANCE* inst);
// Writes nothing: the spatial-reference auxiliary table exists on no Oracle instance.
void db_make_spatial_reference_aux_table_name(const DB_INSTANCE* inst, Name* name);

// Objects of one registration: owner.name with an owner (an empty one keeps its dot),
// the bare name without one.
Name db_make_adds_table_name(int64_t registration_id, const VYRWCHAR* owner);
Name db_make_deletes_table_name(int64_t registration_id, const VYRWCHAR* owner);
void db_make_deletes_index_names(int64_t registration_id, const VYRWCHAR* owner, Name* index, Name* primary_key);
Name db_make_attr_index_name(int64_t registration_id, const VYRWCHAR* owner);
Name db_make_rowid_index_name(int64_t registration_id, const VYRWCHAR* owner);
Name db_make_row_lock_table_name(int64_t registration_id, const VYRWCHAR* owner);
// The multiversioned view's triggers, kind 0 insert, 1 delete, 2 update; another kind
// leaves the name as it was.
void db_make_mv_trigger_name(int64_t registration_id, int kind, Name* name);
void db_make_nvv_trigger_name(int64_t registration_id, int kind, Name* name);
// The sequence and trigger behind a table's autoincrement column (its object id).
Name db_make_aincr_sequence_name(int64_t object_id);
Name db_make_aincr_trigger_name(int64_t object_id);

// XML columns and per-connection tables: an empty owner gives the bare name too.
Name db_make_xml_doc_table_name(int64_t column_id, const VYRWCHAR* owner);
Name db_make_xml_idx_table_name(int64_t column_id, const VYRWCHAR* owner);
Name db_make_xml_doc_id_generator_name(int64_t column_id, const VYRWCHAR* owner);
Name db_make_xml_idx_id_generator_name(int64_t column_id, const VYRWCHAR* owner);
Name db_make_keyset_table_name(const DB_INSTANCE* inst, const VYRWCHAR* owner);
// The connection's own log-file data tables, qualified when the owner is given and not
// empty: VYR_session_<id> for session log files, VYR_logdata<id>_<n> for the n-th
// standalone one (n the standalone tables the connection has made), with the vyr_id the
// connection works under.
Name db_make_session_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner);
Name db_make_logdata_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner);
// The per-user list of log files, always with the given owner.
Name db_make_logfiles_table_name(const VYRWCHAR* owner);
// A log-file pool table; without an instance the bare name.
Name db_make_logpool_table_name(const DB_INSTANCE* inst, int32_t pool);

// A raster column's side tables: VYR_RAS_<n>, VYR_BND_<n>, VYR_AUX_<n>, VYR_BLK_<n>,
// VYR_RDT_<n>, owner-qualified when the owner is given.
enum class RasterTable { raster, band, aux, blocks, data };
Name db_make_raster_object_name(RasterTable table, int32_t rastercolumn_id, std::u16string_view owner);

// owner.table.
Name db_make_two_part_name(std::u16string_view owner, std::u16string_view table);
Name db_layer_make_table_name(const QO_LAYER& layer);
// The table that holds a layer's shapes: the business table for shapes kept there, F<id>
// for binary storage; qualified with the layer's owner when asked.
Name db_make_feature_table_name_for_layer(const QO_LAYER* layer, bool qualify);
// The feature table of a layer by its id (the layer cache's record); a layer that is
// not found gives the bare F<id>.
Name db_make_feature_table_name(DB_INSTANCE* inst, int32_t layer_id);
// The edit view of a table: its first 26 characters and "_EVW".
Name db_make_edit_view_name(std::u16string_view table);
// An index on the adds table: the name's first 28 characters and "_a"; empty for an
// empty name.
Name db_make_adds_index_name(std::u16string_view index);
// An index on the history table: H<id>_ and the name, 30 characters at most; empty for
// an empty name.
Name db_make_history_index_name(std::u16string_view index, int64_t registration_id);

// Catalogue lookups: 0 with the name, 1403 when no row matches (the name left as it
// was), -51 with the DBMS error made the instance's. An owner given in double quotes is
// bound without them.
// The ST_Geometry spatial index the engine makes on a column.
int32_t db_get_spatial_index_name(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view column, Name* out);
// The SDO_GEOMETRY index table of a column.
int32_t db_get_sdo_index_table_name(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                                    std::u16string_view column, Name* out);
// The domain index on a column.
int32_t db_get_domain_index_name(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                                 std::u16string_view column, Name* out);

}  // namespace vyr::ora
