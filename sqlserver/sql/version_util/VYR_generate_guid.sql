-- A new GUID text in braces, for functions, which may not call NEWID() themselves.
CREATE VIEW {owner}.VYR_generate_guid
AS
  SELECT NCHAR(123) + CONVERT(NVARCHAR(36), NEWID()) + NCHAR(125) AS guidstr
