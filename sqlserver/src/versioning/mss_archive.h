// The archive catalogue of versioned archiving: the VYR_archives row of an archiving
// table and its history table, the history generators kept abreast of the business
// table's, and the history features of a binary layer split before archiving ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/cli/versioning/archive_catalogue.h"
#include "vyr/archive_record.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// The catalogue row through VYR_archives_def_insert on a connection of its own, committed
// at once: the record gives the two date columns, the flags are written 0.
int db_sp_archive_def_insert(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, int64_t archive_date,
                             const DB_ARCHIVE_INFO* archive);
int db_sp_archive_def_delete(DB_INSTANCE* inst, int32_t archiving_id);

// The XML columns of a registration: id, name and XML index (0 none).
using MssArchiveXmlColumn = vyr::cli::ArchiveXmlColumn;
int db_archive_xml_columns(DB_INSTANCE* inst, int32_t registration_id, std::vector<MssArchiveXmlColumn>* out);
// The statement that gives the documents of a history's document table `history_doc`
// their index rows from the business column's index-values table, those not there yet:
// each row under the tag of the same path of the history's own index `history_index_id`
// (the two indexes keep tags of their own), its string value with it.
std::u16string db_archive_xml_index_rows_sql(const DB_INSTANCE* inst, const std::u16string& history_idx,
                                             const std::u16string& business_idx, int32_t history_index_id,
                                             const std::u16string& history_doc);

using vyr::cli::db_sync_id_generator;
// Feature ids (a layer of non-native storage), the ids of XML columns of the same name
// and the raster ids (types 3 and 4), from the business generator to the history's.
int db_sync_history_id_generators(DB_INSTANCE* inst, const DB_REGINFO* business, const DB_REGINFO* history);

// Archiving of a multiversioned table ends: a binary history layer's shared features
// split (unless option keeps them) with its trigger off, then the catalogue row goes.
int db_archive_delete_versioned(DB_INSTANCE* inst, int32_t archiving_id, const DB_REGINFO* history, int32_t option);
// Every history row of a binary layer gets a feature (and spatial-index rows) of its own.
int db_split_shared_history_features(DB_INSTANCE* inst, const DB_REGINFO* history, const QO_LAYER* layer);

}  // namespace vyr::sqlserver
