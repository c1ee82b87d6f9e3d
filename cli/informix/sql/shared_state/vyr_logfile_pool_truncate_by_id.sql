-- One pooled log-file table emptied by its number (1 to 10); any other number does nothing.
CREATE PROCEDURE {routine} (table_idVal INTEGER)
  IF table_idVal = 1 THEN
    DELETE FROM vyr_vyr_logpool_1;
  ELIF table_idVal = 2 THEN
    DELETE FROM vyr_vyr_logpool_2;
  ELIF table_idVal = 3 THEN
    DELETE FROM vyr_vyr_logpool_3;
  ELIF table_idVal = 4 THEN
    DELETE FROM vyr_vyr_logpool_4;
  ELIF table_idVal = 5 THEN
    DELETE FROM vyr_vyr_logpool_5;
  ELIF table_idVal = 6 THEN
    DELETE FROM vyr_vyr_logpool_6;
  ELIF table_idVal = 7 THEN
    DELETE FROM vyr_vyr_logpool_7;
  ELIF table_idVal = 8 THEN
    DELETE FROM vyr_vyr_logpool_8;
  ELIF table_idVal = 9 THEN
    DELETE FROM vyr_vyr_logpool_9;
  ELIF table_idVal = 10 THEN
    DELETE FROM vyr_vyr_logpool_10;
  END IF;
END PROCEDURE;
