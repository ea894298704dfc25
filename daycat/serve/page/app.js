// SPDX-License-Identifier: MIT
// The page of daycat serve: marks per kind, values, closings and damage of
// a range of the sources, live while the range reaches now. Everything a
// file holds (names, values) goes into the page as text, never as markup.
'use strict';

const KINDS = ['A', 'B', 'M', 'T', 'X'];
// The palette the Python plot uses, so a kind looks the same everywhere.
const COLOURS = {A: '#4c72b0', B: '#55a868', M: '#ccb974', T: '#8172b2', X: '#937860'};
const DAMAGE = '#d62728';
// Dashes tell the kinds apart without colour.
const DASHES = {A: null, B: [6, 3], M: [2, 2], T: [8, 3, 2, 3], X: [1, 4]};
const DAY_MS = 86400000;
const LIVE_MARGIN_MS = 1000;
const ENTRY_ROWS = 100;

const token = new URLSearchParams(location.search).get('token');
const $ = (id) => document.getElementById(id);

const state = {
  info: null,
  clockOffset: 0,  // stored clock minus this machine's clock
  range: {mode: 'today'},
  zooms: [],  // the ranges before each zoom, for going back
  hosts: null,  // null: every host
  lastRecord: null,
  stats: null,
  fetching: false,
  again: false,
  charts: {counts: null, values: null},
};

function url(path, params) {
  const query = [];
  for (const [name, value] of Object.entries(params || {})) {
    if (value !== undefined && value !== null) {
      query.push(name + '=' + encodeURIComponent(value));
    }
  }
  if (token) query.push('token=' + encodeURIComponent(token));
  return path + (query.length ? '?' + query.join('&') : '');
}

async function getJson(path, params) {
  const answer = await fetch(url(path, params), {cache: 'no-store'});
  let body = null;
  try {
    body = await answer.json();
  } catch (e) {
    body = null;
  }
  if (!answer.ok) {
    const why = body && typeof body.error === 'string' ? body.error : answer.statusText;
    throw new Error(path + ': ' + answer.status + ' ' + why);
  }
  return body;
}

// Times are milliseconds on the stored clock: shown as they are, with the
// clock's zone said once in the header.
function timeText(ms) {
  if (ms === null || ms === undefined || !isFinite(ms)) return '–';
  const d = new Date(ms);
  if (isNaN(d.getTime())) return String(ms);
  return d.toISOString().replace('T', ' ').replace('Z', '');
}

function inputText(ms) {
  return new Date(ms).toISOString().slice(0, 19).replace('T', ' ');
}

// A time typed as the page shows them: a date, then an optional time of day.
function fromInput(text) {
  const m = /^\s*(\d{4}-\d\d-\d\d)(?:[ T](\d\d:\d\d(?::\d\d(?:\.\d{1,3})?)?))?\s*$/.exec(text);
  if (!m) return null;
  const ms = Date.parse(m[1] + 'T' + (m[2] || '00:00') + 'Z');
  return isNaN(ms) ? null : ms;
}

function nowMs() {
  return Date.now() + state.clockOffset;
}

function dayStart(ms) {
  return Math.floor(ms / DAY_MS) * DAY_MS;
}

function setText(id, text) {
  $(id).textContent = text;
}

function element(tag, text, className) {
  const e = document.createElement(tag);
  if (text !== undefined && text !== null) e.textContent = String(text);
  if (className) e.className = className;
  return e;
}

// The range [since, until) the chosen mode stands for now.
function rangeBounds() {
  const r = state.range;
  const now = nowMs();
  switch (r.mode) {
    case '10m': return {since: now - 600000, until: now + LIVE_MARGIN_MS};
    case '1h': return {since: now - 3600000, until: now + LIVE_MARGIN_MS};
    case 'today': {
      const start = dayStart(now);
      return {since: start, until: Math.max(now + LIVE_MARGIN_MS, start + 1)};
    }
    default: return {since: r.since, until: r.until};
  }
}

function isLive(bounds) {
  const now = nowMs();
  return bounds.since <= now && now < bounds.until + LIVE_MARGIN_MS;
}

function hostParam() {
  if (!state.hosts || !state.info || state.hosts.length === state.info.hosts.length) return undefined;
  return state.hosts.join(',');
}

function status(text) {
  setText('status', text || '');
}

// ---- what the server says about the sources ----

