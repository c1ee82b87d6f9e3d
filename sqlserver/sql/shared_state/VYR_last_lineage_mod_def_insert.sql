-- A lineage's stamp never stands still nor moves back: a time not after the stored one
-- becomes the stored one plus a second. A first stamp goes in as passed.
CREATE PROCEDURE {owner}.VYR_last_lineage_mod_def_insert
  @lineageNameVal BIGINT, @newTimeVal DATETIME
AS
  SET NOCOUNT ON;
  DECLARE @current DATETIME;
  BEGIN TRAN last_lineage_mod_tran;
  SELECT @current = time_last_modified FROM {db}.{owner}.VYR_lineages_modified WITH (TABLOCKX, HOLDLOCK)
    WHERE lineage_name = @lineageNameVal;
  IF @current IS NOT NULL
  BEGIN
    IF DATEDIFF(second, @current, @newTimeVal) <= 0
      SET @newTimeVal = DATEADD(second, 1, @current);
    UPDATE {db}.{owner}.VYR_lineages_modified SET time_last_modified = @newTimeVal
      WHERE lineage_name = @lineageNameVal;
  END
  ELSE
    INSERT INTO {db}.{owner}.VYR_lineages_modified (lineage_name, time_last_modified)
      VALUES (@lineageNameVal, @newTimeVal);
  COMMIT TRAN last_lineage_mod_tran
