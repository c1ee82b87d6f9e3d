-- Classifies a coordinate system by the keyword its definition starts with.
DECLARE
  def_buffer varchar(6);
BEGIN
  def_buffer := substr(NEW.DEFINITION,1,6);
  IF def_buffer = 'GEOGCS' THEN
    NEW.TYPE :='GEOGRAPHIC';
  ELSIF def_buffer = 'PROJCS' THEN
    NEW.TYPE := 'PROJECTED';
  ELSE
    NEW.TYPE := 'UNSPECIFIED';
  END IF;
  RETURN NEW;
END;
