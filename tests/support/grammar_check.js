// What the grammar checks (tsql_check.js, db2_check.js, ora_sql_check.js) share: the
// gaps file, a rejected statement excused by the gaps that name what it lacks, the texts
// checked a line each, and the command line. A check hands in its dialect's own steps:
//   load()           the grammar's parser, or its promise (throws SetupError when its
//                    package is missing)
//   named(text)      the text with its markers named, as the grammar takes them
//   reshape(text)    the statements to parse: the text itself, or those of a body whose
//                    frame the check read itself
//   parse(p, s)      throws when the grammar rejects the statement s
//   part(text)       a text that a gap's stand-in holding ";" parted, as statements
//
// A line of the gaps file names one construct the grammar lacks and says what takes its
// place:
//     <regular expression> => <stand-in> # why
// (an empty stand-in removes the construct; "$1" and the like name the expression's
// groups). Each line whose expression matches the rejected text rewrites every match;
// the text must then parse, so a gap excuses its construct and nothing else.
'use strict';
const fs = require('fs');

// A check that cannot start: its message, and exit status 2.
class SetupError extends Error {}

function readGaps(file) {
  const gaps = [];
  fs.readFileSync(file, 'utf8').split('\n').forEach((line, i) => {
    const l = line.trim();
    if (!l || l.startsWith('#')) return;
    const m = l.match(/^(.+?) =>(?: (.*?))? # (.+)$/);
    if (!m) throw new SetupError(file + ':' + (i + 1) + ': not "<expression> => <stand-in> # why": ' + l);
    gaps.push({ line: i + 1, re: new RegExp(m[1], 'gi'), to: m[2] || '' });
  });
  return gaps;
}

function grammarCheck(dialect) {
  let parser;
  let gaps = [];

  // The grammar's verdict on one statement: null when it parses, else its message.
  function rejection(statement) {
    try {
      dialect.parse(parser, statement);
      return null;
    } catch (e) {
      return String(e.message || e).split('\n')[0].slice(0, 200);
    }
  }

  // A statement the grammar rejects with every gap that matches it rewritten: null when
  // the result parses (its statements, when a stand-in parted it), else why not.
  function excused(statement, depth = 0) {
    // A gap is one line: a text's line breaks (trigger bodies) count as blanks there.
    let text = statement.replace(/[\r\n]/g, ' ');
    let matched = false;
    for (const g of gaps) {
      g.re.lastIndex = 0;
      if (!g.re.test(text)) continue;
      g.re.lastIndex = 0;
      text = text.replace(g.re, g.to);
      matched = true;
    }
    if (!matched) return (depth ? 'in the statement parted from it: ' + text + '\n  ' : '') + 'no gap names what it lacks';
    const pieces = text.includes(';') ? dialect.part(text) : [text];
    for (const piece of pieces) {
      const why = rejection(piece);
      if (!why) continue;
      // A statement parted from the others is checked as they are, its own gaps excused.
      const still = pieces.length > 1 && depth < 2 ? excused(piece, depth + 1) : 'with the gaps\' stand-ins: ' + piece + '\n  ' + why;
      if (still) return still;
    }
    return null;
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
      const text = dialect.named(sql);
      for (const statement of dialect.reshape(text)) {
        const why = rejection(statement);
        if (!why) continue;
        const still = excused(statement);
        if (!still) continue;
        ++rejected;
        const where = statement === text ? '' : '\n  in: ' + text;
        report += 'rejected: ' + statement + where + '\n  ' + why + '\n  ' + still + '\n';
      }
    }
    return { rejected, report };
  }

  // The check over the gaps file: the grammar loaded once, then any number of checks.
  async function prepare(gapsFile) {
    parser = await dialect.load();
    gaps = readGaps(gapsFile);
    return check;
  }

  return { prepare, SetupError };
}

// A check's load() of node-sql-parser's build of one dialect alone: the build of every
// dialect takes a third longer to load.
function nodeSqlParser(dialect) {
  return () => {
    let Parser;
    try {
      ({ Parser } = require('node-sql-parser/build/' + dialect));
    } catch (e) {
      throw new SetupError('node-sql-parser is not installed (scripts/deps installs it): ' + e.message);
    }
    return new Parser();
  };
}

// The check run on its own: node <check> <gaps file> <statements file>. Exit status 1
// when any text is reported, 2 on a usage or set-up error.
function runCheck(checkModule, script) {
  if (process.argv.length !== 4) {
    console.error('usage: node ' + script + ' <gaps file> <statements file>');
    process.exit(2);
  }
  checkModule
    .prepare(process.argv[2])
    .then((checkTexts) => {
      const { rejected, report } = checkTexts(fs.readFileSync(process.argv[3], 'utf8'));
      process.stdout.write(report);
      process.exit(rejected ? 1 : 0);
    })
    .catch((e) => {
      console.error(e instanceof SetupError ? e.message : 'the check did not start: ' + e.stack);
      process.exit(2);
    });
}

module.exports = { grammarCheck, nodeSqlParser, readGaps, runCheck, SetupError };
