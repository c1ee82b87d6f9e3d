// Parses statement texts with an independent Oracle grammar (@guanmingchiu/sqlparser-ts,
// dialect oracle). Usage: node ora_sql_check.js <gaps file> <statements file>
// The statements file holds one text a line. The test programs reach the same check
// through tests/support/grammar_server.js, one node for a run's many checks.
//
// A text the grammar rejects is a fault unless the gaps file excuses it. A line of that
// file names one construct the grammar lacks and says what takes its place:
//     <regular expression> => <stand-in> # why
// (an empty stand-in removes the construct; "$1" and the like name the expression's
// groups). Each line whose expression matches the rejected text rewrites every match;
// the text must then parse, so a gap excuses its construct and nothing else. The grammar
// parses no PL/SQL: a block's stand-in is a statement it parses, and the block's own
// text is checked by the tests of the code that sends it.
// Exit status 1 when any text is reported, 2 on a usage or set-up error (the grammar's
// package missing, a gaps line not of that form).
'use strict';
const { grammarCheck, runCheck, SetupError } = require('../../tests/support/grammar_check');

async function load() {
  let grammar;
  try {
    grammar = require('@guanmingchiu/sqlparser-ts');
  } catch (e) {
    throw new SetupError('@guanmingchiu/sqlparser-ts is not installed (scripts/deps installs it): ' + e.message);
  }
  try {
    await grammar.init();
  } catch (e) {
    throw new SetupError('the grammar did not start: ' + e.message);
  }
  return grammar;
}

// The texts go to the grammar as they are: no markers to name, no body of its own to
// read, and no stand-in parts a text.
module.exports = grammarCheck({
  load,
  named: (text) => text,
  reshape: (text) => [text],
  parse: (grammar, statement) => grammar.parse(statement, 'oracle'),
  part: (text) => [text],
});

if (require.main === module) runCheck(module.exports, 'ora_sql_check.js');
