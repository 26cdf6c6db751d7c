// Decodes a LAZ file with the laz-perf package and writes its point records, raw, to a file.
//   node lazperf_dump.js MODULE_DIR IN.laz OUT.bin
const fs = require('fs');
const path = require('path');
const [moduleDir, input, output] = process.argv.slice(2);
const { createLazPerf } = require(path.join(moduleDir, 'laz-perf', 'lib', 'index.js'));

createLazPerf().then((lp) => {
  const bytes = fs.readFileSync(input);
  const filePtr = lp._malloc(bytes.length);
  lp.HEAPU8.set(bytes, filePtr);
  const reader = new lp.LASZip();
  reader.open(filePtr, bytes.length);
  const count = reader.getCount();
  const length = reader.getPointLength();
  const pointPtr = lp._malloc(length);
  const out = Buffer.alloc(count * length);
  for (let i = 0; i < count; i++) {
    reader.getPoint(pointPtr);
    out.set(lp.HEAPU8.subarray(pointPtr, pointPtr + length), i * length);
  }
  fs.writeFileSync(output, out);
  reader.delete();
  lp._free(pointPtr);
  lp._free(filePtr);
});
