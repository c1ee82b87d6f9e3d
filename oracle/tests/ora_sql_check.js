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
const { readGaps, runCheck, SetupError } = require('../../tests/support/grammar_check');

let grammar;
let gaps = [];

function rejection(statement) {
  try {
    grammar.parse(statement, 'oracle');
    return null;
  } catch (e) {
    return String(e.message || e).split('\n')[0].slice(0, 200);
  }
}

function excused(statement) {
  let text = statement;
  let matched = false;
  for (const g of gaps) {
    g.re.lastIndex = 0;
    if (!g.re.test(text)) continue;
    g.re.lastIndex = 0;
    text = text.replace(g.re, g.to);
    matched = true;
  }
  if (!matched) return 'no gap names what it lacks';
  const why = rejection(text);
  return why ? "with the gaps' stand-ins: " + text + '\n  ' + why : null;
}

// The texts (a text a line) checked: how many the grammar rejected beyond its gaps, and
// the report of each.
function check(statements) {
  let rejected = 0;
  let report = '';
  const seen = new Set();
  for (const sql of statements.split('\n')) {
    if (!sql.trim() || seen.has(sql)) continue;
    seen.add(sql);
    const why = rejection(sql);
    if (!why) continue;
    const still = excused(sql);
    if (!still) continue;
    ++rejected;
    report += 'rejected: ' + sql + '\n  ' + why + '\n  ' + still + '\n';
  }
  return { rejected, report };
}

// The check over the gaps file: the grammar loaded once, then any number of checks.
async function prepare(gapsFile) {
  try {
    grammar = require('@guanmingchiu/sqlparser-ts');
  } catch (e) {
    throw new SetupError('@guanmingchiu/sqlparser-ts is not installed (scripts/deps installs it): ' + e.message);
  }
  gaps = readGaps(gapsFile);
  try {
    await grammar.init();
  } catch (e) {
    throw new SetupError('the grammar did not start: ' + e.message);
  }
  return check;
}

module.exports = { prepare, SetupError };

if (require.main === module) runCheck(module.exports, 'ora_sql_check.js');
