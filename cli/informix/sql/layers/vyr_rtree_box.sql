-- The x/y box of a spatial column from its R-tree index: xmin, xmax, ymin, ymax; four
-- zeros for an empty layer (every fragment of the index empty).
CREATE FUNCTION {routine} (i_owner VARCHAR(32), i_table_name VARCHAR(128), i_spatial_column VARCHAR(128))
  RETURNING FLOAT, FLOAT, FLOAT, FLOAT;
  DEFINE sql_code INTEGER;
  DEFINE box ST_Polygon;
  ON EXCEPTION IN (-937) SET sql_code
    RETURN 0.0, 0.0, 0.0, 0.0;
  END EXCEPTION;
  LET box = QO_BoundingBox(i_table_name, i_spatial_column);
  RETURN QO_Xmin(box), QO_Xmax(box), QO_Ymin(box), QO_Ymax(box);
END FUNCTION;
