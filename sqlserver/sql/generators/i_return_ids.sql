-- Gives a block back: the unused tail of the last block handed out moves the base back
-- when nobody took ids since; any other block is kept as a fragment.
{verb} PROCEDURE {procedure}
  @id_type INTEGER, @base_id {base_type}, @num_ids INTEGER
AS
  SET NOCOUNT ON;
  DECLARE @last_id {base_type};
  DECLARE @fetched_base_id {base_type};
  BEGIN TRAN id_tran;
  SELECT @last_id = last_id, @fetched_base_id = base_id FROM {table} WITH (tablockx, holdlock)
    WHERE id_type = @id_type AND num_ids = -1;
  IF @last_id < @base_id AND @base_id + @num_ids = @fetched_base_id
    UPDATE {table} SET base_id = @base_id WHERE id_type = @id_type AND num_ids = -1
  ELSE
    INSERT INTO {table} (base_id, num_ids, id_type) VALUES (@base_id, @num_ids, @id_type);
  COMMIT TRAN id_tran
