// The Quenvale program in a web page: the four windows as canvases placed
// where the desktop places them, their menus, keys and pointer, the
// Inspector and the Population chart, all driving one world in the module
// (quenvale.js, quenvale.wasm) through its C interface. Quenvale.start puts
// the program into an element and returns the handle a lesson page or a
// test drives it by.
(function (global) {
  'use strict';

  // View bits, and the window index of each (the order of the buffers).
  const VIEWS = { meters: 1, brain: 2, terrain: 4, map: 8 };
  const WINDOW_OF = { 1: 1, 2: 2, 4: 3, 8: 4 };
  const TITLES = { 1: 'Quenvale : Meters', 2: 'Brain', 3: 'Terrain', 4: 'Map' };
  const ROWS = { 1: 50, 2: 256, 3: 256, 4: 256 };
  const BACKGROUND = 'rgb(160, 160, 160)';
  // The desktop's command ids, which the module takes.
  const ID = {
    pause: 40017, timed: 40018, previous: 40019, next: 40020,
    hideBrain: 40022, hideTerrain: 40023, hideMap: 40024,
    about: 40255, step: 40303,
  };
  const ARROWS = { ArrowLeft: 28, ArrowRight: 29, ArrowUp: 30, ArrowDown: 31 };
  const FILE_ERROR = 'Quenvale File Error';

  function el(tag, attributes, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attributes || {})) {
      if (k === 'class') e.className = v;
      else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
      else e.setAttribute(k, v);
    }
    for (const c of children) e.append(c);
    return e;
  }

  // The day axis from `first` to `last` (first < last), on round figures
  // as the desktop's chart puts it: ticks a step of 1, 2 or 5 times a power
  // of ten apart, at most six intervals, the span widened to the ticks on
  // either side, and each label with the decimals of the step, so that no
  // two read the same however short the span.
  function dayTicks(first, last) {
    let power = Math.floor(Math.log10((last - first) / 6));
    let figure = [1, 2, 5, 10].find((m) => m * 10 ** power * 6 >= last - first);
    if (figure === 10) [figure, power] = [1, power + 1];
    // A tick is k figures of 10^power, scaled by a whole power of ten so
    // that the tenths and hundredths come out as near as a double holds.
    const at = (k) => (power < 0 ? (k * figure) / 10 ** -power : k * figure * 10 ** power);
    const step = at(1);
    const low = Math.floor(first / step + 1e-9), high = Math.ceil(last / step - 1e-9);
    const digits = Math.max(0, -power);
    const ticks = [];
    for (let k = low; k <= high; ++k) ticks.push({ day: at(k), label: at(k).toFixed(digits) });
    return { first: at(low), last: at(high), step, ticks };
  }

  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = el('a', { href: url, download: name });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // A name as Save As takes it: ".qvs" (or the given extension) added when
  // it has no three-letter one.
  function withExtension(name, extension) {
    const n = name.length;
    return n < 4 || name[n - 4] !== '.' ? name + extension : name;
  }

  class Program {
    constructor(element, module, options) {
      this.m = module;
      this.element = element;
      const seed = options.seed !== undefined ? options.seed >>> 0 : Date.now() >>> 0;
      this.page = module._qv_page_new(seed, (options.arena || 0) >>> 0, options.frozenClock ? 1 : 0);
      if (!this.page) {
        throw new Error('Not enough memory for the simulation: even the smallest world needs 3538944 bytes');
      }
      this.fileName = '';
      this.messagesTold = 0;
      this.historyMark = -1;
      this.running = true;
      this.build();
      this.frame = this.frame.bind(this);
      this.frameId = requestAnimationFrame(this.frame);
    }

    // ---- the module ----------------------------------------------------
    heap() { return this.m.HEAPU8; }
    text(pointer) { return this.m.UTF8ToString(pointer); }
    bytesOut(size) {
      const at = this.m._qv_bytes(this.page);
      return this.heap().slice(at, at + size);
    }
    bytesIn(bytes) {
      const at = this.m._qv_bytes_room(this.page, bytes.length);
      this.heap().set(bytes, at);
    }
    command(id) { return this.m._qv_command(this.page, id); }
    stats() { return JSON.parse(this.text(this.m._qv_stats(this.page))); }

    // ---- building the page ---------------------------------------------
    build() {
      const root = el('div', { class: 'qv' });
      this.root = root;
      this.element.append(root);
      const desk = el('div', { class: 'qv-desk' });
      this.desk = desk;
      root.append(desk);

      // The windows where the desktop puts them: the client areas as the
      // layout places them, each frame's caption above.
      const m = this.m;
      const at = m._qv_layout(this.page, 15) >> 2;
      const layout = this.m.HEAP32.slice(at, at + 3 + 6 * 4);
      let top = 0;
      for (let k = 0; k < layout[2]; ++k) top = Math.max(top, layout[3 + 6 * k + 5] - layout[3 + 6 * k + 2]);
      this.deskTop = top;
      desk.style.width = layout[0] + 'px';
      desk.style.height = layout[1] + top + 'px';
      this.windows = {};
      this.places = {};
      for (let k = 0; k < layout[2]; ++k) {
        const [bit, x, y, width, rows, above] = layout.slice(3 + 6 * k, 9 + 6 * k);
        const index = WINDOW_OF[bit];
        this.places[bit] = { x, y: y + top, width, rows };
        const frame = el('div', { class: 'qv-window', 'data-view': Object.keys(VIEWS).find((n) => VIEWS[n] === bit) });
        frame.style.left = x - 3 + 'px';
        frame.style.top = y + top - above + 'px';
        frame.style.width = width + 6 + 'px';
        frame.style.height = above + rows + 3 + 'px';
        const caption = el('div', { class: 'qv-caption' }, TITLES[index]);
        caption.style.height = (index === 1 ? 20 : above) + 'px';
        frame.append(caption);
        if (index === 1) {
          this.caption = caption;
          this.menuBar = el('div', { class: 'qv-menubar' });
          this.menuBar.style.height = above - 20 + 'px';
          frame.append(this.menuBar);
        }
        const canvas = el('canvas', { width, height: rows, tabindex: '0', class: 'qv-view' });
        canvas.style.left = '3px';
        canvas.style.top = above + 'px';
        frame.append(canvas);
        desk.append(frame);
        this.windows[index] = { frame, canvas, context: canvas.getContext('2d'), bit };
        this.input(canvas, index);
      }
      this.buildMenus();
      this.buildSide(root);
      this.messages = el('pre', { class: 'qv-messages' });
      root.append(this.messages);
      this.buildDialogs(root);
      this.buildFiles(root);

      // F8 steps a paused run from any window, as the desktop's shortcut.
      this.keyHandler = (event) => {
        if (event.key === 'F8' && this.root.contains(document.activeElement || null)) {
          event.preventDefault();
          this.step();
        }
      };
      document.addEventListener('keydown', this.keyHandler);
      this.windows[1].canvas.focus({ preventScroll: true });
    }

    // The keys and the held pointer of window `index`, as the desktop's
    // windows take them.
    input(canvas, index) {
      const m = this.m;
      canvas.addEventListener('keydown', (event) => {
        if (event.key === 'Control') {
          m._qv_control(this.page, 1);
          return;
        }
        const code = ARROWS[event.key];
        if (code === undefined) return;
        event.preventDefault();
        m._qv_arrow(this.page, index, code);
      });
      canvas.addEventListener('keyup', (event) => {
        if (event.key === 'Control') m._qv_control(this.page, 0);
      });
      const where = (event) => {
        const r = canvas.getBoundingClientRect();
        return [Math.floor(event.clientX - r.left), Math.floor(event.clientY - r.top)];
      };
      canvas.addEventListener('mousemove', (event) => {
        const [x, y] = where(event);
        m._qv_pointer_move(this.page, x, y);
      });
      canvas.addEventListener('mousedown', (event) => {
        if (event.button !== 0) return;
        canvas.focus({ preventScroll: true });
        const [x, y] = where(event);
        m._qv_pointer_press(this.page, index, x, y);
      });
      // The button counts as let go only over one of the four windows: the
      // pointer is not captured, as on the desktop.
      canvas.addEventListener('mouseup', (event) => {
        if (event.button === 0) m._qv_pointer_release(this.page);
      });
    }

    buildMenus() {
      const act = (f) => () => { this.closeMenus(); f(); };
      const item = (label, id, run, enabled = true, check = false, key = '') => ({ label, id, run, enabled, check, key });
      const sep = null;
      this.menus = [
        ['File', [
          item('New', 'new', act(() => this.askNew())), sep,
          item('Open...', 'open', act(() => this.openPicker.click())),
          item('Open Script...', 'open-script', act(() => this.scriptPicker.click())), sep,
          item('Close', 'close', () => {}, false), sep,
          item('Save', 'save', act(() => this.saveDownload(this.fileName)), false),
          item('Save As...', 'save-as', act(() => this.askSaveAs())), sep,
          item('Exit', 'exit', act(() => this.exit())),
        ]],
        ['Edit', ['Undo', sep, 'Cut', 'Copy', 'Paste', 'Clear'].map((l) => (l ? item(l, l.toLowerCase(), act(() => {})) : sep))],
        ['Control', [
          item('Pause', 'pause', act(() => this.pause()), true, true),
          item('Timed', 'timed', act(() => this.check('timed', this.command(ID.timed) === 1)), true, true), sep,
          item('Previous Ape', 'previous-ape', act(() => this.command(ID.previous))),
          item('Next Ape', 'next-ape', act(() => this.command(ID.next))), sep,
          item('Hide Meters', 'hide-meters', () => {}, false),
          item('Hide Brain', 'hide-brain', act(() => this.toggle(2))),
          item('Hide Terrain', 'hide-terrain', act(() => this.toggle(3))),
          item('Hide Map', 'hide-map', act(() => this.toggle(4))),
        ]],
        ['View', [
          item('Inspector', 'inspector', act(() => this.toggleSide(this.inspector, 'inspector')), true, true),
          item('Population', 'population', act(() => this.toggleSide(this.population, 'population')), true, true), sep,
          item('Step One Cycle', 'step', act(() => this.step()), false, false, 'F8'), sep,
          item('Save Picture...', 'save-picture', act(() => this.savePicture())),
        ]],
        ['Help', [item('About Quenvale...', 'about', act(() => this.command(ID.about)))]],
      ];
      this.items = {};
      for (const [title, items] of this.menus) {
        const list = el('div', { class: 'qv-menu-list' });
        const head = el('button', { class: 'qv-menu', type: 'button', 'data-menu': title.toLowerCase() }, title);
        head.addEventListener('click', () => {
          const open = list.classList.contains('open');
          this.closeMenus();
          if (!open) list.classList.add('open');
        });
        for (const it of items) {
          if (it === null) {
            list.append(el('hr'));
            continue;
          }
          const button = el('button', { class: 'qv-item', type: 'button', 'data-item': it.id },
            el('span', { class: 'qv-check' }), el('span', { class: 'qv-label' }, it.label),
            el('span', { class: 'qv-key' }, it.key));
          button.disabled = !it.enabled;
          button.addEventListener('click', it.run);
          this.items[it.id] = button;
          list.append(button);
        }
        this.menuBar.append(el('div', { class: 'qv-menu-block' }, head, list));
      }
      this.outside = (event) => { if (!this.menuBar.contains(event.target)) this.closeMenus(); };
      document.addEventListener('mousedown', this.outside);
    }

    closeMenus() {
      for (const l of this.menuBar.querySelectorAll('.qv-menu-list.open')) l.classList.remove('open');
    }

    check(id, on) { this.items[id].classList.toggle('checked', on); }
    label(id, text) { this.items[id].querySelector('.qv-label').textContent = text; }

    buildSide(root) {
      const side = el('div', { class: 'qv-side' });
      root.append(side);
      // The Inspector: the ape's numbers and the world's, by the names the
      // module gives them.
      this.inspector = el('section', { class: 'qv-panel qv-inspector', hidden: '' }, el('h2', {}, 'Inspector'));
      this.readout = {};
      const lines = this.text(this.m._qv_readout(this.page)).trim().split('\n').map((l) => l.split('\t'));
      // The ape's place in the pedigree starts at its number, the world's
      // fields at its clock.
      const at = (field) => lines.findIndex(([name]) => name === field);
      const lineage = at('number');
      const world = at('time');
      const groups = [['Ape', lines.slice(0, lineage)], ['World', lines.slice(world)],
        ['Lineage', lines.slice(lineage, world)]];
      const body = el('div', { class: 'qv-groups' });
      // The world and the lineage stand one above the other beside the ape.
      const column = el('div', { class: 'qv-column' });
      for (const [title, fields] of groups) {
        const table = el('table', {}, el('caption', {}, title));
        for (const [name, label] of fields) {
          const value = el('td', { 'data-field': name });
          this.readout[name] = value;
          table.append(el('tr', {}, el('th', {}, label), value));
        }
        (title === 'Ape' ? body : column).append(table);
      }
      body.append(column);
      this.inspector.append(body);
      side.append(this.inspector);

      this.population = el('section', { class: 'qv-panel qv-population', hidden: '' }, el('h2', {}, 'Population'));
      this.chart = el('canvas', { width: 460, height: 280, class: 'qv-chart' });
      this.chartNote = el('p', { class: 'qv-note' });
      this.population.append(this.chart, this.chartNote,
        el('div', { class: 'qv-buttons' },
          el('button', { type: 'button', onclick: () => this.chart.toBlob((b) => b && download('population.png', b, 'image/png')) }, 'Save PNG...'),
          el('button', { type: 'button', onclick: () => download('population.csv', this.text(this.m._qv_history(this.page)), 'text/csv') }, 'Save CSV...')));
      side.append(this.population);
    }

    buildDialogs(root) {
      this.box = el('dialog', { class: 'qv-box' });
      this.boxTitle = el('h2');
      this.boxText = el('p');
      this.boxLines = el('pre');
      const ok = el('button', { type: 'button', onclick: () => this.box.close() }, 'OK');
      this.box.append(this.boxTitle, this.boxText, this.boxLines, el('div', { class: 'qv-buttons' }, ok));
      root.append(this.box);

      this.ask = el('dialog', { class: 'qv-box' });
      this.askTitle = el('h2');
      this.askLabel = el('label');
      this.askField = el('input', { type: 'text' });
      this.askLabel.append(this.askField);
      const form = el('form', { method: 'dialog' }, this.askTitle, this.askLabel,
        el('div', { class: 'qv-buttons' }, el('button', { value: 'ok' }, 'OK'), el('button', { value: 'cancel', formnovalidate: '' }, 'Cancel')));
      this.ask.append(form);
      this.ask.addEventListener('close', () => {
        const done = this.askDone;
        this.askDone = null;
        if (done && this.ask.returnValue === 'ok') done(this.askField.value);
      });
      root.append(this.ask);
    }

    question(title, labelText, value, type, done) {
      this.askTitle.textContent = title;
      this.askLabel.firstChild && this.askLabel.firstChild.nodeType === 3 && this.askLabel.firstChild.remove();
      this.askLabel.prepend(labelText + ' ');
      this.askField.type = type;
      this.askField.value = value;
      this.askDone = done;
      this.ask.returnValue = '';
      this.ask.showModal();
    }

    message(text, lines) {
      this.boxTitle.textContent = FILE_ERROR;
      this.boxText.textContent = text;
      this.boxLines.textContent = lines || '';
      if (!this.box.open) this.box.showModal();
    }

    buildFiles(root) {
      const picker = (accept, take) => {
        const input = el('input', { type: 'file', accept, class: 'qv-picker' });
        input.addEventListener('change', async () => {
          const file = input.files[0];
          input.value = '';
          if (file) take(file.name, new Uint8Array(await file.arrayBuffer()));
        });
        root.append(input);
        return input;
      };
      this.openPicker = picker('.qvs,*/*', (name, bytes) => this.openFile(name, bytes));
      this.scriptPicker = picker('.qs,*/*', (name, bytes) => this.openScript(name, bytes));
      // A file dropped on the program opens as a simulation, or as a
      // script when its name ends in .qs.
      root.addEventListener('dragover', (event) => { event.preventDefault(); root.classList.add('qv-drop'); });
      root.addEventListener('dragleave', () => root.classList.remove('qv-drop'));
      root.addEventListener('drop', async (event) => {
        event.preventDefault();
        root.classList.remove('qv-drop');
        const file = event.dataTransfer.files[0];
        if (!file) return;
        const bytes = new Uint8Array(await file.arrayBuffer());
        if (/\.qs$/i.test(file.name)) this.openScript(file.name, bytes);
        else this.openFile(file.name, bytes);
      });
    }

    // ---- commands --------------------------------------------------------
    pause(on) {
      const paused = this.stats().paused;
      if (on === undefined || on !== paused) {
        const now = this.command(ID.pause) === 1;
        this.check('pause', now);
        this.items.step.disabled = !now;
      }
    }

    step() {
      if (this.command(ID.step) === 1) this.present(this.m._qv_frame(this.page));
    }

    toggle(index) {
      const shown = this.command(40020 + index) === 1;
      const name = TITLES[index];
      this.label('hide-' + name.toLowerCase(), (shown ? 'Hide ' : 'Show ') + name);
      this.windows[index].frame.hidden = !shown;
    }

    toggleSide(panel, id) {
      panel.hidden = !panel.hidden;
      this.check(id, !panel.hidden);
      this.historyMark = -1;
      this.sideFrame();
    }

    askNew() {
      this.question('New', 'Seed (empty: from the clock)', '', 'number', (value) => {
        const seed = value.trim() === '' ? Date.now() >>> 0 : Number(value) >>> 0;
        this.newWorld(seed);
      });
    }

    newWorld(seed) {
      this.m._qv_new(this.page, seed >>> 0);
      this.fileName = '';
      this.items.save.disabled = true;
      this.caption.textContent = 'Quenvale : Meters';
    }

    // Hands a file's bytes to the module's Open (qv_open) or Open Script
    // (qv_load_script); the placed messages of a refusal, shown, or ''.
    take(call, name, bytes) {
      this.bytesIn(bytes);
      if (this.m.ccall(call, 'number', ['number', 'string'], [this.page, name]) === 0) return '';
      const lines = this.text(this.m._qv_text(this.page));
      this.messages.textContent = lines;
      this.message('File processing failed', lines);
      return lines;
    }

    openFile(name, bytes) {
      const lines = this.take('qv_open', name, bytes);
      if (lines) return lines;
      this.fileName = name;
      this.items.save.disabled = false;
      this.caption.textContent = name + ' : Meters';
      return '';
    }

    openScript(name, bytes) {
      const lines = this.take('qv_load_script', name, bytes);
      if (!lines) this.messages.textContent = '';
      return lines;
    }

    saveText() {
      const size = this.m._qv_save(this.page);
      return new TextDecoder('latin1').decode(this.bytesOut(size));
    }

    saveDownload(name) {
      const size = this.m._qv_save(this.page);
      if (size === 0) {
        this.message('Unable to write to file');
        return;
      }
      download(name, this.bytesOut(size), 'application/octet-stream');
    }

    askSaveAs() {
      this.question('Quenvale File Save...', 'File name', this.fileName || 'quenvale.qvs', 'text', (value) => {
        if (value.trim() === '') return;
        const name = withExtension(value.trim(), '.qvs');
        this.fileName = name;
        this.items.save.disabled = false;
        this.caption.textContent = name + ' : Meters';
        this.saveDownload(name);
      });
    }

    // The windows shown, each where the desktop places it, grey between, as
    // the desktop's Save Picture saves them.
    pictureCanvas() {
      const stats = this.stats();
      const at = this.m._qv_layout(this.page, stats.visible) >> 2;
      const layout = this.m.HEAP32.slice(at, at + 3 + 6 * 4);
      const canvas = el('canvas', { width: layout[0], height: layout[1] });
      const c = canvas.getContext('2d');
      c.fillStyle = BACKGROUND;
      c.fillRect(0, 0, layout[0], layout[1]);
      for (let k = 0; k < layout[2]; ++k) {
        const [bit, x, y] = layout.slice(3 + 6 * k, 6 + 6 * k);
        c.drawImage(this.windows[WINDOW_OF[bit]].canvas, x, y);
      }
      return canvas;
    }

    savePicture() {
      this.pictureCanvas().toBlob((blob) => blob && download('quenvale.png', blob, 'image/png'));
    }

    exit() {
      this.stop();
      this.root.classList.add('qv-ended');
      this.messages.textContent = 'The run has ended. Load the page again to start another.';
    }

    stop() {
      if (!this.running) return;
      this.running = false;
      cancelAnimationFrame(this.frameId);
      document.removeEventListener('keydown', this.keyHandler);
      document.removeEventListener('mousedown', this.outside);
      this.m._qv_page_free(this.page);
      this.page = 0;
    }

    // ---- frames ------------------------------------------------------------
    // Copies the backing images of the windows in `bits` to their canvases.
    present(bits) {
      for (let index = 1; index <= 4; ++index) {
        const w = this.windows[index];
        if ((bits & w.bit) === 0) continue;
        const at = this.m._qv_image(this.page, index);
        const pixels = new Uint8ClampedArray(this.heap().buffer, at, 256 * ROWS[index] * 4);
        w.context.putImageData(new ImageData(new Uint8ClampedArray(pixels), 256, ROWS[index]), 0, 0);
      }
    }

    frame() {
      if (!this.running) return;
      this.present(this.m._qv_frame(this.page));
      const told = this.m._qv_messages_told(this.page);
      if (told !== this.messagesTold) {
        this.messagesTold = told;
        this.messages.textContent = this.text(this.m._qv_messages(this.page));
      }
      this.sideFrame();
      this.frameId = requestAnimationFrame(this.frame);
    }

    // The Inspector and the chart catch up with the world while shown.
    sideFrame() {
      if (!this.inspector.hidden) {
        const lines = this.text(this.m._qv_readout(this.page)).trim().split('\n');
        for (const line of lines) {
          const [name, , value] = line.split('\t');
          if (this.readout[name].textContent !== value) this.readout[name].textContent = value;
        }
      }
      if (!this.population.hidden) {
        const mark = this.m._qv_history_mark(this.page);
        if (mark !== this.historyMark) {
          this.historyMark = mark;
          this.drawChart();
        }
      }
    }

    // The population, the females and the mean energy against the day.
    drawChart() {
      const rows = this.text(this.m._qv_history(this.page)).trim().split('\n');
      const head = rows.shift().split(',');
      const col = (name) => head.indexOf(name);
      const samples = rows.map((r) => r.split(',').map(Number));
      const day = (s) => s[col('minute')] / 1440;
      const c = this.chart.getContext('2d');
      const W = this.chart.width, H = this.chart.height;
      const left = 44, right = 52, top = 10, bottom = 56;
      c.fillStyle = '#fff';
      c.fillRect(0, 0, W, H);
      if (samples.length === 0) return;
      const start = day(samples[0]);
      const days = dayTicks(start, Math.max(day(samples[samples.length - 1]), start + 1 / 24));
      const first = days.first, last = days.last;
      const most = (name, floor) => Math.max(floor, ...samples.map((s) => s[col(name)]));
      const apes = Math.ceil(most('number_beings', 10) / 10) * 10;
      const energy = Math.ceil(most('mean_energy', 500) / 500) * 500;
      const x = (d) => left + ((d - first) / (last - first)) * (W - left - right);
      const y = (v, top_) => top + (1 - v / top_) * (H - top - bottom);
      c.strokeStyle = '#888';
      c.strokeRect(left, top, W - left - right, H - top - bottom);
      c.fillStyle = '#000';
      c.font = '11px sans-serif';
      c.textAlign = 'right';
      for (let k = 0; k <= 5; ++k) {
        c.fillText(String(Math.round((apes * k) / 5)), left - 4, y((apes * k) / 5, apes) + 4);
      }
      c.textAlign = 'left';
      for (let k = 0; k <= 5; ++k) {
        c.fillText(String(Math.round((energy * k) / 5)), W - right + 4, y((energy * k) / 5, energy) + 4);
      }
      c.textAlign = 'center';
      for (const t of days.ticks) c.fillText(t.label, x(t.day), H - bottom + 14);
      c.fillText('Day', left + (W - left - right) / 2, H - bottom + 28);
      const lines = [
        ['Population', 'number_beings', apes, '#1f77b4'],
        ['Females', 'females', apes, '#d62728'],
        ['Mean energy', 'mean_energy', energy, '#2ca02c'],
      ];
      let legend = left;
      for (const [name, column, top_, colour] of lines) {
        c.strokeStyle = colour;
        c.fillStyle = colour;
        c.lineWidth = 1.5;
        c.beginPath();
        samples.forEach((s, k) => {
          const px = x(day(s)), py = y(s[col(column)], top_);
          if (k === 0) c.moveTo(px, py);
          else c.lineTo(px, py);
        });
        c.stroke();
        if (samples.length === 1) c.fillRect(x(day(samples[0])) - 2, y(samples[0][col(column)], top_) - 2, 4, 4);
        c.fillRect(legend, H - 14, 14, 3);
        c.fillStyle = '#000';
        c.textAlign = 'left';
        c.fillText(name, legend + 18, H - 9);
        legend += 30 + c.measureText(name).width;
      }
      this.chartNote.textContent = `A sample every ${samples.length > 1 ? samples[1][0] - samples[0][0] : 60} cycles, ${samples.length} of 2048 kept`;
    }
  }

  // The handle a page drives the program by (docs/web.md).
  function handle(program) {
    const view = (name) => {
      const bit = VIEWS[name];
      if (bit === undefined) throw new Error(`no view "${name}": meters, brain, terrain or map`);
      const width = program.m._qv_view(program.page, bit);
      if (width < 0) throw new Error('the brains were not swept while the Brain view was hidden; make or open the world again to look at them');
      if (width === 0) throw new Error('the world has no being to draw the views of');
      return program.bytesOut(program.m._qv_bytes_size(program.page));
    };
    return {
      run(cycles) { program.m._qv_run(program.page, Math.max(0, Math.floor(cycles)) >>> 0); },
      pause(on = true) { program.pause(on); },
      resume() { program.pause(false); },
      step() { program.pause(true); program.step(); },
      newWorld(seed) { program.newWorld(seed); },
      open(bytes, name = 'world.qvs') {
        const data = typeof bytes === 'string' ? new TextEncoder().encode(bytes) : new Uint8Array(bytes);
        const lines = program.openFile(name, data);
        if (lines) throw new Error(lines.trim());
      },
      save() { return program.saveText(); },
      loadScript(text, name = 'script.qs') {
        const data = typeof text === 'string' ? new TextEncoder().encode(text) : new Uint8Array(text);
        const lines = program.openScript(name, data);
        if (lines) throw new Error(lines.trim());
      },
      view,
      picture() { return program.pictureCanvas(); },
      stats() { return program.stats(); },
      brains() { return program.bytesOut(program.m._qv_brains(program.page)); },
      stop() { program.stop(); },
      get element() { return program.root; },
    };
  }

  const Quenvale = {
    // Puts the program into `element` and starts its frames. Options: seed,
    // arena (bytes), frozenClock, and for the module itself wasmBinary (its
    // bytes) or locateFile, handed to QuenvaleModule.
    async start(element, options = {}) {
      const factory = options.module || global.QuenvaleModule;
      if (!factory) throw new Error('quenvale.js is not loaded: QuenvaleModule is missing');
      const settings = {};
      if (options.wasmBinary) settings.wasmBinary = options.wasmBinary;
      if (options.locateFile) settings.locateFile = options.locateFile;
      const module = await factory(settings);
      return handle(new Program(element, module, options));
    },
    views: Object.keys(VIEWS),
    dayTicks,
  };
  global.Quenvale = Quenvale;
})(typeof window !== 'undefined' ? window : globalThis);
