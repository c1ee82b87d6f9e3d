// The feature side of a single-row update of a binary layer: a new shape for the row is
// written as its feature row (F<n>) and grid rows (S<n>) under the feature id the row
// holds, or under a new feature id for a row without a feature, before the row's UPDATE
// stores that id. The caller holds a savepoint that a failure goes back to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stream/ora_change_stream.h"
#include "vyr/shape/shape.h"

struct DB_STREAM;

namespace vyr::ora {

// The feature id the row of `row_id` holds: -1 for a NULL shape; -1005 when no row has
// that id; -51 with the DBMS error in the stream.
int32_t S_get_fid_xmlid_by_rowid(DB_STREAM* stream, OraChangeStream* change, const std::u16string& key_column,
                                 int64_t row_id, int64_t* fid);
// The writers keep the layer's feature statements in *writer, made on first need for the
// stream's layer (-20 when it is not layer_id's).
// The row's feature rewritten in place with the new shape, under the same id: its old
// grid rows go by one delete, the new ones are written after it; a feature row that is
// missing is written again.
int32_t S_update_row_feature_xml(DB_STREAM* stream, std::shared_ptr<OraLayerInsert>* writer, int32_t layer_id,
                                 const DB_REGINFO* reg, COMPRESSED_FEATURE* shape, int64_t fid);

// A row without a feature: a new feature id from the server's hook, the feature and grid
// rows written under it; *fid the new id.
int32_t S_insert_row_feature_xml(DB_STREAM* stream, std::shared_ptr<OraLayerInsert>* writer, int32_t layer_id,
                                 COMPRESSED_FEATURE* shape, int64_t* fid);

// One row of an update by condition as its feature rows see it: its ROWID and the
// feature id it holds (-1 none); of an update of XML columns, the document id it holds
// in each (-1 none), in the order of the columns asked for.
struct OraFeatureRowRef {
  std::u16string rowid;
  int64_t fid = -1;
  std::u16string feature_rowid;  // its feature row's ROWID, for the batched update
  std::vector<int32_t> doc_ids;
};
// The rows of the change's condition that hold a feature, and those whose shape is
// NULL, read 100 a fetch, the condition's parameters bound: -51 with the DBMS error in
// the stream; an invalid column of the condition (-38) as it is.
int32_t S_init_select_existing_features_xml(DB_STREAM* stream, OraChangeStream* change,
                                            std::vector<OraFeatureRowRef>* rows);
int32_t S_init_select_non_existent_features_xml(DB_STREAM* stream, OraChangeStream* change,
                                                std::vector<OraFeatureRowRef>* rows);
// The features of `count` rows of an update by condition (from `first`) given the shape
// by one UPDATE of their feature rows' ids (the first batch prepares the writer), their
// old grid rows deleted and the new ones gathered; S_update_features_grid_rows sends
// them after the last batch.
int32_t S_update_features_by_rowids(DB_STREAM* stream, std::shared_ptr<OraLayerInsert>* writer, int32_t layer_id,
                                    const DB_REGINFO* reg, COMPRESSED_FEATURE* shape,
                                    const std::vector<OraFeatureRowRef>& rows, size_t first, size_t count);
int32_t S_update_features_grid_rows(DB_STREAM* stream, std::shared_ptr<OraLayerInsert>* writer);
// The rows of the change's condition with the document ids they hold in the XML columns
// at `xml` (positions among the change's columns), 100 a fetch, the condition's
// parameters bound: -51 with the DBMS error in the stream.
int32_t S_init_select_existing_xml(DB_STREAM* stream, OraChangeStream* change, const std::vector<int16_t>& xml,
                                   std::vector<OraFeatureRowRef>* rows);
// Their texts.
std::u16string S_build_select_existing_sql(const OraChangeStream& change);
std::u16string S_build_select_existing_xml_sql(const OraChangeStream& change, const std::vector<int16_t>& xml);
std::u16string S_build_select_no_feature_sql(const OraChangeStream& change);

}  // namespace vyr::ora
