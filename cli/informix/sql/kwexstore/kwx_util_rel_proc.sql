-- The release of the kwx_util functions, fixed when they are created.
CREATE FUNCTION {routine} ()
  RETURNING INTEGER;
  DEFINE l_release_num INTEGER;
  LET l_release_num = {kwx_release};
  RETURN l_release_num;
END FUNCTION;
