// Identifier quoting shared by the light builds.
#pragma once

#include "vyr/types.h"

// 1 when the identifier holds a blank or one of !"%&'()*+,-./:;<=>?@[\]^`{|}~ or starts
// with a digit, '_', '#' or '$'; 0 for a null or empty identifier and otherwise.
int db_identifier_needs_quotes(const VYRWCHAR* identifier);
// Removes one pair of enclosing double quotes in place (the last character goes with
// the first) when the text begins with one.
void db_unquote_identifier(VYRWCHAR* text);
