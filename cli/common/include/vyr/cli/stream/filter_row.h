// The in-memory test of a fetched row's shape against a stream's spatial filters on a
// CLI back-end (the envelope stage, then the shapes), and the shape a filter envelope
// stands for when a DBMS's own primary filter binds it.
#pragma once

#include <cstdint>

#include "vyr/common/spatial_filter.h"
#include "vyr/layer_record.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::cli {

// The filters of a stream and the work the tests keep beside them (the stream's fields).
struct FilterWork {
  int16_t count;
  QO_FILTER* filters;
  int32_t option;                    // the server's search option
  SPATIAL_SEARCH_RECORD** searches;  // made at the first test
  void** results;                    // one int32_t per filter
};

// Makes the tests' records at the first use; 0, -12 or the maker's error.
int db_filter_work_init(const FilterWork& work);
void db_filter_work_release(const FilterWork& work);
// 0 when the row passes every filter (result: each filter's answer), -1 when it does
// not (a NULL shape never does), or the error of the test (a shape the library cannot
// read answers its mapped error).
int db_filter_row(const FilterWork& work, QO_LAYER* layer, COMPRESSED_FEATURE* shape, int16_t indicator,
                  int32_t* result);
// The shape of a filter envelope (system units): a point or a two-point line when the
// envelope has no width or height, else a rectangle, or for a geography layer a ring
// whose long edges are cut into steps of about 25 km. 0, -1 when a geography layer's
// reference has no spheroid, or the mapped shape error.
int db_filter_shape_make(const QO_LAYER* layer, const int64_t envelope[4], KxShape shape);

}  // namespace vyr::cli
