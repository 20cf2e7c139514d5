// Draws PDF pages with pdf.js in the system's headless Chromium at each page's own pixel grid
// and writes what the canvas shows as 1-bit PBM files (black where the gray is below half), for
// the tests to compare with the fax pages' own pixels.
//
//   node render_pages.mjs JOB.json
//
// JOB.json: {"pages": [{"pdf": "/abs/a.pdf", "page": 1, "xdpi": 204, "ydpi": 196,
//                       "out": "/abs/a-1.pbm"}, ...]}
// A page is drawn with a viewport that maps one PDF unit to xdpi / 72 by ydpi / 72 canvas
// pixels, the transform a viewer uses to show the fax at its own resolution. The browser runs
// with a throwaway profile, no sandbox (the tests run as root), and no network: every request
// goes to a server on the loopback address that this script starts and stops. Exit status 0
// when every page was drawn, 1 with the reason on standard error otherwise.
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const here = dirname(fileURLToPath(import.meta.url));
const pdfjsBuild = join(here, "node_modules", "pdfjs-dist", "build");
const browserPath = process.env.FAXPAGE_CHROMIUM || "/usr/bin/chromium";

const job = JSON.parse(readFileSync(process.argv[2], "utf8"));
const pdfs = [...new Set(job.pages.map((p) => p.pdf))];

// The page the browser loads: pdf.js as a module, and a function that draws one page and
// returns its pixels packed 8 to a byte, most significant bit first, 1 for black (PBM's order).
const html = `<!doctype html><meta charset="utf-8"><script type="module">
import * as pdfjs from "/pdfjs/pdf.mjs";
pdfjs.GlobalWorkerOptions.workerSrc = "/pdfjs/pdf.worker.mjs";
const documents = new Map();
window.drawPage = async (url, number, xdpi, ydpi) => {
  if (!documents.has(url)) documents.set(url, await pdfjs.getDocument({ url }).promise);
  const page = await documents.get(url).getPage(number);
  const unit = page.getViewport({ scale: 1 });
  const viewport = unit.clone({ scale: 1 });
  // scale x and y apart: one point is xdpi / 72 pixels across and ydpi / 72 down.
  viewport.transform = [xdpi / 72, 0, 0, -ydpi / 72, -unit.viewBox[0] * xdpi / 72,
                        unit.viewBox[3] * ydpi / 72];
  const width = Math.round(unit.width * xdpi / 72);
  const height = Math.round(unit.height * ydpi / 72);
  viewport.width = width;
  viewport.height = height;
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  await page.render({ canvasContext: context, canvas, viewport }).promise;
  const rgba = context.getImageData(0, 0, width, height).data;
  const stride = (width + 7) >> 3;
  const bits = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      if ((rgba[i] + rgba[i + 1] + rgba[i + 2]) / 3 < 128) bits[y * stride + (x >> 3)] |= 0x80 >> (x & 7);
    }
  let text = "";
  for (let i = 0; i < bits.length; i += 0x8000)
    text += String.fromCharCode.apply(null, bits.subarray(i, i + 0x8000));
  return { width, height, bits: btoa(text) };
};
window.ready = true;
</script>`;

const server = createServer((request, response) => {
  const path = new URL(request.url, "http://127.0.0.1").pathname;
  let body = null;
  let type = "application/octet-stream";
  try {
    if (path === "/") {
      body = html;
      type = "text/html";
    } else if (path.startsWith("/pdfjs/") && !path.includes("..")) {
      body = readFileSync(join(pdfjsBuild, path.slice("/pdfjs/".length)));
      type = "text/javascript";
    } else if (path.startsWith("/pdf/")) {
      body = readFileSync(pdfs[Number(path.slice("/pdf/".length))]);
      type = "application/pdf";
    }
  } catch {
    body = null;
  }
  if (body === null) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { "content-type": type }).end(body);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const profile = mkdtempSync(join(tmpdir(), "faxpage-chromium-"));
let browser;
let failed = false;
try {
  browser = await puppeteer.launch({
    executablePath: browserPath,
    headless: true,
    userDataDir: profile,
    args: [
      "--headless=new",
      "--no-sandbox",
      "--no-first-run",
      "--disable-gpu",
      "--disable-extensions",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      // Names resolve nowhere but to the loopback server.
      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
    ],
  });
  const tab = await browser.newPage();
  tab.on("pageerror", (error) => console.error("page error:", error.message));
  await tab.goto(origin + "/");
  await tab.waitForFunction("window.ready === true");
  for (const p of job.pages) {
    const url = `/pdf/${pdfs.indexOf(p.pdf)}`;
    const drawn = await tab.evaluate(
      (u, n, x, y) => window.drawPage(u, n, x, y), url, p.page, p.xdpi, p.ydpi);
    const header = Buffer.from(`P4\n${drawn.width} ${drawn.height}\n`, "latin1");
    writeFileSync(p.out, Buffer.concat([header, Buffer.from(drawn.bits, "base64")]));
  }
} catch (error) {
  console.error(`drawing with pdf.js in ${browserPath} failed: ${error.message}`);
  failed = true;
} finally {
  if (browser) await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
