-- A new global id in braces (38 characters).
CREATE PROCEDURE {owner}.next_globalid
  @guid NVARCHAR(38) OUTPUT
AS
  SET NOCOUNT ON;
  SELECT @guid = N'{' + CAST(NEWID() AS NVARCHAR(36)) + N'}'