async function loadInfo() {
  const before = Date.now();
  const info = await getJson('api/info');
  state.clockOffset = info.now_ms - Math.round((before + Date.now()) / 2);
  state.info = info;
  setText('clock', info.clock);
  setText('version', 'daycat ' + info.version);
  setText('files', info.files + (info.files === 1 ? ' day file' : ' day files'));
  fillDays(info.days || []);
  fillHosts(info.hosts || []);
  noteLastRecord(info.last_record_ms);
}

function fillDays(days) {
  const select = $('day');
  const chosen = select.value;
  while (select.options.length > 1) select.remove(1);
  for (const d of days.slice().reverse()) {
    const option = element('option', d.day);
    option.value = d.day;
    select.appendChild(option);
  }
  select.value = chosen;
  if (days.length) {
    $('from').title = 'day files from ' + days[0].day + ' to ' + days[days.length - 1].day;
  }
}

function fillHosts(hosts) {
  const box = $('hosts');
  const list = $('host-list');
  box.hidden = hosts.length < 2;
  const known = new Set(Array.from(list.querySelectorAll('input')).map((i) => i.value));
  for (const host of hosts) {
    if (known.has(host)) continue;
    const label = element('label', null, 'host');
    const input = document.createElement('input');
    input.type = 'checkbox';
    input.value = host;
    input.checked = state.hosts === null || state.hosts.includes(host);
    input.addEventListener('change', hostsChanged);
    label.appendChild(input);
    label.appendChild(document.createTextNode(' ' + host));
    list.appendChild(label);
  }
}

function hostsChanged(event) {
  const inputs = Array.from($('host-list').querySelectorAll('input'));
  const chosen = inputs.filter((i) => i.checked).map((i) => i.value);
  if (chosen.length === 0) {
    event.target.checked = true;
    status('At least one host is shown.');
    return;
  }
  state.hosts = chosen.length === inputs.length ? null : chosen;
  refresh();
}

function noteLastRecord(ms) {
  if (ms === null || ms === undefined) return;
  if (state.lastRecord === null || ms > state.lastRecord) state.lastRecord = ms;
  showAgo();
}

function showAgo() {
  if (state.lastRecord === null) {
    setText('last-time', 'none yet');
    setText('last-ago', '');
    return;
  }
  setText('last-time', timeText(state.lastRecord));
  const seconds = Math.max(0, Math.round((nowMs() - state.lastRecord) / 1000));
  setText('last-ago', '(' + agoText(seconds) + ')');
}

function agoText(seconds) {
  if (seconds < 120) return seconds + (seconds === 1 ? ' second ago' : ' seconds ago');
  if (seconds < 7200) return Math.round(seconds / 60) + ' minutes ago';
  if (seconds < 2 * 86400) return Math.round(seconds / 3600) + ' hours ago';
  return Math.round(seconds / 86400) + ' days ago';
}

// ---- fetching and drawing a range ----

// One fetch at a time; a change that comes meanwhile fetches once more after.
async function refresh() {
  if (state.fetching) {
    state.again = true;
    return;
  }
  state.fetching = true;
  try {
    do {
      state.again = false;
      await fetchRange();
    } while (state.again);
    if (typeof Dygraph !== 'undefined') status('');
  } catch (e) {
    status(e.message);
  } finally {
    state.fetching = false;
  }
}

async function fetchRange() {
  const bounds = rangeBounds();
  const hosts = hostParam();
  const width = $('counts').clientWidth || 800;
  const buckets = Math.max(1, Math.min(2000, Math.round(width / 4)));
  const [stats, entries] = await Promise.all([
    getJson('api/stats', {since: bounds.since, until: bounds.until, buckets, hosts}),
    getJson('api/entries', {since: bounds.since, until: bounds.until, limit: ENTRY_ROWS, hosts}),
  ]);
  state.stats = stats;
  $('live').hidden = !isLive(bounds);
  $('csv').href = url('api/csv', {since: bounds.since, until: bounds.until, hosts});
  showRangeInputs(bounds);
  noteLastRecord(stats.last_record_ms);
  drawTotals(stats);
  if (typeof Dygraph !== 'undefined') {
    drawCounts(stats);
    drawValues(stats);
  }
  drawEntries(entries);
}

