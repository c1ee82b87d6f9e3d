// Text fragments that several DBMS families' layer SELECTs share word for word, for the
// tables of those families (vyr/common/layer_sql_dialect.h), wherever each is kept.
#pragma once

#define VYR_LAYER_SQL_COMMON_HEAD                                                           \
  "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, " \
  "minm, maxz, maxm, eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, "       \
  "spatial_column, cdate, layer_config, optimal_array_size, stats_date, ly.minimum_id, "   \
  "base_layer_id, "

#define VYR_LAYER_SQL_FROM_JOIN "%s FROM %U ly LEFT OUTER JOIN %U sr2 ON ly.secondary_srid = sr2.srid, %U sr WHERE "
#define VYR_LAYER_SQL_FROM_PLAIN "%s FROM %U ly, %U sr WHERE "
