-- Inserts a version. Under name rule 1 a taken name gets the first free decimal suffix
-- (50177 once the name would pass 64 characters); otherwise a taken name is 50177. Any
-- other failure returns its error number. The name used goes back in @nameVal.
CREATE PROCEDURE {owner}.VYR_versions_def_insert
  @nameVal NVARCHAR(64) OUTPUT, @ownerVal NVARCHAR(32), @versionIdVal INTEGER, @statusVal INTEGER,
  @stateIdVal BIGINT, @descVal NVARCHAR(64), @pNameVal NVARCHAR(64), @pOwnerVal NVARCHAR(32),
  @pVersionIdVal INTEGER, @dateVal DATETIME, @nameRuleVal INTEGER
AS
  SET NOCOUNT ON;
  DECLARE @baseName NVARCHAR(64), @workName NVARCHAR(80), @suffix INTEGER, @errNo INTEGER, @ret_val INTEGER,
    @done INTEGER, @msg NVARCHAR(256);
  SELECT @baseName = RTRIM(@nameVal);
  SET @workName = @baseName;
  SET @suffix = 0;
  SET @ret_val = 0;
  SET @done = 0;
  WHILE @done = 0
  BEGIN
    BEGIN TRY
      INSERT INTO {db}.{owner}.VYR_versions (name, owner, version_id, status, state_id, description, parent_name,
          parent_owner, parent_version_id, creation_time)
        VALUES (@workName, @ownerVal, @versionIdVal, @statusVal, @stateIdVal, @descVal, @pNameVal, @pOwnerVal,
          @pVersionIdVal, @dateVal);
      SET @errNo = 0;
    END TRY
    BEGIN CATCH
      SELECT @errNo = ERROR_NUMBER();
    END CATCH;
    IF @errNo = 0
      SET @done = 1
    ELSE IF @errNo = 2627 AND @nameRuleVal = 1
    BEGIN
      SELECT @suffix = @suffix + 1;
      SELECT @workName = @baseName + CAST(@suffix AS NVARCHAR(11));
      IF LEN(@workName) > 64
      BEGIN
        SET @ret_val = 50177;
        SET @msg = N'Unable to generate a name for ' + @baseName;
        RAISERROR (@msg, 16, -1);
        SET @done = 1;
      END;
    END
    ELSE IF @errNo = 2627
    BEGIN
      SET @ret_val = 50177;
      SET @msg = N'Version ' + @baseName + N' already exists.';
      RAISERROR (@msg, 16, -1);
      SET @done = 1;
    END
    ELSE
    BEGIN
      SET @ret_val = @errNo;
      SET @msg = N'Unable to create version ' + @baseName;
      RAISERROR (@msg, 16, -1);
      SET @done = 1;
    END;
  END;
  SET @nameVal = @workName;
  RETURN @ret_val