function showRangeInputs(bounds) {
  for (const b of document.querySelectorAll('#ranges button[data-range]')) {
    b.classList.toggle('on', b.dataset.range === state.range.mode);
  }
  if (state.range.mode !== 'day') $('day').value = '';
  if (document.activeElement !== $('from')) $('from').value = inputText(bounds.since);
  if (document.activeElement !== $('to')) $('to').value = inputText(bounds.until);
}

function drawTotals(stats) {
  const t = stats.totals;
  setText('total-marks', t.marks);
  setText('total-closings', t.closings);
  setText('total-damage', t.damage_runs);
  $('damage-card').classList.toggle('bad', t.damage_runs > 0);
  const alert = $('damage-alert');
  alert.hidden = t.damage_runs === 0;
  alert.textContent = '✖ ' + t.damage_runs + (t.damage_runs === 1 ? ' damage run' : ' damage runs') +
      ' in this range' + (stats.damage_truncated ? ' (the first 1000 shown)' : '');

  const kinds = $('by-kind').tBodies[0];
  kinds.replaceChildren();
  for (const kind of KINDS) {
    const row = document.createElement('tr');
    const name = element('td');
    name.appendChild(element('span', '', 'swatch kind-' + kind));
    name.appendChild(document.createTextNode(kind));
    row.appendChild(name);
    row.appendChild(element('td', (t.by_kind && t.by_kind[kind]) || 0, 'n'));
    kinds.appendChild(row);
  }
  const hosts = $('by-host');
  const body = hosts.tBodies[0];
  body.replaceChildren();
  const byHost = t.by_host || {};
  const names = Object.keys(byHost).sort();
  hosts.hidden = names.length < 2;
  for (const host of names) {
    const h = byHost[host];
    const row = document.createElement('tr');
    row.appendChild(element('td', host));
    row.appendChild(element('td', h.marks, 'n'));
    row.appendChild(element('td', h.closings, 'n'));
    row.appendChild(element('td', h.damage_runs, h.damage_runs > 0 ? 'n bad' : 'n'));
    body.appendChild(row);
  }
}

// Buckets of every kind, the hosts summed, from the range's first bucket
// to its last, empty ones as zeros so that the stack shows them.
function bucketRows(stats) {
  const every = stats.every_ms;
  const first = Math.floor(stats.since / every) * every;
  const byBucket = new Map();
  for (const m of stats.marks) {
    let b = byBucket.get(m.bucket_ms);
    if (!b) {
      b = {};
      byBucket.set(m.bucket_ms, b);
    }
    const k = b[m.kind] || (b[m.kind] = {count: 0, fields: [null, null, null, null]});
    for (let f = 0; f < 4; f++) {
      const min = m['min_value' + (f + 1)], max = m['max_value' + (f + 1)];
      const mean = m['mean_value' + (f + 1)];
      if (min === undefined || min === null) continue;
      const s = k.fields[f] || (k.fields[f] = {min, max, sum: 0, n: 0});
      s.min = Math.min(s.min, min);
      s.max = Math.max(s.max, max);
      s.sum += mean * m.count;
      s.n += m.count;
    }
    k.count += m.count;
  }
  const times = [];
  const last = Math.max(first, stats.until - 1);
  if ((last - first) / every <= 20000) {
    for (let t = first; t <= last; t += every) times.push(t);
  }
  for (const t of byBucket.keys()) {
    if (t < first || t > last || (t - first) % every !== 0) times.push(t);
  }
  times.sort((a, b) => a - b);
  return times.map((t) => ({t, kinds: byBucket.get(t) || {}}));
}

function chartOptions(labels, extra) {
  return Object.assign({
    labels,
    labelsUTC: true,
    legend: 'never',
    colors: labels.slice(1).map((k) => COLOURS[k]),
    animatedZooms: false,
    axisLabelWidth: 70,
    xAxisHeight: 20,
    dateWindow: null,
    zoomCallback: zoomed,
    highlightCallback: null,
    unhighlightCallback: null,
    drawCallback: null,
    underlayCallback: drawDamageBands,
    // A double-click goes back to the range before the last zoom.
    interactionModel: Object.assign({}, Dygraph.defaultInteractionModel, {dblclick: unzoom}),
  }, extra);
}

