// Runs the Khronos glTF validator over .glb files (or every .glb in given folders) and fails when
// any has an error. Usage: node validate.js PATH...   Warnings and infos are listed, not fatal.
'use strict';
const fs = require('fs');
const path = require('path');

let validator;
try {
  validator = require('gltf-validator');
} catch (e) {
  console.error('validate.js: the gltf-validator package is missing: run tools/npm.sh (./test does)');
  process.exit(2);
}

function files(args) {
  const out = [];
  for (const arg of args) {
    if (fs.statSync(arg).isDirectory()) {
      for (const name of fs.readdirSync(arg).sort()) if (name.endsWith('.glb')) out.push(path.join(arg, name));
    } else {
      out.push(arg);
    }
  }
  return out;
}

async function main() {
  const list = files(process.argv.slice(2));
  if (list.length === 0) {
    console.error('validate.js: no .glb files given');
    return 1;
  }
  let bad = 0;
  for (const file of list) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)));
    const issues = report.issues;
    console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ${issues.numInfos} infos`);
    for (const m of issues.messages) {
      // Severity 0 is an error, 1 a warning; infos and hints would only repeat "empty node".
      if (m.severity <= 1) console.log(`  ${m.severity === 0 ? 'error' : 'warning'} ${m.code} at ${m.pointer || '/'}: ${m.message}`);
    }
    if (issues.numErrors > 0) ++bad;
  }
  console.log(`validate.js: ${list.length - bad} of ${list.length} files without errors`);
  return bad > 0 ? 1 : 0;
}

main().then((code) => process.exit(code), (e) => {
  console.error(`validate.js: ${e && e.stack ? e.stack : e}`);
  process.exit(1);
});
