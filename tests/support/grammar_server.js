// One grammar check (tsql_check.js, db2_check.js, ora_sql_check.js) served to every
// test program of a run, so that node starts once for them all and not once for each set
// of texts: a start costs a fifth to a third of a second, and a run asks several hundred
// times.
// Usage: node grammar_server.js <socket name> <check script> <gaps file>
//
// It listens on the abstract local socket of that name (vyr_grammar_check.h names it by
// the check, its gaps and the grammar). A client sends its texts, a text a line, and
// closes its side; the answer is the check's exit status on the first line ("0" all
// accepted or excused, "1" some rejected), then the check's report, then the end of
// the connection. The server leaves when no client has come for IDLE_MS, and at once
// (status 0) when another server already holds the name. It exits with status 2 when
// the check cannot start (the grammar's package missing, a gaps line not of its form):
// the client then runs the check on its own, which says why.
'use strict';
const net = require('net');
const path = require('path');

const IDLE_MS = 20000;

if (process.argv.length !== 5) {
  console.error('usage: node grammar_server.js <socket name> <check script> <gaps file>');
  process.exit(2);
}
const [name, checkScript, gapsFile] = process.argv.slice(2);

(async () => {
  const checkTexts = await require(path.resolve(checkScript)).prepare(gapsFile);
  let open = 0;
  let last = Date.now();
  const server = net.createServer((conn) => {
    ++open;
    const chunks = [];
    conn.on('data', (chunk) => chunks.push(chunk));
    conn.on('end', () => {
      let answer;
      try {
        const { rejected, report } = checkTexts(Buffer.concat(chunks).toString('utf8'));
        answer = (rejected ? '1' : '0') + '\n' + report;
      } catch (e) {
        answer = '2\nthe grammar check failed: ' + e.stack + '\n';
      }
      conn.end(answer);
    });
    conn.on('close', () => {
      --open;
      last = Date.now();
    });
    conn.on('error', () => {});
  });
  server.on('error', (e) => process.exit(e.code === 'EADDRINUSE' ? 0 : 2));
  server.listen('\0' + name);
  setInterval(() => {
    if (open === 0 && Date.now() - last > IDLE_MS) process.exit(0);
  }, 1000);
})().catch((e) => {
  console.error(e.message);
  process.exit(2);
});