function drawCounts(stats) {
  const rows = bucketRows(stats);
  setText('every', 'per ' + widthText(stats.every_ms));
  const data = rows.map((r) => [new Date(r.t)].concat(
      KINDS.map((k) => (r.kinds[k] ? r.kinds[k].count : 0))));
  if (data.length === 0) data.push([new Date(stats.since)].concat(KINDS.map(() => 0)));
  const series = {};
  for (const k of KINDS) series[k] = {strokePattern: DASHES[k]};
  const options = chartOptions(['time'].concat(KINDS), {
    file: data,
    stackedGraph: true,
    stepPlot: true,
    fillGraph: true,
    fillAlpha: 0.7,
    strokeWidth: 1.5,
    series,
    includeZero: true,
    dateWindow: [stats.since, stats.until],
    highlightCallback: (e, x, points) => legendAt('counts-legend', x, points, (p) => p.yval),
    unhighlightCallback: () => legendTotals(),
    drawCallback: placeStrip,
  });
  if (state.charts.counts) {
    state.charts.counts.updateOptions(options);
  } else {
    state.charts.counts = new Dygraph($('counts'), data, options);
  }
  state.countRows = rows;
  legendTotals();
}

function drawValues(stats) {
  const field = $('field').value;
  $('values').hidden = field === '';
  if (field === '') return;
  const f = Number(field) - 1;
  const rows = bucketRows(stats).filter((r) => Object.keys(r.kinds).length > 0);
  const data = rows.map((r) => [new Date(r.t)].concat(KINDS.map((k) => {
    const s = r.kinds[k] && r.kinds[k].fields[f];
    return s ? [s.min, s.sum / s.n, s.max] : null;
  })));
  if (data.length === 0) data.push([new Date(stats.since)].concat(KINDS.map(() => null)));
  const series = {};
  for (const k of KINDS) series[k] = {strokePattern: DASHES[k]};
  const options = chartOptions(['time'].concat(KINDS), {
    file: data,
    customBars: true,
    connectSeparatedPoints: false,
    drawPoints: true,
    pointSize: 2,
    strokeWidth: 1.5,
    series,
    dateWindow: [stats.since, stats.until],
    highlightCallback: (e, x, points) => legendAt('values-legend', x, points, (p) => p.yval),
    unhighlightCallback: () => setText('values-legend', ''),
  });
  if (state.charts.values) {
    state.charts.values.updateOptions(options);
  } else {
    state.charts.values = new Dygraph($('values'), data, options);
  }
}

function widthText(ms) {
  const units = [[DAY_MS, 'day'], [3600000, 'hour'], [60000, 'minute'], [1000, 'second'], [1, 'ms']];
  for (const [size, name] of units) {
    if (ms >= size && ms % size === 0) {
      const n = ms / size;
      return n === 1 ? name : n + ' ' + name + 's';
    }
  }
  return ms + ' ms';
}

// The legend, as text: the kinds' values at the bucket under the pointer.
function legendAt(id, x, points, value) {
  const box = $(id);
  box.replaceChildren(element('span', timeText(x), 'at'));
  for (const p of points) {
    const item = element('span', null, 'item');
    item.appendChild(element('span', '', 'swatch kind-' + p.name));
    const v = value(p);
    const shown = p.yval === undefined || p.yval === null || isNaN(v) ? '–' :
        String(Math.round(v * 1000) / 1000);
    item.appendChild(document.createTextNode(p.name + ' ' + shown));
    box.appendChild(item);
  }
}

// With no pointer over the chart, the legend names the kinds.
function legendTotals() {
  const box = $('counts-legend');
  box.replaceChildren();
  for (const k of KINDS) {
    const item = element('span', null, 'item');
    item.appendChild(element('span', '', 'swatch kind-' + k));
    item.appendChild(document.createTextNode(k));
    box.appendChild(item);
  }
  box.appendChild(element('span', 'point at a bucket for its counts', 'at'));
}

