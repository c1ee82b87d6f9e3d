DECLARE
  parsed varchar[] := '[0:1]={NULL,NULL}';
  pos    integer;
  len    integer;
BEGIN
  IF Version_Name IS NULL OR Version_Name = '' THEN
    RETURN parsed;
  END IF;
  pos := strpos(Version_Name, '.');
  IF pos = 0 THEN
    parsed[1] := Version_Name;
    RETURN parsed;
  END IF;
  len := length(Version_Name);
  parsed[0] := NULLIF(substring(Version_Name FROM 0 FOR pos), '');
  parsed[1] := NULLIF(substring(Version_Name FROM pos + 1 FOR len), '');
  RETURN parsed;
END;
