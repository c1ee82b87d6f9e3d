CREATE OR REPLACE VIEW ALL_ST_GEOMETRY_COLUMNS_V
  AS SELECT owner,table_name,column_name,geometry_type,properties,srid
  FROM VYR.st_geometry_columns
