-- One new GUID text in braces.
CREATE FUNCTION {owner}.retrieve_guid ()
RETURNS NVARCHAR(38)
AS
BEGIN
  DECLARE @guid NVARCHAR(38);
  SELECT @guid = guidstr FROM {db}.{owner}.VYR_generate_guid;
  RETURN @guid;
END
