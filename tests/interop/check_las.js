// Reads a LAS file with las-js, an independent LAS 2.0 reader, and compares it with what the
// report holds: node check_las.js FILE.las EXPECTED.json
// EXPECTED: {curves: [names], rows: [[depth, value|null, raw|null], ...], relative: tolerance
// of the written values, well: {MNEMONIC: data}, other: [texts in ~Other]}
'use strict';
const fs = require('fs');
const { Las } = require('las-js');

const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
}
function near(read, want, relative) {
  if (want === 0) return Math.abs(read) <= 1e-12;
  return Math.abs(read - want) <= relative * Math.abs(want);
}

(async () => {
  const las = new Las(process.argv[2]);
  const expected = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
  check((await las.version()) === 2, 'VERS is not 2.0');
  check((await las.wrap()) === false, 'WRAP is not NO');
  const header = await las.header();
  check(JSON.stringify(header) === JSON.stringify(expected.curves), `curves ${header}`);
  const well = await las.wellParams();
  const nullValue = Number(well.NULL.value);
  check(nullValue === -999.25, `NULL ${well.NULL.value}`);
  for (const [mnemonic, data] of Object.entries(expected.well))
    check(well[mnemonic] && well[mnemonic].value === data,
          `~Well ${mnemonic}: ${well[mnemonic] && well[mnemonic].value} instead of ${data}`);
  const other = await las.other();
  for (const text of expected.other) check(other.includes(text), `~Other lacks "${text}": ${other}`);
  const data = await las.data();
  check(data.length === expected.rows.length, `${data.length} rows instead of ${expected.rows.length}`);
  data.forEach((row, i) => {
    const want = expected.rows[i] || [];
    check(row.length === 3, `row ${i}: ${row.length} fields`);
    // Depths are written in full.
    check(near(row[0], want[0], 1e-12), `row ${i}: depth ${row[0]} instead of ${want[0]}`);
    for (let c = 1; c < 3; ++c) {
      if (want[c] === null) check(row[c] === nullValue, `row ${i} ${header[c]}: ${row[c]} instead of NULL`);
      else check(near(row[c], want[c], expected.relative), `row ${i} ${header[c]}: ${row[c]} instead of ${want[c]}`);
    }
  });
  if (failures.length) {
    console.error(failures.slice(0, 20).join('\n'));
    process.exit(1);
  }
  console.log(`las-js read ${data.length} rows of ${header.length} curves`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