// A damaged run lies somewhere between the records either side of it:
// the span is hatched red over the chart, and edged where it is known.
function drawDamageBands(canvas, area, g) {
  if (!state.stats) return;
  const [low, high] = g.xAxisRange();
  canvas.save();
  for (const d of state.stats.damage) {
    const from = d.time_before_ms === null ? low : Math.max(low, d.time_before_ms);
    const to = d.time_after_ms === null ? high : Math.min(high, d.time_after_ms);
    if (to < low || from > high) continue;
    let x0 = g.toDomXCoord(from), x1 = g.toDomXCoord(to);
    if (x1 - x0 < 3) {
      const mid = (x0 + x1) / 2;
      x0 = mid - 1.5;
      x1 = mid + 1.5;
    }
    canvas.fillStyle = 'rgba(214, 39, 40, 0.12)';
    canvas.fillRect(x0, area.y, x1 - x0, area.h);
    canvas.strokeStyle = 'rgba(214, 39, 40, 0.45)';
    canvas.lineWidth = 1;
    canvas.beginPath();
    for (let x = x0 - area.h; x < x1; x += 8) {
      canvas.moveTo(Math.max(x, x0), area.y + area.h - (Math.max(x, x0) - x));
      canvas.lineTo(Math.min(x + area.h, x1), area.y + area.h - (Math.min(x + area.h, x1) - x));
    }
    canvas.stroke();
    canvas.strokeStyle = DAMAGE;
    canvas.lineWidth = 2;
    canvas.beginPath();
    if (d.time_before_ms !== null && d.time_before_ms >= low) {
      canvas.moveTo(x0, area.y);
      canvas.lineTo(x0, area.y + area.h);
    }
    if (d.time_after_ms !== null && d.time_after_ms <= high) {
      canvas.moveTo(x1, area.y);
      canvas.lineTo(x1, area.y + area.h);
    }
    canvas.stroke();
  }
  canvas.restore();
}

// Closings (▲) and damage (✖) as marks under the time axis; each says its
// details on hover or focus.
function placeStrip(g) {
  const strip = $('strip');
  strip.replaceChildren();
  const stats = state.stats;
  if (!stats) return;
  const [low, high] = g.xAxisRange();
  const place = (ms, mark, className, lines) => {
    const b = element('button', mark, 'mark ' + className);
    b.type = 'button';
    b.style.left = Math.round(g.toDomXCoord(Math.min(high, Math.max(low, ms)))) + 'px';
    b.setAttribute('aria-label', lines.join('; '));
    b.addEventListener('mouseenter', () => tip(b, lines));
    b.addEventListener('focus', () => tip(b, lines));
    b.addEventListener('mouseleave', () => tip(null));
    b.addEventListener('blur', () => tip(null));
    strip.appendChild(b);
  };
  for (const c of stats.closings) {
    const lines = ['closing ' + timeText(c.time_ms)];
    if (c.host !== undefined) lines.push('host ' + c.host);
    lines.push([1, 2, 3, 4, 5].map((i) => 'value' + i + ' ' + c['value' + i]).join('  '));
    place(c.time_ms, '▲', 'closing', lines);
  }
  for (const d of stats.damage) {
    const before = d.time_before_ms, after = d.time_after_ms;
    const at = before !== null && after !== null ? (before + after) / 2 :
        before !== null ? before : after !== null ? after : low;
    const lines = [
      (d.incomplete ? 'incomplete record' : 'damage') + ' in ' + d.file + (d.host ? ' (' + d.host + ')' : ''),
      'offset ' + d.offset + ', length ' + d.length + ' bytes',
      'between ' + timeText(before) + ' and ' + timeText(after),
    ];
    place(at, '✖', 'damage', lines);
  }
  if (stats.closings_truncated) strip.appendChild(element('span', 'first 1000 closings shown', 'more'));
}

function tip(anchor, lines) {
  const box = $('tip');
  if (!anchor) {
    box.hidden = true;
    return;
  }
  box.replaceChildren();
  for (const line of lines) box.appendChild(element('div', line));
  box.hidden = false;
  const r = anchor.getBoundingClientRect();
  const left = Math.max(4, Math.min(window.innerWidth - box.offsetWidth - 4, r.left - box.offsetWidth / 2));
  box.style.left = left + window.scrollX + 'px';
  box.style.top = r.bottom + window.scrollY + 4 + 'px';
}

