-- A registration's id generator: hands out a block of ids of one type, from a fragment
-- of returned ids first, else from the base row. The table lock is held to the end of the
-- procedure's own transaction only (it runs on the autonomous connection).
{verb} PROCEDURE {procedure}
  @id_type INTEGER, @num_requested_ids INTEGER, @base_id {base_type} OUTPUT, @num_obtained_ids INTEGER OUTPUT
AS
  SET NOCOUNT ON;
  DECLARE @num_ids INTEGER;
  IF @num_requested_ids < 0
  BEGIN
    BEGIN TRAN id_tran;
    UPDATE {table} WITH (tablockx, holdlock) SET base_id = base_id + @num_requested_ids
      WHERE id_type = @id_type AND num_ids = -1;
    DELETE FROM {table} WHERE id_type = @id_type AND num_ids <> -1;
    COMMIT TRAN id_tran;
    RETURN;
  END;
  IF @num_requested_ids > 0
    DECLARE I_cursor CURSOR FOR SELECT base_id, num_ids FROM {table} WITH (tablockx, holdlock)
      WHERE id_type = @id_type ORDER BY num_ids DESC FOR UPDATE
  ELSE
    DECLARE I_cursor CURSOR FOR SELECT base_id, num_ids FROM {table} WITH (tablockx, holdlock)
      WHERE id_type = @id_type AND num_ids = -1 FOR UPDATE;
  BEGIN TRAN id_tran;
  OPEN I_cursor;
  FETCH NEXT FROM I_cursor INTO @base_id, @num_ids;
  IF @num_requested_ids = 0
    SET @num_obtained_ids = 0
  ELSE IF @num_ids = -1
  BEGIN
    SET @num_obtained_ids = @num_requested_ids;
    UPDATE {table} SET base_id = base_id + @num_obtained_ids, last_id = @base_id WHERE CURRENT OF I_cursor;
  END
  ELSE IF @num_requested_ids = 1 AND @num_ids > 1
  BEGIN
    SET @num_obtained_ids = 1;
    UPDATE {table} SET base_id = base_id + 1, num_ids = num_ids - 1 WHERE CURRENT OF I_cursor;
  END
  ELSE
  BEGIN
    SET @num_obtained_ids = @num_ids;
    DELETE FROM {table} WHERE CURRENT OF I_cursor;
  END;
  CLOSE I_cursor;
  COMMIT TRAN id_tran;
  DEALLOCATE I_cursor
