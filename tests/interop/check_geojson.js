// Lints a GeoJSON file with @mapbox/geojsonhint (RFC 7946): node check_geojson.js FILE
// Prints every message; fails on any error (messages of level "message" are advice, such as
// coordinates with more than six decimals, and are only printed).
'use strict';
const fs = require('fs');
const geojsonhint = require('@mapbox/geojsonhint');

const messages = geojsonhint.hint(fs.readFileSync(process.argv[2], 'utf8'));
for (const m of messages) console.log(`${m.level || 'error'}: line ${m.line}: ${m.message}`);
const errors = messages.filter((m) => m.level !== 'message');
if (errors.length) process.exit(1);
console.log(`geojsonhint: no errors`);