function drawEntries(entries) {
  const table = $('entries');
  const head = document.createElement('tr');
  for (const c of entries.columns) head.appendChild(element('th', c));
  table.tHead.replaceChildren(head);
  const recordAt = entries.columns.indexOf('record');
  const body = table.tBodies[0];
  body.replaceChildren();
  // Newest first across the files; an entry with no time (damage) keeps
  // the place of the entry before it in its file.
  const timeAt = entries.columns.indexOf('time_ms');
  let last = -Infinity;
  const timed = entries.rows.map((row, i) => {
    const t = row[timeAt] === '' ? last : Number(row[timeAt]);
    last = t;
    return {row, t, i};
  });
  timed.sort((a, b) => b.t - a.t || b.i - a.i);
  for (const {row} of timed) {
    const tr = document.createElement('tr');
    const record = row[recordAt];
    if (record === 'unrecognised' || record === 'incomplete') tr.className = 'damage';
    if (record === 'closing') tr.className = 'closing';
    row.forEach((field, i) => tr.appendChild(element('td', field, i === recordAt ? 'record' : '')));
    body.appendChild(tr);
  }
  if (entries.rows.length === 0) {
    const tr = document.createElement('tr');
    const td = element('td', 'no entries in this range');
    td.colSpan = entries.columns.length || 1;
    tr.appendChild(td);
    body.appendChild(tr);
  }
}

// ---- choosing the range ----

function choose(range) {
  if (range.mode !== 'zoom') state.zooms.length = 0;
  state.range = range;
  refresh();
}

function zoomed(low, high) {
  const since = Math.floor(low), until = Math.ceil(high);
  if (until <= since) return;
  state.zooms.push(state.range);
  choose({mode: 'zoom', since, until});
}

function unzoom() {
  if (state.zooms.length) choose(state.zooms.pop());
}

function chooseDay() {
  const day = $('day').value;
  if (!day) return;
  const since = Date.parse(day + 'T00:00:00Z');
  choose({mode: 'day', since, until: since + DAY_MS});
}

function chooseCustom() {
  const since = fromInput($('from').value), until = fromInput($('to').value);
  if (since === null || until === null || until <= since) {
    status('A range is two times as YYYY-MM-DD HH:MM:SS, the first before the second.');
    return;
  }
  choose({mode: 'custom', since, until});
}

// ---- live ----

function listen() {
  const events = new EventSource(url('api/events'));
  events.addEventListener('change', (e) => {
    let change = null;
    try {
      change = JSON.parse(e.data);
    } catch (err) {
      return;
    }
    noteLastRecord(change.last_record_ms);
    const known = new Set((state.info ? state.info.days : []).map((d) => d.day));
    const hosts = state.info ? new Set(state.info.hosts) : new Set();
    const fresh = (change.days || []).some((d) => !known.has(typeof d === 'string' ? d : d.day)) ||
        (change.hosts || []).some((h) => !hosts.has(h));
    const after = fresh ? loadInfo() : Promise.resolve();
    after.then(() => {
      if (isLive(rangeBounds())) refresh();
    }).catch((err) => status(err.message));
  });
  // Back after the stream was lost: what was written meanwhile is fetched.
  events.addEventListener('open', () => {
    const lost = $('live').classList.contains('lost');
    $('live').classList.remove('lost');
    if (lost && isLive(rangeBounds())) refresh();
  });
  events.addEventListener('error', () => $('live').classList.add('lost'));
}

function tick() {
  showAgo();
  const bounds = rangeBounds();
  $('live').hidden = !isLive(bounds);
}

async function start() {
  if (typeof Dygraph === 'undefined') {
    status('This daycat was built without its chart library (libjs-dygraphs): ' +
           'no charts; the counts and entries are shown.');
  }
  // The chart's own legend writes markup and inline styles: the page says
  // the values itself, as text.
  if (typeof Dygraph !== 'undefined') {
    Dygraph.PLUGINS = Dygraph.PLUGINS.filter((p) => p !== Dygraph.Plugins.Legend);
  }
  for (const b of document.querySelectorAll('#ranges button[data-range]')) {
    b.addEventListener('click', () => choose({mode: b.dataset.range}));
  }
  $('day').addEventListener('change', chooseDay);
  $('custom').addEventListener('click', chooseCustom);
  $('field').addEventListener('change', () => {
    if (state.stats && typeof Dygraph !== 'undefined') drawValues(state.stats);
  });
  let resizing = null;
  window.addEventListener('resize', () => {
    clearTimeout(resizing);
    resizing = setTimeout(() => {
      for (const g of Object.values(state.charts)) if (g) g.resize();
    }, 100);
  });
  try {
    await loadInfo();
  } catch (e) {
    status(e.message);
    return;
  }
  listen();
  await refresh();
  setInterval(tick, 1000);
  // A live range slides with the clock even while nothing is written.
  setInterval(() => {
    if (state.range.mode === '10m' || state.range.mode === '1h') refresh();
  }, 10000);
}

document.addEventListener('DOMContentLoaded', start);
