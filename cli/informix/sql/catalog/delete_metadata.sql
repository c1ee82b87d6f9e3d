-- Up to ten metadata records in one call, each the caller's own (or any for the admin):
-- one record of another owner refuses the whole call.
CREATE PROCEDURE {routine} (id1 INTEGER, id2 INTEGER, id3 INTEGER, id4 INTEGER, id5 INTEGER, id6 INTEGER,
    id7 INTEGER, id8 INTEGER, id9 INTEGER, id10 INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-266, -274) SET sql_code
    IF sql_code = -266 THEN RETURN -20220; END IF;
    RETURN -20025;
  END EXCEPTION;
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {metadata}
      WHERE record_id IN (id1, id2, id3, id4, id5, id6, id7, id8, id9, id10) AND object_owner <> USER) THEN
    RETURN -20025;
  END IF;
  DELETE FROM {metadata} WHERE record_id IN (id1, id2, id3, id4, id5, id6, id7, id8, id9, id10);
  RETURN 0;
END PROCEDURE;
