// The page's part of a call: an 80x25 xterm.js terminal (its DOM renderer,
// so its rows are text a screen reader and a test can read) in the 16 VGA
// colours, connected to the door at /door. The door's bytes come in binary
// frames and are written to the terminal as they come; the terminal's
// answers (the cursor reports the door paces itself by) and the caller's
// keys go back as binary frames. The terminal is sized by its font to fit
// the window (whole-pixel cells, so block and box glyphs join), keeps the
// focus, and takes only the keys the program knows.
(function () {
  'use strict';

  // The VGA palette in ANSI order (black, red, green, brown, blue, magenta,
  // cyan, light grey, then the bright ones); bold shows as the bright colours.
  const vga = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };

  const status = document.getElementById('status');
  const host = document.getElementById('terminal');
  const term = new Terminal({
    cols: 80, rows: 25, scrollback: 0, theme: vga, fontSize: 20, fontWeight: 'normal', fontWeightBold: 'normal',
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", "Courier New", monospace',
    lineHeight: 1, letterSpacing: 0, customGlyphs: true, drawBoldTextInBrightColors: true,
    minimumContrastRatio: 1, cursorBlink: false, allowTransparency: false, screenReaderMode: false,
  });
  term.open(host);
  window.vornTerminal = term;  // for the tests, which read its rows

  // The keys the program knows; everything else (Tab, the function keys,
  // the browser's shortcuts) is kept from the browser and from the door.
  const known = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End',
                         'PageUp', 'PageDown', 'Backspace', 'Delete', 'Enter', 'Escape']);
  term.attachCustomKeyEventHandler(function (e) {
    const plain = !e.altKey && !e.metaKey;
    let take;
    if (e.ctrlKey) take = plain && !e.shiftKey && (e.key === 'c' || e.key === 'C' || e.key === 'x' || e.key === 'X');
    else if (known.has(e.key)) take = plain && !e.shiftKey;
    else take = plain && e.key.length === 1;
    if (!take && e.type === 'keydown') e.preventDefault();
    return take;
  });

  // The whole 80x25 page in view, sized by the font rather than scaled by
  // a transform: the font size is picked so that a cell is a whole number
  // of device pixels wide (the widest that fits), and the terminal's left
  // edge falls on a device pixel. Every cell edge is then on a pixel edge,
  // so a run of block or box glyphs is drawn without the anti-aliased
  // columns that fractional cell edges leave between neighbours. Rows are
  // whole device pixels by xterm.js' own rounding, and each row clips its
  // glyphs: they are stretched a little in height (a few per cent at a
  // desktop's size, more at a phone's) so that the block glyphs overfill
  // the row and so fill it exactly.
  const probe = new OffscreenCanvas(8, 8).getContext('2d');
  function advance(size) {
    probe.font = size + 'px ' + term.options.fontFamily;
    const m = probe.measureText('W');
    return { width: m.width, height: m.fontBoundingBoxAscent + m.fontBoundingBoxDescent };
  }
  // The font size whose cell is `cell` CSS pixels wide as xterm.js
  // measures it (80 cells to the nearest pixel), or 0 if the font's hinted
  // advances skip that width: the size that scales the font's own advance
  // to it first (there the glyphs' edges fall on the cell's), else the
  // nearest size around it whose hinted advance rounds to it.
  function sizeFor(cell) {
    const base = cell * 100 / advance(100).width;
    for (let i = 0; i <= 40; ++i) {
      const size = base * (1 + (i % 2 ? -1 : 1) * Math.ceil(i / 2) / 4000);
      if (Math.abs(advance(size).width - cell) * 80 < 0.5) return size;
    }
    return 0;
  }
  let fitted = '';
  function fit() {
    const frame = document.getElementById('frame');
    const dpr = window.devicePixelRatio || 1;
    const roomW = frame.clientWidth * dpr, roomH = frame.clientHeight * dpr;
    if (!roomW || !roomH) return;
    const key = roomW + 'x' + roomH + '@' + dpr + ' ' + term.options.fontFamily;
    if (key === fitted) return;
    fitted = key;
    // The widest whole-pixel cell whose 80 columns and 25 rows fit, the
    // terminal's width a whole number of CSS pixels (xterm.js rounds it);
    // in a window too small for any, the smallest.
    let cell = 2, size = 2 * 100 / advance(100).width / dpr;
    for (let k = Math.floor(roomW / 80); k >= 2; --k) {
      if (Math.abs(80 * k / dpr - Math.round(80 * k / dpr)) > 1e-6) continue;
      const s = sizeFor(k / dpr);
      if (s && 25 * Math.ceil(advance(s).height * dpr) <= roomH) { cell = k; size = s; break; }
    }
    term.options.fontSize = size;
    host.style.left = Math.round((roomW - 80 * cell) / 2) / dpr + 'px';
    // The glyphs stretched about the row's middle so that the font's full
    // block reaches a device pixel past the row's top and bottom whatever
    // the rounding of its baseline (the row clips it there).
    probe.font = '1000px ' + term.options.fontFamily;
    const block = probe.measureText('\u2588');
    const ink = (block.actualBoundingBoxAscent + block.actualBoundingBoxDescent) / 1000 * size;
    const row = Math.ceil(advance(size).height * dpr) / dpr;
    host.style.setProperty('--vorn-stretch', String(ink > 0 ? Math.max(1, (row + 2 / dpr) / ink) : 1));
  }
  window.addEventListener('resize', fit);
  fit();
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(function () { fitted = ''; fit(); });

  // The focus stays on the terminal.
  term.focus();
  window.addEventListener('focus', function () { term.focus(); });
  document.addEventListener('mousedown', function (e) { e.preventDefault(); term.focus(); });
  term.textarea.addEventListener('blur', function () { setTimeout(function () { term.focus(); }, 0); });

  const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/door';
  const ws = new WebSocket(url);
  ws.binaryType = 'arraybuffer';
  const encoder = new TextEncoder();
  let ended = false;
  function send(text, binary) {
    if (ws.readyState !== WebSocket.OPEN) return;
    if (binary) {
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 255;
      ws.send(bytes);
    } else {
      ws.send(encoder.encode(text));
    }
  }
  ws.onopen = function () { status.textContent = ''; };
  ws.onmessage = function (m) { term.write(new Uint8Array(m.data)); };
  ws.onclose = function () {
    if (ended) return;
    ended = true;
    term.options.disableStdin = true;
    term.options.cursorBlink = false;
    status.textContent = 'The call has ended. Reload to call again.';
    document.body.dataset.call = 'ended';
  };
  term.onData(function (d) { if (!ended) send(d, false); });
  term.onBinary(function (d) { if (!ended) send(d, true); });
})();
