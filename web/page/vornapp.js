// The page's part of a call: an 80x25 xterm.js terminal (its DOM renderer,
// so its rows are text a screen reader and a test can read) in the 16 VGA
// colours, connected to the door at /door. The door's bytes come in binary
// frames and are written to the terminal as they come; the terminal's
// answers (the cursor reports the door paces itself by) and the caller's
// keys go back as binary frames. The terminal is scaled as a whole to fit
// the window, keeps the focus, and takes only the keys the program knows.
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

  // The whole 80x25 page in view: scaled down (or up) to the room left.
  function fit() {
    const screen = host.querySelector('.xterm-screen');
    if (!screen) return;
    const frame = document.getElementById('frame');
    const w = screen.offsetWidth, h = screen.offsetHeight;
    if (!w || !h) return;
    // Rows a whole number of pixels high, so that no row's edge falls
    // inside a pixel (two half-covered edges there would show as a seam).
    const rowHeight = h / 25;
    let scale = Math.min(frame.clientWidth / w, frame.clientHeight / h);
    if (scale * rowHeight >= 4) scale = Math.floor(scale * rowHeight) / rowHeight;
    host.style.transform = 'translateX(' + Math.round(-w * scale / 2) + 'px) scale(' + scale + ')';
  }
  window.addEventListener('resize', fit);
  fit();
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(fit);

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
