// A show's files for the emulated PC: the default show that comes with the
// page, or the files a user drops (a show folder, its files, or a zip of
// them). The program opens its files as data\NAME, so every file goes into
// one folder under its own name, whatever folder it came from.

const MAX_SHOW_BYTES = 64 << 20;  // far more than a show of this kind holds

export async function defaultShow() {
  const list = await fetchOk('data/files.json').then((r) => r.json());
  const files = new Map();
  await Promise.all(list.map(async (name) => {
    files.set(name, new Uint8Array(await fetchOk(`data/${name}`).then((r) => r.arrayBuffer())));
  }));
  return files;
}

async function fetchOk(url) {
  const r = await fetch(url);
  if (!r.ok) throw new Error(`${url}: cannot load it (${r.status} ${r.statusText})`);
  return r;
}

// The files of a drop: folders are read through, zips unpacked.
export async function droppedShow(dataTransfer) {
  const found = [];  // {path, file}
  const entries = [...dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
  if (entries.length) {
    for (const entry of entries) await collectEntry(entry, '', found);
  } else {
    for (const file of dataTransfer.files) found.push({ path: file.name, file });
  }
  return showFromFiles(found);
}

// The files picked in a file dialog.
export async function chosenShow(fileList) {
  return showFromFiles([...fileList].map((file) => ({ path: file.webkitRelativePath || file.name, file })));
}

async function collectEntry(entry, prefix, found) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    found.push({ path: prefix + entry.name, file });
  } else if (entry.isDirectory) {
    const reader = entry.createReader();
    // A directory reader gives its entries in batches until an empty one.
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (!batch.length) break;
      for (const child of batch) await collectEntry(child, `${prefix}${entry.name}/`, found);
    }
  }
}

function tooLarge(path) { throw new Error(`${path}: the show is larger than ${MAX_SHOW_BYTES >> 20} MB`); }

async function showFromFiles(found) {
  const files = new Map();
  let total = 0;
  const add = (path, bytes) => {
    const name = path.split('/').pop();
    if (!name || name.startsWith('.')) return;  // folders, and hidden files such as .DS_Store
    total += bytes.length;
    if (total > MAX_SHOW_BYTES) tooLarge(path);
    // The shallowest of two files with one name wins (a zip's own folder).
    const depth = path.split('/').length;
    const old = files.get(name.toLowerCase());
    if (!old || depth < old.depth) files.set(name.toLowerCase(), { name, bytes, depth });
  };
  for (const { path, file } of found) {
    // Sizes first: no file that would pass the limit is read.
    if (file.size > MAX_SHOW_BYTES || (!/\.zip$/i.test(path) && total + file.size > MAX_SHOW_BYTES)) tooLarge(path);
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (/\.zip$/i.test(path)) {
      for (const [entry, data] of await readZip(file.name, bytes)) add(entry, data);
    } else {
      add(path, bytes);
    }
  }
  if (!files.size) throw new Error('nothing to play: drop a show folder, its files (vrede.mxm and the pictures) or a zip of them');
  return new Map([...files.values()].map((f) => [f.name, f.bytes]));
}

// --- Zip archives: the central directory, stored and deflated entries ------

const EOCD = 0x06054b50, CENTRAL = 0x02014b50, LOCAL = 0x04034b50;

// The files of a zip. Before anything is unpacked, the sizes its central
// directory gives are held against the show's limit (entries that share
// their data count each time, as they would unpack); an entry's unpacking
// stops at the size it gives, so that no entry can take more memory than
// its header said.
export async function readZip(zipName, bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const fail = (what) => { throw new Error(`${zipName}: ${what}`); };
  // The end record is in the last 22 bytes, or before a comment of up to 64 KiB.
  let end = -1;
  for (let p = bytes.length - 22; p >= Math.max(0, bytes.length - 22 - 0xFFFF); --p) {
    if (view.getUint32(p, true) === EOCD) { end = p; break; }
  }
  if (end < 0) fail('not a zip file (no central directory)');
  const count = view.getUint16(end + 10, true);
  const dirSize = view.getUint32(end + 12, true);
  let at = view.getUint32(end + 16, true);
  if (count === 0xFFFF || at === 0xFFFFFFFF) fail('a zip64 archive, which this page does not read; make an ordinary zip');
  if (at + dirSize > end) fail('damaged (the central directory lies outside the file)');

  const entries = [];
  let total = 0;
  for (let i = 0; i < count; ++i) {
    if (at + 46 > end || view.getUint32(at, true) !== CENTRAL) fail('damaged (a bad central directory entry)');
    const flags = view.getUint16(at + 8, true);
    const method = view.getUint16(at + 10, true);
    const crc = view.getUint32(at + 16, true);
    const packed = view.getUint32(at + 20, true);
    const size = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const name = new TextDecoder(flags & 0x800 ? 'utf-8' : 'latin1').decode(bytes.subarray(at + 46, at + 46 + nameLength));
    at += 46 + nameLength + extraLength + commentLength;
    if (name.endsWith('/')) continue;  // a folder
    if (flags & 1) fail(`${name} is encrypted`);
    if (method !== 0 && method !== 8) fail(`${name} is compressed by method ${method}; only stored and deflated files can be read`);
    total += size;
    if (total > MAX_SHOW_BYTES)
      fail(`the show would unpack to more than ${MAX_SHOW_BYTES >> 20} MB (${name} brings it to ${Math.ceil(total / (1 << 20))} MB)`);
    entries.push({ name, method, crc, packed, size, local });
  }

  const files = [];
  for (const { name, method, crc, packed, size, local } of entries) {
    if (local + 30 > bytes.length || view.getUint32(local, true) !== LOCAL) fail(`damaged (no local header for ${name})`);
    const data = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    if (data + packed > bytes.length) fail(`damaged (${name} is cut short)`);
    const raw = bytes.subarray(data, data + packed);
    let content;
    if (method === 0) {
      content = raw;
    } else {
      content = await inflate(raw, size).catch(() => null);
      if (!content) fail(`damaged (${name} does not decompress)`);
      if (content.length > size) fail(`damaged (${name} unpacks to more than the ${size} bytes its header gives)`);
    }
    if (content.length !== size || crc32(content) !== crc) fail(`damaged (${name} fails its check)`);
    files.push([name, content]);
  }
  return files;
}

// Inflates `raw`, stopping once it has made more than `size` bytes (what is
// returned is then longer than `size`). The packed bytes go in a few KiB at
// a time, as they are asked for, so that no piece unpacks to more than a
// few MiB (deflate packs at most about 1000 to 1).
async function inflate(raw, size) {
  let at = 0;
  const packed = new ReadableStream({
    pull(controller) {
      if (at >= raw.length) return controller.close();
      controller.enqueue(raw.slice(at, at + 4096));
      at += 4096;
    },
  }, { highWaterMark: 0 });
  const reader = packed.pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const out = new Uint8Array(size + 1);
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    const n = Math.min(value.length, out.length - length);
    out.set(value.subarray(0, n), length);
    length += n;
    if (length > size) {
      reader.cancel().catch(() => {});
      break;
    }
  }
  return out.subarray(0, length);
}

let crcTable = null;
function crc32(bytes) {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}
