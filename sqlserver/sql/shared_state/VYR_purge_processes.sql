-- Removes the rows of every connection that is no longer alive; the process table stays
-- locked to the end, so no connection registers or leaves while it runs.
-- {liveness_column} is NULL for a dead connection after {liveness_join}.
CREATE PROCEDURE {owner}.VYR_purge_processes
{execute_as}AS
  SET NOCOUNT ON;
  DECLARE @vyr_id INTEGER, @alive INTEGER;
  BEGIN TRAN pinfo_tran;
  DECLARE pinfo_cursor CURSOR LOCAL {cursor_option}FOR SELECT PR.vyr_id, {liveness_column}
    FROM {db}.{owner}.VYR_process_information PR WITH {purge_hint} {liveness_join};
  OPEN pinfo_cursor;
  FETCH NEXT FROM pinfo_cursor INTO @vyr_id, @alive;
  WHILE @@FETCH_STATUS = 0
  BEGIN
    IF @alive IS NULL
      EXECUTE {db}.{owner}.VYR_pinfo_def_delete @vyr_id;
    FETCH NEXT FROM pinfo_cursor INTO @vyr_id, @alive;
  END;
  CLOSE pinfo_cursor;
  DEALLOCATE pinfo_cursor;
  COMMIT TRAN pinfo_tran
