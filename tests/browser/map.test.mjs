// The pages of `rifftree --map`, loaded in headless Chromium and checked
// from the DOM once their script has run: a box for every chunk line (or
// run of chunks) at its position and of its width, problem boxes marked,
// the tree holding the text dump's lines, a click on a box selecting its
// line, a hover showing the chunk, and no request leaving the page.
//
// Environment: RIFFTREE, MAKE_SAMPLES, MAKE_INPUTS (programs), WORK (a folder
// for inputs and pages), SHOTS (where the screenshots go), CHROMIUM.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { chromium } from "playwright-core";

const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
};
const rifftree = env("RIFFTREE");
const work = env("WORK");
const shots = process.env.SHOTS;
mkdirSync(work, { recursive: true });

let browser, profile;

before(async () => {
  profile = mkdtempSync(join(tmpdir(), "rifftree-map-"));
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--font-render-hinting=none"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  // A fresh profile of its own: launchPersistentContext takes the folder.
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium", args, headless: true,
    viewport: { width: 1400, height: 900 },
  });
});

after(async () => {
  if (browser) await browser.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

// Runs rifftree; returns its standard output (the status may be 1 with -c).
function run(args) {
  const r = spawnSync(rifftree, args, { maxBuffer: 1 << 30, cwd: work });
  assert.ok(r.status === 0 || r.status === 1, `rifftree ${args.join(" ")} exited ${r.status}: ${r.stderr}`);
  return r.stdout;
}

// The page of files in mode, written to WORK/name.html, and the text dump
// of the same run.
function pages(name, mode, files) {
  const html = run(["--map", ...mode, ...files]);
  const path = join(work, name + ".html");
  writeFileSync(path, html);
  const text = run([...mode, ...files]).toString("latin1");
  return { path, bytes: html.length, text };
}

// Opens a page and collects every request it makes.
async function open(path) {
  const page = await browser.newPage();
  const requests = [];
  const errors = [];
  page.on("request", (r) => requests.push(r.url()));
  page.on("pageerror", (e) => errors.push(e.message));
  const t0 = Date.now();
  await page.goto("file://" + path, { waitUntil: "load" });
  const ms = Date.now() - t0;
  assert.deepEqual(errors, [], "the page's script threw");
  // The page itself is the only thing it loads.
  assert.deepEqual(requests, ["file://" + path], "the page made a request");
  return { page, ms, requests };
}

// What the DOM of section s says: its boxes, where their style puts them
// and, for those laid out, where the browser drew them.  Of the boxes
// narrower than a pixel only the first of each pixel column is laid out.
async function boxes(page, s) {
  return page.evaluate((s) => {
    const sec = document.querySelectorAll("section.rt-file")[s];
    const band = sec.querySelector(".rt-band");
    const br = band.getBoundingClientRect();
    const out = [];
    for (const b of sec.querySelectorAll(".rt-rows .b[data-i]")) {
      const style = getComputedStyle(b);
      const shown = style.display !== "none";
      const r = shown ? b.getBoundingClientRect() : null;
      out.push({ left: parseFloat(b.style.left), width: parseFloat(b.style.width), count: b.dataset.count ? +b.dataset.count : 0,
        x: r && r.left - br.left, w: r && r.width, cls: b.className, top: parseFloat(style.top), shown });
    }
    return { dom: +band.dataset.dom, length: +band.dataset.length, width: br.width, boxes: out,
      over: sec.querySelectorAll(".rt-rows .b.ov").length, cut: sec.querySelector(".rt-cut")?.dataset.cut,
      trail: sec.querySelectorAll(".rt-rows .b.trail").length };
  }, s);
}

const chunkLine = /^([0-9A-F]{8,}) ( *)(.{4}) \(([0-9A-F]{8})\)/;

// The chunk lines of a text dump: offset, depth, size, and the end of the
// span, clamped to the list that holds it.
function chunks(text) {
  const out = [], ends = [];
  for (const line of text.split("\n")) {
    const m = chunkLine.exec(line);
    if (!m) continue;
    const o = parseInt(m[1], 16), d = m[2].length / 4, size = parseInt(m[4], 16);
    const end = d > 0 ? Math.min(o + 8 + size, ends[d - 1]) : o + 8 + size;
    ends[d] = end;
    out.push({ o, d, size, end, line });
  }
  return out;
}

// Style values come back with six significant digits.
const near = (got, want) => Math.abs(got - want) <= Math.max(1e-9, Math.abs(want) * 1e-5);

// Every chunk line has its box in order, on the row of its level, from its
// offset across its span (up to the end of the file); a run box stands for
// as many lines as it counts, up to the end of the last.
function checkGeometry(map, lines) {
  const px = map.width / map.dom;
  let at = 0, shown = 0;
  for (const b of map.boxes) {
    const line = lines[at];
    assert.ok(line, `more boxes than chunk lines (box ${at})`);
    const last = lines[at + Math.max(b.count, 1) - 1];
    const drawn = Math.min(Math.max(last.end, line.o + 8), map.length) - line.o;
    const where = `box ${at} (${line.line.trim()})`;
    assert.equal(b.top, line.d * 22 + 1, `${where} is on the row of its level`);
    assert.ok(near(b.left, (line.o / map.dom) * 100), `${where} starts at its offset (${b.left}%)`);
    assert.ok(near(b.width, (drawn / map.dom) * 100), `${where} is as wide as its span (${b.width}%)`);
    if (b.shown) {
      shown++;
      // Within a pixel, or the float precision of layout on a band of
      // millions of pixels.
      const slack = 1 + map.width * 3e-7;
      assert.ok(Math.abs(b.x - line.o * px) < slack, `${where} is drawn at its offset (${b.x} px, not ${line.o * px})`);
      assert.ok(Math.abs(b.w - Math.max(drawn * px, 1)) < slack, `${where} is drawn as wide as its span`);
    } else {
      assert.ok(drawn * px < 1, `${where}, wider than a pixel, is laid out`);
    }
    at += b.count || 1;
  }
  assert.equal(at, lines.length, "every chunk line has its box");
  assert.ok(shown > 0);
}

// The tree's lines, all of them built, are the text dump's lines.
async function treeText(page, s) {
  return page.evaluate((s) => {
    const sec = document.querySelectorAll("section.rt-file")[s];
    return [...sec.querySelectorAll(".rt-tree .ln")].map((l) => l.textContent);
  }, s);
}

// Clicks box i of section s and returns the selected line and the title
// of the details.
async function clickBox(page, s, i, real) {
  const sel = `section.rt-file:nth-of-type(${s + 1}) .rt-rows .b[data-i="${i}"]`;
  if (real) await page.click(sel);
  else await page.dispatchEvent(sel, "click");
  return page.evaluate((s) => {
    const sec = document.querySelectorAll("section.rt-file")[s];
    const lines = sec.querySelectorAll(".rt-tree .ln.sel");
    return { lines: [...lines].map((l) => l.textContent), ids: [...lines].map((l) => l.dataset.i),
      box: [...sec.querySelectorAll(".rt-rows .b.sel")].map((b) => b.dataset.i),
      title: sec.querySelector(".rt-side h3")?.textContent };
  }, s);
}

function shot(page, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  return page.screenshot({ path: join(shots, name) });
}

test("sox WAVE: boxes, tree, click and hover", async () => {
  const wav = join(work, "sox.wav");
  execFileSync("sox", ["-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "440"]);
  const p = pages("sox", ["-v", "-c"], ["sox.wav"]);
  const { page } = await open(p.path);
  const lines = chunks(p.text);
  const map = await boxes(page, 0);
  checkGeometry(map, lines);
  assert.equal(map.dom, statSync(wav).size);
  assert.deepEqual(await treeText(page, 0), p.text.replace(/\n$/, "").split("\n"));
  // A real click on the data chunk, the widest box below the form.
  const picked = await clickBox(page, 0, lines.findIndex((l) => l.line.includes("data (")), true);
  assert.equal(picked.lines.length, 1);
  assert.match(picked.lines[0], /^00000024     data \(/);
  assert.equal(picked.title, "data");
  // The form folds at the mark left of its line, and unfolds again.
  const form = page.locator('.rt-tree .n[data-n="0"]');
  await page.click('.rt-tree .ln[data-i="0"]', { position: { x: 8, y: 8 } });
  assert.match(await form.getAttribute("class"), /\bfold\b/);
  assert.equal(await page.locator('.rt-tree .ln[data-i="1"]').isVisible(), false);
  await page.click('.rt-tree .ln[data-i="0"]', { position: { x: 8, y: 8 } });
  assert.equal(await page.locator('.rt-tree .ln[data-i="1"]').isVisible(), true);
  await page.hover('.rt-rows .b[data-i="0"]', { position: { x: 200, y: 10 } });
  const tip = await page.textContent(".rt-tip");
  assert.match(tip, /^RIFF 'WAVE'\nposition 00000000 \(0\)\nsize     [0-9A-F]{8} \([0-9,]+\)\nspan     00000000 – /);
  await page.close();
});

test("ffmpeg AVI: every chunk of the movi list, problems marked, screenshot", async () => {
  const avi = join(work, "ffmpeg.avi");
  execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "4", "-c:v", "mjpeg", "-q:v", "6",
    "-c:a", "pcm_s16le", avi]);
  const p = pages("ffmpeg", ["-s", "-v", "-c"], ["ffmpeg.avi"]);
  const { page } = await open(p.path);
  const lines = chunks(p.text);
  const map = await boxes(page, 0);
  checkGeometry(map, lines);
  assert.ok(lines.length > 100);
  assert.deepEqual(await treeText(page, 0), p.text.replace(/\n$/, "").split("\n"));
  // Each box clicked selects its own line and nothing else.
  for (const i of [0, 1, 5, lines.length - 1]) {
    const picked = await clickBox(page, 0, i, false);
    assert.deepEqual(picked.lines, [lines[i].line]);
    assert.deepEqual(picked.box, [String(i)]);
  }
  // A line clicked in the tree selects its box.
  const last = lines.length - 1;
  await page.click(`.rt-tree .ln[data-i="${last}"]`);
  assert.deepEqual(await page.$$eval(".rt-rows .b.sel", (b) => b.map((x) => x.dataset.i)), [String(last)]);
  assert.equal(await page.textContent(".rt-side h3"), "idx1");
  // The zoom: the buttons double the band, the boxes still follow their
  // offsets, and a small chunk zoomed to is wide enough for its label.
  const fit = await boxes(page, 0);
  for (let i = 0; i < 3; i++) await page.click('[data-zoom="in"]');
  assert.equal(await page.textContent(".rt-zoom"), "\u00D78");
  const zoomed = await boxes(page, 0);
  assert.ok(Math.abs(zoomed.width - 8 * fit.width) < 2, `${zoomed.width} px at x8, ${fit.width} px at x1`);
  checkGeometry(zoomed, lines);
  await page.evaluate(() => rifftreeMap.views[0].select(rifftreeMap.views[0].f.nodes[4], "tree"));
  await page.click('[data-zoom="sel"]');
  const strh = page.locator('.rt-rows .b[data-i="4"]');
  assert.ok((await strh.boundingBox()).width > 26);
  assert.equal(await strh.textContent(), "strh");
  checkGeometry(await boxes(page, 0), lines);
  // The wheel zooms out about the pointer.
  const before = await page.textContent(".rt-zoom");
  await page.mouse.move(400, 200);
  await page.hover(".rt-view");
  await page.mouse.wheel(0, 300);
  await page.waitForFunction((z) => document.querySelector(".rt-zoom").textContent !== z, before);
  await page.click('[data-zoom="fit"]');
  // The video stream's header chosen: its fields show beside the tree.
  await page.evaluate(() => rifftreeMap.views[0].select(rifftreeMap.views[0].f.nodes[4], "map"));
  assert.equal(await page.textContent(".rt-side h3"), "strh");
  await shot(page, "map-avi.png");
  await page.close();
});

test("cut WAVE with overruns and trailing bytes: one page, a section each", async () => {
  execFileSync(env("MAKE_SAMPLES"), [work]);
  const files = ["cut.wav", "trailing.wav"];
  const p = pages("broken", ["-s", "-v", "-c"], files);
  const { page } = await open(p.path);
  assert.equal(await page.locator("section.rt-file").count(), 2);
  assert.deepEqual(await page.$$eval("section.rt-file h2", (h) => h.map((x) => x.textContent)), files);
  const texts = p.text.split(/(?=^00000000 RIFF)/m);
  for (const s of [0, 1]) {
    const lines = chunks(texts[s]);
    const map = await boxes(page, s);
    checkGeometry(map, lines);
    assert.equal(map.length, statSync(join(work, files[s])).size);
    // Each chunk with a problem line of severity error has a red box.
    let owner = -1;
    const bad = new Set();
    for (const line of texts[s].split("\n")) {
      if (chunkLine.test(line)) owner++;
      else if (/^ +! error /.test(line)) bad.add(owner);
    }
    const red = map.boxes.flatMap((b, i) => (/\berr\b/.test(b.cls) ? [i] : []));
    assert.deepEqual(red.sort(), [...bad].sort(), `section ${s}: the boxes of chunks with errors are red`);
  }
  const cut = await boxes(page, 0);
  // INAM runs past INFO, data past the end of the file: both hatched.
  assert.equal(cut.over, 3);
  assert.equal(cut.cut, "300");
  const trailing = await boxes(page, 1);
  assert.equal(trailing.trail, 1);
  assert.match(trailing.boxes.at(-1).cls, /\btrail\b.*\bwarn\b/);
  const picked = await clickBox(page, 0, 3, false);
  assert.deepEqual(picked.lines, ["00000030         INAM (00000028)"]);
  assert.match(await page.textContent("section.rt-file .rt-side"), /12 bytes past its list/);
  await page.evaluate(() => window.scrollTo(0, 0));
  await shot(page, "map-broken-wave.png");
  await page.close();
});

test("a cut WAVE read from a pipe: the picture and the head of the file's page", async () => {
  execFileSync(env("MAKE_SAMPLES"), [work]);
  const file = pages("cut", ["-s", "-v", "-c"], ["cut.wav"]);
  const r = spawnSync("/bin/sh", ["-c", `cat cut.wav | '${rifftree}' --map -s -v -c -`], { cwd: work, maxBuffer: 1 << 30 });
  assert.equal(r.status, 1, String(r.stderr));
  const piped = join(work, "cut-piped.html");
  writeFileSync(piped, r.stdout);
  const seen = [];
  for (const path of [file.path, piped]) {
    const { page } = await open(path);
    seen.push({ map: await boxes(page, 0), meta: await page.textContent("section.rt-file .rt-meta") });
    await page.close();
  }
  assert.equal(seen[1].map.length, statSync(join(work, "cut.wav")).size);
  assert.deepEqual(seen[1], seen[0]);
});

test("500,000-chunk AVI: runs past the limit, a few MB, opens in seconds", async () => {
  const avi = join(work, "avi500k.avi");
  if (!existsSync(avi)) execFileSync(env("MAKE_INPUTS"), [work, "avi500k"]);
  const p = pages("avi500k", ["-s"], ["avi500k.avi"]);
  assert.ok(p.bytes < 6e6, `the page is ${p.bytes} bytes`);
  const { page, ms } = await open(p.path);
  console.log(`avi500k: page of ${p.bytes} bytes, loaded in ${ms} ms`);
  assert.ok(ms < 20000, `the page took ${ms} ms to load`);
  const lines = chunks(p.text);
  assert.ok(lines.length > 500000);
  const map = await boxes(page, 0);
  checkGeometry(map, lines);
  const runs = map.boxes.filter((b) => b.count);
  assert.equal(runs.length, 1);
  assert.match(await page.textContent(".rt-rows .b.run"), /^$|00dc ×/);
  // A chunk inside the folded movi list: its line is built on the way.
  const deep = await clickBox(page, 0, 50000, false);
  assert.deepEqual(deep.lines, [lines[50000].line]);
  // Its lines were made 2,000 at a time, up to the one chosen; a last line
  // offers the rest, and a click on it makes the next ones.
  const movi = lines.findIndex((l) => l.line.endsWith("'movi'"));
  const made = () => page.locator(`.rt-tree .n[data-n="${movi}"] > .k > .n`).count();
  const upTo = Math.ceil((50000 - movi) / 2000) * 2000;
  assert.equal(await made(), upTo);
  assert.match(await page.textContent(".rt-tree .more"), /^ +… [0-9,]+ more chunks: click to show them$/);
  await page.click(".rt-tree .more");
  assert.equal(await made(), upTo + 2000);
  // The run's line: its first offset, the counts by id.
  const i = map.boxes.indexOf(runs[0]);
  const picked = await clickBox(page, 0, i, false);
  assert.match(picked.lines[0], /^[0-9A-F]{8}         00dc ×[0-9,]+, 01wb ×[0-9,]+  \([0-9,]+ chunks to [0-9A-F]{8}\)$/);
  await page.close();
});
