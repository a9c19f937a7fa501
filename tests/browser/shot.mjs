// Screenshot of a page: node shot.mjs PAGE.html OUT.png [WIDTH HEIGHT] [click-selector]
import { chromium } from "playwright-core";
const [page_, out, w = "1400", h = "900", click] = process.argv.slice(2);
const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", args });
const page = await browser.newPage({ viewport: { width: +w, height: +h } });
page.on("console", (m) => console.log("console:", m.text()));
page.on("pageerror", (e) => console.log("pageerror:", e.message));
const t0 = Date.now();
await page.goto("file://" + page_);
console.log("load ms", Date.now() - t0);
if (click) await page.click(click);
await page.screenshot({ path: out, fullPage: false });
await browser.close();
