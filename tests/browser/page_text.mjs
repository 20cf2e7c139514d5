// Prints the text pdf.js finds on the pages of a PDF, as a browser's find and copy see it: each
// page's text items in pdf.js's order, a line break where pdf.js ends a line, a form feed after
// each page.
//
//   node page_text.mjs FILE.pdf
//
// pdf.js runs in node itself (its legacy build) on the file's bytes; nothing is fetched. Exit
// status 0 when every page was read, 1 with the reason on standard error otherwise.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const pdfjs = await import(
  pathToFileURL(join(here, "node_modules", "pdfjs-dist", "legacy", "build", "pdf.mjs")).href);

try {
  const data = new Uint8Array(readFileSync(process.argv[2]));
  const document = await pdfjs.getDocument({ data, isEvalSupported: false }).promise;
  let text = "";
  for (let number = 1; number <= document.numPages; ++number) {
    const page = await document.getPage(number);
    const content = await page.getTextContent();
    for (const item of content.items)
      if ("str" in item) text += item.str + (item.hasEOL ? "\n" : "");
    text += "\n\f";
  }
  process.stdout.write(text);
} catch (error) {
  console.error(`reading text with pdf.js failed: ${error.message}`);
  process.exit(1);
}
