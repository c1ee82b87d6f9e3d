-- A lineage's change stamp by the rule of the tables' stamps (a new lineage takes the
-- time given unchanged); then every lineage stamped more than two days ago is forgotten.
CREATE PROCEDURE {routine} (lineageNameVal BIGINT, newTimeVal DATETIME YEAR TO SECOND)
  UPDATE {lineages_modified}
    SET time_last_modified = CASE WHEN time_last_modified >= newTimeVal
        THEN time_last_modified + 1 UNITS SECOND ELSE newTimeVal END
    WHERE lineage_name = lineageNameVal;
  IF DBINFO('sqlca.sqlerrd2') = 0 THEN
    INSERT INTO {lineages_modified} VALUES (lineageNameVal, newTimeVal);
  END IF;
  DELETE FROM {lineages_modified} WHERE TODAY - time_last_modified > 2 UNITS DAY;
END PROCEDURE;
