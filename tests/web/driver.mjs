// Drives Debian's Chromium (headless, through the DevTools protocol by
// playwright-core) for the web door's end-to-end tests. Reads one command
// a line on standard input and answers each with its result lines and a
// line "end" (or "error TEXT"):
//   open ID URL WIDTH HEIGHT   a new browser window (context) on the page
//   openheld ID URL W H        the same, its WebSocket held (never connected)
//   keys ID HEX                the bytes typed as keys (Enter for CR, the
//                              arrows for their CSI sequences, ...)
//   press ID KEY               one key by its name (F5, Control+r, ...)
//   text ID                    the terminal's 25 rows as the page shows them
//   cells ID                   each row's cells: codepoint,fg,bg (the colour
//                              classes of the page's spans; d: default)
//   status ID                  the status line outside the terminal
//   eval ID EXPR               a value computed in the page, as JSON
//   shot ID PATH               a screenshot of the window
//   close ID                   the window closed (its tab gone)
//   quit
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import * as readline from 'node:readline';

function findChromium() {
  if (process.env.VORNAPP_CHROMIUM) return process.env.VORNAPP_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try { return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim(); } catch (e) { /* next */ }
  }
  throw new Error('no chromium on PATH');
}

const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--disable-quic'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
// playwright-core starts it on a fresh, temporary user-data-dir of its own.
const browser = await chromium.launch({ executablePath: findChromium(), args, headless: true })
  .catch((e) => { console.log('error ' + String(e).split('\n')[0]); process.exit(1); });
// Each window a context of its own, as two people's browsers would be.
const pages = new Map();

// The keys xterm.js takes for each byte sequence the tests send.
const named = [
  ['\x1b[A', 'ArrowUp'], ['\x1b[B', 'ArrowDown'], ['\x1b[C', 'ArrowRight'], ['\x1b[D', 'ArrowLeft'],
  ['\x1b[H', 'Home'], ['\x1b[F', 'End'], ['\x1b[5~', 'PageUp'], ['\x1b[6~', 'PageDown'],
  ['\x1b[3~', 'Delete'], ['\x1b', 'Escape'], ['\r', 'Enter'], ['\x7f', 'Backspace'],
  ['\x03', 'Control+c'], ['\x18', 'Control+x'], ['\t', 'Tab'],
];

async function typeBytes(page, text) {
  let i = 0;
  while (i < text.length) {
    const hit = named.find(([seq]) => text.startsWith(seq, i));
    if (hit) {
      await page.keyboard.press(hit[1]);
      i += hit[0].length;
    } else {
      let j = i;
      while (j < text.length && !named.some(([seq]) => text.startsWith(seq, j))) ++j;
      await page.keyboard.type(text.slice(i, j));
      i = j;
    }
  }
}

function rowsText() {
  return [...document.querySelectorAll('.xterm-rows > div')].map((r) => r.textContent.replace(/\u00a0/g, ' '));
}

function rowsCells() {
  return [...document.querySelectorAll('.xterm-rows > div')].map((row) => {
    const cells = [];
    const walk = (node, fg, bg) => {
      if (node.nodeType === Node.TEXT_NODE) {
        for (const ch of node.textContent.replace(/\u00a0/g, ' ')) cells.push(ch.codePointAt(0) + ',' + fg + ',' + bg);
        return;
      }
      let f = fg, b = bg;
      for (const c of node.classList || []) {
        let m = /^xterm-fg-(\d+)$/.exec(c); if (m) f = m[1];
        m = /^xterm-bg-(\d+)$/.exec(c); if (m) b = m[1];
      }
      for (const child of node.childNodes) walk(child, f, b);
    };
    walk(row, 'd', 'd');
    return cells.join(' ');
  });
}

const rl = readline.createInterface({ input: process.stdin });
for await (const line of rl) {
  const [cmd, id, ...rest] = line.split(' ');
  try {
    const page = pages.get(id);
    if (cmd === 'open' || cmd === 'openheld') {
      const context = await browser.newContext({ viewport: { width: Number(rest[1]), height: Number(rest[2]) } });
      const p = await context.newPage();
      // A WebSocket that never opens, as on a server slow to answer.
      if (cmd === 'openheld') await p.addInitScript(() => { window.WebSocket = class { send() {} close() {} }; });
      await p.goto(rest[0]);
      pages.set(id, p);
    } else if (cmd === 'keys') {
      await typeBytes(page, Buffer.from(rest[0] || '', 'hex').toString('latin1'));
    } else if (cmd === 'press') {
      await page.keyboard.press(rest[0]);
    } else if (cmd === 'text') {
      for (const r of await page.evaluate(rowsText)) console.log(r);
    } else if (cmd === 'cells') {
      for (const r of await page.evaluate(rowsCells)) console.log(r);
    } else if (cmd === 'status') {
      console.log(await page.textContent('#status'));
    } else if (cmd === 'eval') {
      console.log(JSON.stringify(await page.evaluate(rest.join(' '))));
    } else if (cmd === 'shot') {
      await page.screenshot({ path: rest[0] });
    } else if (cmd === 'close') {
      await page.context().close();
      pages.delete(id);
    } else if (cmd === 'quit') {
      break;
    }
    console.log('end');
  } catch (e) {
    console.log('error ' + String(e).split('\n')[0]);
  }
}
await browser.close();
