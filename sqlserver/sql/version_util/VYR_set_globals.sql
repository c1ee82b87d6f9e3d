-- Writes the session version context: "VYR,<state>,<protected>,<is default>,<edit
-- version>;".
CREATE PROCEDURE {owner}.VYR_set_globals
  @current_state BIGINT, @protected CHAR(1), @is_default CHAR(1), @edit_version_id INTEGER
AS
  SET NOCOUNT ON;
  DECLARE @context VARCHAR(128), @binary VARBINARY(128);
  SELECT @context = 'VYR,' + CAST(@current_state AS VARCHAR(21)) + ',' + @protected + ',' + @is_default + ','
    + CAST(@edit_version_id AS VARCHAR(10)) + ';';
  SELECT @binary = CONVERT(VARBINARY(128), @context);
  SET CONTEXT_INFO @binary
