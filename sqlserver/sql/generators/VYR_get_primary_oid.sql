-- Ids of the system objects: one UPDATE hands out a block and reports the old base.
-- Type -1 asks for the release of this form of the procedure.
{verb} PROCEDURE {owner}.VYR_get_primary_oid
  @id_type INTEGER, @num_ids INTEGER, @base_id BIGINT OUTPUT
AS
  SET NOCOUNT ON;
  DECLARE @baseidTable TABLE (oldbaseid BIGINT);
  IF @id_type = -1
  BEGIN
    SET @base_id = 3;
    RETURN;
  END;
  BEGIN TRAN id_tran;
  UPDATE {db}.{owner}.VYR_object_ids SET base_id = base_id + @num_ids
    OUTPUT Deleted.base_id INTO @baseidTable WHERE id_type = @id_type;
  SELECT @base_id = oldbaseid FROM @baseidTable;
  COMMIT TRAN id_tran
