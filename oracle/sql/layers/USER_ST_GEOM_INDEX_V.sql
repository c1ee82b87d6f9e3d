CREATE OR REPLACE VIEW USER_ST_GEOM_INDEX_V
  AS SELECT table_name,column_name,index_id,grid,srid,commit_int,version,status,index_name,uniqueness,distinct_keys,blevel,leaf_blocks,clustering_factor,density,num_rows,num_nulls,sample_size,last_analyzed,user_stats,st_funcs
  FROM VYR.ST_GEOMETRY_INDEX
  WHERE owner IN (SELECT USER
  FROM DUAL)
